// The legacy label layout of a label format: element positions (two blocks), fonts, alignments and the
// DataMatrix placement. Each block is a list of parameters in wire order, one byte each; one writer and
// one reader serve every block.

#include <cstdint>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "labels/labels.h"
#include "labels/labels_descriptions.h"
#include "log/logger.h"

namespace labels {
namespace {

using namespace param;

// Request order, one row per byte. Entry 0, the label format, leads a write request; a read reply
// carries the entries after it.
const std::vector<ParamType>& params_label = *new std::vector<ParamType>{
    LabelFormat,
    LabelLength,
    GoodsNameXPos, GoodsNameYPos,
    ShopNameXPos, ShopNameYPos,
    DateXPos, DateYPos,
    TimeXPos, TimeYPos,
    ShelfLifeDateXPos, ShelfLifeDateYPos,
    WeightXPos, WeightYPos,
    TareXPos, TareYPos,
    PriceXPos, PriceYPos,
    LabelNumberXPos, LabelNumberYPos,
    ScalesNumberXPos, ScalesNumberYPos,
    GroupCodeXPos, GroupCodeYPos,
    MessageXPos, MessageYPos,
    CostXPos, CostYPos,
    BCXPos, BCYPos,
    BCHeight,
    InscrPackageXPos, InscrPackageYPos,
    InscrShelfLifeDateXPos, InscrShelfLifeDateYPos,
    InscrWeightXPos, InscrWeightYPos,
    InscrPriceXPos, InscrPriceYPos,
    InscrCostXPos, InscrCostYPos,
    Picture1XPos, Picture1YPos,
    Picture2XPos, Picture2YPos,
    RectUpPos,
    RectLeftPos,
    RectBottomPos,
    RectRightPos,
    PLUNumberXPos, PLUNumberYPos,
    ItemCodeXPos, ItemCodeYPos,
    SumCountXPos, SumCountYPos,
};

// Allocated and never freed, like the other lists, so the references that the blocks and handlers
// hold stay valid even while static destructors run. This list has 41 entries, and its three
// ReservedSlot entries still take one byte each on the wire.
const std::vector<ParamType>& params_label_ex = *new std::vector<ParamType>{
    LabelFormat,
    Picture3XPos, Picture3YPos,
    Picture4XPos, Picture4YPos,
    ShelfLifeInDaysXPos, ShelfLifeInDaysYPos,
    ManufacturedDateXPos, ManufacturedDateYPos,
    BruttoXPos, BruttoYPos,
    NettoXPos, NettoYPos,
    CurrEquivXPos, CurrEquivYPos,
    InscrShelfLifeInDaysXPos, InscrShelfLifeInDaysYPos,
    InscrManufacturedXPos, InscrManufacturedYPos,
    InscrBruttoXPos, InscrBruttoYPos,
    StaticText1XPos, StaticText1YPos,
    StaticText2XPos, StaticText2YPos,
    StaticText3XPos, StaticText3YPos,
    StaticText4XPos, StaticText4YPos,
    StaticText5XPos, StaticText5YPos,
    BCTestLine,
    ReservedSlot, ReservedSlot, ReservedSlot,
    InscrLabelNumberXPos, InscrLabelNumberYPos,
    InscrScalesNumberXPos, InscrScalesNumberYPos,
    PackerNameXPos, PackerNameYPos,
};

// One font byte per element after the format, 37 in all, in the same element order as
// align_params_label; the row describes the format as 10..14 and each font as 0..6.
const std::vector<ParamType>& fonts_items = *new std::vector<ParamType>{
    LabelFormat,
    FontGoodsName,
    FontShopName,
    FontDate,
    FontTime,
    FontShelfLifeDate,
    FontWeight,
    FontTare,
    FontPrice,
    FontLabelNumber,
    FontScalesNumber,
    FontGroupCode,
    FontMessage,
    FontCost,
    FontInscrPackage,
    FontInscrShelfLifeDate,
    FontInscrWeight,
    FontInscrPrice,
    FontInscrCost,
    FontPLUNumber,
    FontItemCode,
    FontSumCount,
    FontShelfLifeInDays,
    FontManufacturedDate,
    FontBrutto,
    FontNetto,
    FontCurrEquiv,
    FontInscrShelfLifeInDays,
    FontInscrManufactured,
    FontInscrBrutto,
    FontStaticText1,
    FontStaticText2,
    FontStaticText3,
    FontStaticText4,
    FontStaticText5,
    FontInscrLabelNumber,
    FontInscrScalesNumber,
    FontPacker,
};

// The same elements in the same order as fonts_items, with one alignment byte each.
const std::vector<ParamType>& align_params_label = *new std::vector<ParamType>{
    LabelFormat,
    AlignGoodsName,
    AlignShopName,
    AlignDate,
    AlignTime,
    AlignShelfLifeDate,
    AlignWeight,
    AlignTare,
    AlignPrice,
    AlignLabelNumber,
    AlignScalesNumber,
    AlignGroupCode,
    AlignMessage,
    AlignCost,
    AlignInscrPackage,
    AlignInscrShelfLifeDate,
    AlignInscrWeight,
    AlignInscrPrice,
    AlignInscrCost,
    AlignPLUNumber,
    AlignItemCode,
    AlignSumCount,
    AlignShelfLifeInDays,
    AlignManufacturedDate,
    AlignBrutto,
    AlignNetto,
    AlignCurrEquiv,
    AlignInscrShelfLifeInDays,
    AlignInscrManufactured,
    AlignInscrBrutto,
    AlignStaticText1,
    AlignStaticText2,
    AlignStaticText3,
    AlignStaticText4,
    AlignStaticText5,
    AlignInscrLabelNumber,
    AlignInscrScalesNumber,
    AlignPacker,
};

// Four bytes after the format: the position, then the size.
const std::vector<ParamType>& datamatrix_param = *new std::vector<ParamType>{
    LabelFormat,
    DataMatrixXPos,
    DataMatrixYPos,
    DataMatrixWidth,
    DataMatrixHeight,
};

// A block's parameters in wire order; their ranges are the ones its command's row gives them.
struct block {
    // A reference, not a copy: the block owns nothing, and the list it names is never freed.
    const std::vector<ParamType>& wire;
};

// The handlers capture these blocks by reference, which works because they have static storage
// duration. Each block serves both its getter and its setter.
const block positions{params_label};
const block positions_ex{params_label_ex};
const block fonts{fonts_items};
const block alignments{align_params_label};
const block datamatrix{datamatrix_param};

// The failure form is fixed per row: the main position block and the DataMatrix block use quoted,
// while the other three blocks and get_available_fonts use bare.
enum class failure_form {
    quoted,  // "'name' error=" and the code
    bare,    // "name " and the code
};

// Built from the running command's name, so one shared block handler logs each command under its
// own name.
std::string failure(const command_context& c, failure_form f) {
    const std::string name = c.name();
    return f == failure_form::quoted ? "'" + name + "' error=" : name + " ";
}

// A reserved slot carries the internal value when one is given, else zero: a slot must never pick up
// whatever byte happened to come before it.
std::uint32_t reserved_byte(command_context& c) {
    int v = 0;
    // If ReservedSlot is absent or not readable as an int, the slot gets zero. All three reserved
    // slots of params_label_ex take the same value from that one parameter; for example,
    // ReservedSlot 3 puts 3 in each of them.
    if (!c.has(ReservedSlot) || c.get_int(ReservedSlot, v) != err::ok) return 0;
    return static_cast<std::uint32_t>(v);
}

// Builds the whole request before sending anything: the label format, then every later entry in
// wire order, each through put_described except the reserved slots. The first put that fails
// returns its code, and nothing is exchanged.
int write_block(command_context& c, const block& b, failure_form f) {
    c.log_start();
    payload_builder p(c);
    if (int r = put_described(c, p, b.wire.front())) return r;
    for (auto it = b.wire.begin() + 1; it != b.wire.end(); ++it) {
        // Reserved slots have no described input, since block_writer leaves them out, so they
        // bypass put_described and take reserved_byte instead.
        if (*it == ReservedSlot) {
            p.put_u8(reserved_byte(c));
            continue;
        }
        if (int r = put_described(c, p, *it)) return r;
    }
    // One exchange per write; its result becomes the command's result, with the failure prefix in
    // the form the row chose.
    return c.exchange_or_log(p.bytes(), failure(c, f));
}

// Only get_params_label uses presence_checked; every other reader takes the default, read.
enum class format_check {
    read,              // absent: -7
    presence_checked,  // absent: -104 after the presence warning
};

int read_block(command_context& c, const block& b, failure_form f, format_check check) {
    c.log_start();
    // Checked before any payload is built: a missing format logs the invalid-parameter line and
    // returns err::bad_value, whereas the read form leaves a missing format to put_described at
    // the next step.
    if (check == format_check::presence_checked && !c.has_all({LabelFormat})) {
        Logger::i("'" + std::string(c.name()) + "' invalid parameter 'LabelFormat'");
        return err::bad_value;
    }
    payload_builder p(c);
    if (int r = put_described(c, p, LabelFormat)) return r;
    // An exchange that fails returns before any reply is read.
    if (int r = c.exchange_or_log(p.bytes(), failure(c, f))) return r;
    // Bytes are taken in list order, one per entry after the format: 54 for positions, 40 for
    // positions_ex, 37 for fonts and alignments, and 4 for DataMatrix.
    reply_reader in = c.first_reply();
    // The three reserved bytes all land under one parameter: the last one read stays.
    for (auto it = b.wire.begin() + 1; it != b.wire.end(); ++it) in.int_u8(*it);
    // The reader's own result goes through the same failure line as the exchange.
    return c.fail(in.finish(c), failure(c, f));
}

command_handler writer(const block& b, failure_form f) {
    return [&b, f](command_context& c) { return write_block(c, b, f); };
}

// check defaults to read, so only a row that asks for presence_checked gets the early LabelFormat
// test.
command_handler reader(const block& b, failure_form f, format_check check = format_check::read) {
    return [&b, f, check](command_context& c) { return read_block(c, b, f, check); };
}

// Takes no input, so the request is empty; the bare failure line is built once and used for both
// the exchange and the reply.
int get_available_fonts(command_context& c) {
    c.log_start();
    const std::string fail_line = failure(c, failure_form::bare);
    if (int r = c.exchange_or_log({}, fail_line)) return r;
    reply_reader in = c.first_reply();
    // Handed on as the scale sent it: a one-byte array.
    in.bytes(AvailableFontsProp, 1);
    return c.fail(in.finish(c), fail_line);
}

}  // namespace
}  // namespace labels

