// An explicit call rather than static registrars: the linker drops an archive member nobody names, and
// the order of static initialisation across units is unspecified.

#include "areas/areas.h"

#include <mutex>

#include "labels/labels_rows.h"
#include "products/products_rows.h"
#include "services/services_rows.h"

void register_areas() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_services_commands();
        register_products_commands();
        register_labels_commands();
    });
}
