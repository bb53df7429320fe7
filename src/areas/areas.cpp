// An explicit call rather than static registrars: the linker drops an archive member nobody names, and
// the order of static initialisation across units is unspecified.

#include "areas/areas.h"

#include <mutex>

#include "core/command_table.h"
#include "labels/labels_rows.h"
#include "products/products_rows.h"
#include "services/services_rows.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace {

// Registration builds every area's rows under this lock, which the fork handlers hold: a child of fork
// must never find a table half built by a thread it does not have.
std::mutex registering;
bool registered = false;

#ifndef _WIN32
[[maybe_unused]] const int fork_handlers = [] {
    keep_command_index_usable_over_fork();  // registered first, so its lock is taken after this one
    return ::pthread_atfork([] { registering.lock(); }, [] { registering.unlock(); }, [] { registering.unlock(); });
}();
#endif

}  // namespace

void register_areas() {
    const std::lock_guard<std::mutex> lock(registering);
    if (registered) return;
    register_services_commands();
    register_products_commands();
    register_labels_commands();
    registered = true;
}
