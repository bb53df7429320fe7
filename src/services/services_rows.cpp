// The services area's rows and descriptions, added to the command index and the description index.

#include "services/services_rows.h"

void register_services_commands() {
    register_descriptions(services_io());
    register_commands(scale_info_commands());
    register_commands(settings_commands());
    register_commands(file_commands());
    register_commands(camera_commands());
}