using namespace labels;

// Each row joins a command number to its handler, its operation code, its access settings and its
// description. Getters take group::refused and setters group::allowed. The operation codes pair
// each getter with the setter one above it, from 0xA0 and 0xA1 up to 0xB4 and 0xB5, while the
// DataMatrix pair uses the two-byte codes 0xFF 0x0D and 0xFF 0x0E.
const command_table& layout_commands() {
    using f = labels::failure_form;
    using namespace labels_docs;
    // Built once on the first call and never freed, so the table and the handlers in it stay
    // usable while static destructors run.
    static const command_table& rows = *new command_table{
        {cmd::get_params_label, reader(positions, f::quoted, format_check::presence_checked), op(0xA0), password::yes, group::refused, input::cleared, 0,
         block_reader(cmd::get_params_label, -104, "Reads the element positions of a label format.")},
        {cmd::set_params_label, writer(positions, f::quoted), op(0xA1), password::yes, group::allowed, input::cleared, 0,
         block_writer(cmd::set_params_label, 0, any_byte, any_byte, "Writes the element positions of a label format.")},
        {cmd::get_params_label_ex, reader(positions_ex, f::bare), op(0xA2), password::yes, group::refused, input::cleared, 0,
         block_reader(cmd::get_params_label_ex, -7, "Reads the further element positions of a label format.")},
        {cmd::set_params_label_ex, writer(positions_ex, f::bare), op(0xA3), password::yes, group::allowed, input::cleared, 0,
         block_writer(cmd::set_params_label_ex, 0, any_byte, any_byte, "Writes the further element positions of a label format.")},
        {cmd::get_fonts_items, reader(fonts, f::bare), op(0xA4), password::yes, group::refused, input::cleared, 0,
         block_reader(cmd::get_fonts_items, -7, "Reads the fonts of a label format's elements.")},
        {cmd::set_fonts_items, writer(fonts, f::bare), op(0xA5), password::yes, group::allowed, input::cleared, 0,
         block_writer(cmd::set_fonts_items, 10, labels_docs::last_format, 6, "Writes the fonts of a label format's elements.")},
        {cmd::get_available_fonts, get_available_fonts, op(0xA6), password::yes, group::refused, input::cleared, 0,
         {{}, {{AvailableFontsProp, k::bytes}}, "Reads the scale's font set."}},
        {cmd::get_align_params_label, reader(alignments, f::bare), op(0xB4), password::yes, group::refused, input::cleared, 0,
         block_reader(cmd::get_align_params_label, -7, "Reads the alignment of a label format's elements.")},
        {cmd::set_align_params_label, writer(alignments, f::bare), op(0xB5), password::yes, group::allowed, input::cleared, 0,
         block_writer(cmd::set_align_params_label, 10, labels_docs::last_format, 6, "Writes the alignment of a label format's elements.")},
        {cmd::get_datamatrix_param, reader(datamatrix, f::quoted), op(0xFF, 0x0D), password::yes, group::refused, input::cleared, 0,
         block_reader(cmd::get_datamatrix_param, -7, "Reads the DataMatrix placement of a label format.")},
        {cmd::set_datamatrix_param, writer(datamatrix, f::quoted), op(0xFF, 0x0E), password::yes, group::allowed, input::cleared, 0,
         block_writer(cmd::set_datamatrix_param, 0, labels_docs::last_format, any_byte, "Writes the DataMatrix placement of a label format.")},
    };
    return rows;
}

// What a block command reads or writes, in wire order with the label format first; empty for another number.
std::vector<ParamType> labels::layout_block_params(CommandType number) {
    // A getter and its setter share one list, so a row's description and its handler read the same
    // wire order.
    switch (number) {
        case cmd::get_params_label: case cmd::set_params_label: return params_label;
        case cmd::get_params_label_ex: case cmd::set_params_label_ex: return params_label_ex;
        case cmd::get_fonts_items: case cmd::set_fonts_items: return fonts_items;
        case cmd::get_align_params_label: case cmd::set_align_params_label: return align_params_label;
        case cmd::get_datamatrix_param: case cmd::set_datamatrix_param: return datamatrix_param;
        default: return {};
    }
}
