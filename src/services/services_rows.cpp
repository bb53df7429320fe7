// The services area's rows, added to the command index.

#include "services/services_rows.h"

void register_services_commands() {
    register_commands(scale_info_commands());
    register_commands(settings_commands());
    register_commands(file_commands());
    register_commands(camera_commands());
}
