#pragma once
// Pieces of the descriptions the area's rows share: a legacy PLU record and message line as read and written.

#include <cstdint>
#include <vector>

#include "core/command_io.h"
#include "core/param_ids.h"
#include "core/param_values.h"
#include "products/records.h"

namespace products_docs {

using namespace param;
using k = value_kind;

constexpr std::int64_t max_item_code = 9999999;
constexpr std::int64_t max_u16 = 0xFFFF;
constexpr std::int64_t max_not_negative = 0x7FFFFFFF;
constexpr const char* no_group_doc = "65535 is taken too: no group";
// The texts of one UTF-8 record in a block: together at most what its count leaves them.
constexpr std::int64_t max_plu_utf8_texts = static_cast<std::int64_t>(products::max_counted - products::plu_extended_utf8_fixed);
constexpr std::int64_t max_message_utf8 = static_cast<std::int64_t>(products::max_counted - products::message_line_utf8_fixed);
// Each reader of a PLU record finds only the records written in its own form.
constexpr const char* other_form_note =
    "The scale keeps each form of PLU record apart, each read by its own command (GET_PLU_DATA, GET_PLU_DATA_UTF8, "
    "GET_PLU_DATA_EXTENDED, GET_PLU_DATA_EXTENDED_UTF8): for a record written in another form it answers 140 "
    "(EMPTY_PLU), although GET_PLU_COUNT counts that record";
// What the writers of extended records must say about the group-code query they run first.
#define PRODUCTS_GROUP_MODE_QUERY                                                                                     \
    "It first asks every listed scale for its group-code mode, which decides whether GroupCode or ManufacturedDate " \
    "goes into the record. When a scale fails that query the command stops there and "
#define PRODUCTS_QUERY_RESULTS                                                                                        \
    ": with one scale listed it answers that scale's code, with several -111 (BROADCAST_ERROR), and the result "     \
    "list then holds the query's results"
constexpr const char* add_plu_note =
    PRODUCTS_GROUP_MODE_QUERY "adds nothing" PRODUCTS_QUERY_RESULTS " (a scale that answered it reads 0). Scales in "
    "different modes answer -106. A 7th record and more are added too, but SET_PLU_BLOCK_DATA then answers -104, "
    "sends nothing and empties the block. SET_PLU_DATA_EXTENDED sends the collected records as well, its own record "
    "last, in one request without a count";
constexpr const char* write_plu_extended_note =
    PRODUCTS_GROUP_MODE_QUERY "sends no record to any scale" PRODUCTS_QUERY_RESULTS ", so a scale that answered it "
    "reads 0 although it got no record. Scales in different modes answer -106. Records collected by ADD_PLU_TO_BLOCK "
    "go out first in the same request, without a count, and the block is emptied";
constexpr const char* write_plu_extended_utf8_note =
    PRODUCTS_GROUP_MODE_QUERY "sends no record to any scale" PRODUCTS_QUERY_RESULTS ", so a scale that answered it "
    "reads 0 although it got no record. Scales in different modes answer -106. Records collected by ADD_PLU_TO_BLOCK "
    "(Windows-1251) make it answer -104 and send nothing, and the block is emptied all the same";
#undef PRODUCTS_GROUP_MODE_QUERY
#undef PRODUCTS_QUERY_RESULTS
constexpr const char* shared_texts_doc = "NameFirst, NameSecond and ROSTEST share this limit: together they take at most that many bytes";
// Whether a command sends its record or adds it to the block a later command sends.
enum class record_use { sent, collected };
// A Windows-1251 text of a record with a character the code page lacks: the record goes neither out nor
// into the block. The extended records encode ROSTEST after their group-code query has gone out.
// The result list then still holds the query's results, 0 for a scale that answered it.
#define PRODUCTS_QUERY_KEPT "; the result list still reads the query's results (0 for a scale that answered it)"
inline const char* lacking_1251_text(record_use use, bool after_query) {
    if (use == record_use::collected)
        return after_query ? PL_LACKING_1251 " once the group-code query is done, and add nothing to the block" PRODUCTS_QUERY_KEPT
                           : PL_LACKING_1251 " and add nothing to the block";
    return after_query ? PL_LACKING_1251 " once the group-code query is done, and send no record" PRODUCTS_QUERY_KEPT
                       : lacking_1251_doc;
}
#undef PRODUCTS_QUERY_KEPT

inline value_kind text_kind(bool utf8) { return utf8 ? k::utf8 : k::text_1251; }

// A text of a record: a fixed Windows-1251 field of `width` characters, or UTF-8 behind a u16 count
// of at most `utf8_max` bytes.
inline param_in text_in(ParamType p, need n, bool utf8, std::size_t width, std::int64_t utf8_max = max_u16,
                        const char* lacking_1251 = lacking_1251_doc) {
    param_in in{p, n, text_kind(utf8)};
    in.range(0, utf8 ? utf8_max : static_cast<std::int64_t>(width));
    return utf8 ? in : in.says(lacking_1251);
}
// A text of the extended PLU record: in UTF-8 its three texts share the block's count.
inline param_in plu_extended_text(ParamType p, need n, bool utf8, std::size_t width, record_use use) {
    param_in in = text_in(p, n, utf8, width, max_plu_utf8_texts, lacking_1251_text(use, p == ROSTEST));
    return utf8 ? in.says(shared_texts_doc) : in;
}

// A legacy PLU record as the write commands read it.
inline std::vector<param_in> plu_basic(bool utf8) {
    return {req(PLUNumber, k::u16).range(1, max_u16),
            req(ItemCode, k::u32).range(1, max_item_code),
            text_in(NameFirst, need::required, utf8, products::name_width),
            text_in(NameSecond, need::optional, utf8, products::name_width),
            req(Price, k::u32).range(0, utf8 ? 9999999 : 999999),
            req(ShelfLife, k::u16).range(0, 9999),
            req(Tare, k::u16).range(0, 15000),
            (utf8 ? req(GroupCode, k::u16) : opt(GroupCode, k::u16).or_else("65535 (none)")).range(0, 9999).says(no_group_doc),
            req(MessageNumber, k::u16).range(0, max_u16),
            text_in(ROSTEST, need::required, utf8, products::rostest_width)};
}
inline std::vector<param_in> plu_extended(bool utf8, record_use use = record_use::sent) {
    return {req(PLUNumber, k::u16).range(1, max_u16),
            req(ItemCode, k::u32).range(1, max_item_code),
            plu_extended_text(NameFirst, need::required, utf8, products::name_width, use),
            plu_extended_text(NameSecond, need::optional, utf8, products::name_width, use),
            req(Price, k::u24).range(0, 9999999),
            req(LabelFormat, k::u8).range(0, 15),
            req(BCFormat, k::u8).range(0, 15).others("sent to the scale as given"),
            req(ShelfLife, k::u16).range(0, 9999),
            req(Tare, k::u16).range(0, 15000),
            req(GroupCode, k::u16).range(0, 9999).says(
                "required only when the scale keeps group codes (UseGroupCodeAsProp 0); when it keeps manufacture "
                "dates (1) GroupCode is not read and may be absent. 65535 is taken too: no group"),
            opt(ManufacturedDate, k::bytes).says(
                "not read when the scale keeps group codes (UseGroupCodeAsProp 0); when it keeps manufacture dates (1) "
                "it is sent packed in GroupCode's place and is required (absent: the command answers -104, as it does "
                "for a value that is not a date of three bytes: day 1 to 31, month 1 to 12, year 0 to 99)"),
            req(MessageNumber, k::u16).range(0, max_u16),
            req(GoodsType, k::integer).one_of(values::goods_types).others("piece goods, as 1"),
            plu_extended_text(ROSTEST, need::required, utf8, products::rostest_width, use),
            opt(ShelfLifeDate, k::bytes).or_else("00 00 00")};
}
inline std::vector<param_out> plu_basic_out(bool utf8) {
    const value_kind t = text_kind(utf8);
    return {{ItemCode, k::integer}, {NameFirst, t}, {NameSecond, t}, {Price, k::integer}, {ShelfLife, k::integer},
            {Tare, k::integer}, {GroupCode, k::integer}, {MessageNumber, k::integer}, {ROSTEST, t}};
}
inline std::vector<param_out> plu_extended_out(bool utf8) {
    const value_kind t = text_kind(utf8);
    return {{ItemCode, k::integer}, {NameFirst, t}, {NameSecond, t}, {Price, k::integer}, {LabelFormat, k::integer},
            {BCFormat, k::integer}, {ShelfLife, k::integer}, {Tare, k::integer},
            param_out{GroupCode, k::integer}.only_when("the scale keeps group codes (UseGroupCodeAsProp 0)"),
            fixed_bytes(ManufacturedDate, 3).only_when("the scale keeps manufacture dates (UseGroupCodeAsProp 1)"),
            {MessageNumber, k::integer}, {GoodsType, k::integer, nullptr, &values::goods_types}, {ROSTEST, t},
            fixed_bytes(ShelfLifeDate, 3), {UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}};
}
inline std::vector<param_in> message_line(bool utf8, record_use use = record_use::sent) {
    return {req(MessageNumber, k::u16).range(1, max_u16), req(StringNumber, k::u8).range(1, 255),
            text_in(MessageString, need::required, utf8, products::message_width, max_message_utf8,
                    lacking_1251_text(use, false))};
}
inline std::vector<param_in> message_key() {
    return {req(MessageNumber, k::u16).range(1, max_u16), req(StringNumber, k::u8).range(1, 255)};
}
inline std::vector<param_in> plu_key() { return {req(PLUNumber, k::u16).range(1, max_u16)}; }

}  // namespace products_docs
