// The scale's state record: one request, 73 bytes split into output parameters.

#include <string>
#include <vector>

#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "utils/device_utils.h"

namespace {

enum class kind { version, u8, u16, i16, u32, raw };

struct field {
    kind how;
    ParamType param;
    int width;                   // bytes, for raw fields
    std::vector<ParamType> bits; // bit 0 first: one int parameter per flag of a raw status byte
};

constexpr std::size_t payload_offset = 4;
constexpr std::size_t record_size = 73;

// One row per field, in wire order. Cost precedes Price on the wire.
const std::vector<field>& record_fields() {
    using namespace param;
    static const std::vector<field> rows = {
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

int device::query_state_scale() {
    Logger::i("'query_state_scale' start");
    int result = send_command(false, command_code(cmd::query_state_scale));
    // A short record is refused whole: half a record would leave the Java side mixing two states.
    if (result == err::ok) result = check_first_reply(payload_offset, record_size);
    if (result != err::ok) {
        Logger::e("query_state_scale " + std::to_string(result));
        return result;
    }
    byte_cursor in(*first_reply(), payload_offset);
    for (const field& f : record_fields()) {
        switch (f.how) {
        case kind::version: {
            std::wstring text;
            for (int i = 0; i < f.width; ++i)
                text += (i ? L"." : L"") + std::to_wstring(device_utils::parse_int32_from_byte(in));
            set_string_param(f.param, output_params_, text);
            break;
        }
        case kind::u8:
            set_int_param(f.param, output_params_, device_utils::parse_int32_from_byte(in));
            break;
        case kind::u16:
            set_int_param(f.param, output_params_, device_utils::parse_ushort_from_byte_array_le(in));
            break;
        case kind::i16:
            set_int_param(f.param, output_params_, static_cast<std::int16_t>(device_utils::parse_ushort_from_byte_array_le(in)));
            break;
        case kind::u32:
            set_int_param(f.param, output_params_, device_utils::parse_int32_from_byte_array_le(in));
            break;
        case kind::raw: {
            const byte_buffer raw = device_utils::parse_byte_array_from_byte_array(in, f.width);
            set_bytes_array_param(f.param, output_params_, raw);
            for (std::size_t bit = 0; bit < f.bits.size(); ++bit)
                set_int_param(f.bits[bit], output_params_, (std::to_integer<int>(raw.at(0)) >> bit) & 1);
            break;
        }
        }
    }
    return err::ok;
}
