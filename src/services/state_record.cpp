// The scale's state record: one request, 73 bytes split into output parameters.

#include <string>
#include <vector>

#include "core/command_context.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "services/scale_info.h"

namespace {

enum class kind { version, u8, u16, i16, u32, raw };

struct field {
    kind how;
    ParamType param;
    int width;                   // bytes, for raw fields
    std::vector<ParamType> bits; // bit 0 first: one int parameter per flag of a raw status byte
};

constexpr std::size_t record_size = 73;

const std::vector<field>& record_fields();
// Made while the library loads and never destroyed: a child of fork or a call still running at exit
// must find it whole.
[[maybe_unused]] const auto& fields_at_load = record_fields();

// One row per field, in wire order. Cost precedes Price on the wire.
const std::vector<field>& record_fields() {
    using namespace param;
    static const std::vector<field>& rows = *new std::vector<field>{
        {kind::version, VersionLP, 3, {}},
        {kind::u16, Embodiment, 2, {}},
        {kind::raw, DateLP, 3, {}},
        {kind::u16, PLUCount, 2, {}},
        {kind::u16, MessagesCount, 2, {}},
        {kind::u8, StringsCountInMessage, 1, {}},
        {kind::u8, WeightLimit, 1, {}},
        {kind::raw, Discreteness, 1, {Discreteness1g, Discreteness2g, Discreteness5g, Discreteness10g}},
        {kind::u8, ScalesNumber, 1, {}},
        {kind::u16, LabelNumber, 2, {}},
        {kind::u16, Mode, 2, {}},
        {kind::u8, AdvancedMode, 1, {}},
        {kind::u8, KeyboardMode, 1, {}},
        {kind::raw, Date, 3, {}},
        {kind::raw, Time, 3, {}},
        {kind::u8, DateFormat, 1, {}},
        {kind::u8, TimeFormat, 1, {}},
        {kind::raw, ReservedSlot, 1, {}},
        {kind::u8, PointPosition, 1, {}},
        {kind::u8, PackagingON, 1, {}},
        {kind::u8, SoundON, 1, {}},
        {kind::u8, PrintMode, 1, {}},
        {kind::u16, AutoPrintWeight, 2, {}},
        {kind::raw, PrinterMode, 1, {PaperPresence, PrintedLabelPresence, LabelPositioning, PrintHead, PrintCopyAbility}},
        {kind::raw, WeightDeviceMode, 1,
         {WeightFixationSign, AutoZeroingSign, AutoZeroInitialInstallationSign, TareSign, CalmingWeightSign, AutoZeroError,
          OverloadByWeight, ReceivingMeasurementError}},
        {kind::i16, Weight, 2, {}},
        {kind::u16, Tare, 2, {}},
        {kind::u32, Cost, 4, {}},
        {kind::u32, Price, 4, {}},
        {kind::u16, CurPLU, 2, {}},
        {kind::u8, GoodsType, 1, {}},
        {kind::u8, CurrEquivOn, 1, {}},
        {kind::u32, CurrencyCourse, 4, {}},
        {kind::u32, CurrEquiv, 4, {}},
        {kind::raw, sSum, 7, {}},
        {kind::u16, EthernetStatus, 2, {}},
        {kind::u8, DisplayType, 1, {}},
    };
    return rows;
}

}  // namespace

namespace services {

int query_state_scale(command_context& c) {
    c.log_start();
    if (int r = c.exchange_or_log({}, "query_state_scale ")) return r;
    reply_reader in = c.first_reply();
    // A short record is refused whole: half a record would leave the Java side mixing two states.
    if (in.remaining() < record_size) in.skip(record_size);
    for (const field& f : record_fields()) {
        switch (f.how) {
        case kind::version: {
            std::wstring text;
            for (int i = 0; i < f.width; ++i) text += (i ? L"." : L"") + std::to_wstring(in.u8());
            in.add(f.param, text);
            break;
        }
        case kind::u8:
            in.int_u8(f.param);
            break;
        case kind::u16:
            in.int_u16(f.param);
            break;
        case kind::i16:
            in.int_i16(f.param);
            break;
        case kind::u32:
            in.int_i32(f.param);
            break;
        case kind::raw: {
            const byte_buffer raw = in.raw(static_cast<std::size_t>(f.width));
            in.add(f.param, raw);
            for (std::size_t bit = 0; bit < f.bits.size() && !raw.empty(); ++bit)
                in.add(f.bits[bit], (std::to_integer<int>(raw.at(0)) >> bit) & 1);
            break;
        }
        }
    }
    return c.fail(in.finish(c), "query_state_scale ");
}

}  // namespace services

// Every output of the state record: each field and each bit it is split into.
std::vector<param_out> services::state_record_outputs() {
    std::vector<param_out> out;
    for (const field& f : record_fields()) {
        if (f.how == kind::version) out.push_back({f.param, value_kind::text});
        else if (f.how == kind::raw) out.push_back(fixed_bytes(f.param, static_cast<std::size_t>(f.width)));
        else out.push_back({f.param, value_kind::integer});
        for (ParamType bit : f.bits) out.push_back({bit, value_kind::integer});
    }
    return out;
}
