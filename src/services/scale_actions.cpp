// The tare, the one scale action with an input of its own (beep, zero and reload are described rows).
// It reads no reply payload; the result is the exchange result, per scale in group mode.

#include "core/command_context.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "services/scale_info.h"

namespace services {

int set_tare(command_context& c) {
    c.log_start();
    payload_builder p(c);
    // Without a tare value the request carries no data and the scale tares what lies on it.
    if (c.has(param::Tare)) {
        int tare = 0;
        if (int r = c.get_int(param::Tare, tare)) return r;
        p.put_u32(static_cast<std::uint32_t>(tare));
    }
    return c.exchange_or_log(p.bytes(), "'set_tare' error=");
}

}  // namespace services
