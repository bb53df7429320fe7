/*
 * Supplies, for each command that sends a request to a scale, what makes the scale answer it with
 * 0, and a table of commands kept out of the all-command sweeps, each with its reason. setup_of
 * takes a command's entry from command_inputs, or else builds one from required_inputs_of with
 * nothing run first. commands_that_talk walks all_commands and keeps the rows that have a handler,
 * a non-empty request code and a listed mode, then drops those named in commands_left_out. The PLU
 * and message builders are shared, so a get or delete command asks for the same numbers that the
 * set command it runs first has stored.
 */
#pragma once
// Inputs that make each command that talks to a scale send its request, and the commands left out of
// the tables that run every command (the fault matrix, the reply fuzzers), each with its reason.

#include <functional>
#include <map>
#include <string>

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/param_ids.h"
#include "scale_emulator.h"
#include "support/described_inputs.h"
#include "support/input_table.h"

namespace fixture {

// A record under PLU number 7 with item code 1234567. get_plu_data, delete_plu_data and
// get_plu_by_code ask for these same numbers after set_plu_data has stored this record.
inline inputs basic_plu() {
    return {int_in(param::PLUNumber, 7), int_in(param::ItemCode, 1234567), str_in(param::NameFirst, "Milk"),
            int_in(param::Price, 12345), int_in(param::ShelfLife, 30), int_in(param::Tare, 250),
            int_in(param::GroupCode, 12), int_in(param::MessageNumber, 3), str_in(param::ROSTEST, "AB12")};
}
// Takes `base` by value, so the caller's list is left as it was; the result is `base` followed by
// `more`, in that order.
inline inputs with(inputs base, const inputs& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}
// The basic record plus label format 3, barcode format 9 and goods type 0, which the extended set
// commands also send.
inline inputs extended_plu() {
    return with(basic_plu(), {int_in(param::LabelFormat, 3), int_in(param::BCFormat, 9), int_in(param::GoodsType, 0)});
}
// The UTF-8 forms take their texts as bytes.
inline inputs utf8_texts(inputs list) {
    // Each text input becomes a byte input with the same parameter, holding what
    // device_utils::parse_byte_array_from_string gives for its string; integer and byte inputs
    // stay as they are. The list is a copy, so basic_plu() and message_line() keep their text form
    // for the other commands.
    for (input& in : list)
        if (in.k == input::kind::text) in = bytes_in(in.p, device_utils::parse_byte_array_from_string(in.s));
    return list;
}
inline inputs message_line() {
    return {int_in(param::MessageNumber, 5), int_in(param::StringNumber, 2), str_in(param::MessageString, "Hi")};
}

// What a command needs to send a request the scale answers with 0: its inputs, and the commands (with
// their inputs) that must have run first so that the scale holds what it is asked for.
struct command_setup {
    // The command's own inputs.
    inputs in;
    // Commands to run before this one, each with its own inputs, listed in vector order. For
    // example, get_packer first runs set_packer with id 1 and the name "P".
    std::vector<std::pair<CommandType, inputs>> before;
    // Left as nullptr when the scale needs nothing more. delete_category uses it to put category 1
    // into product_db, so that deleting category 1 finds something to delete.
    std::function<void(emu::scale_state&)> scale = nullptr;  // what the scale must hold besides
};

// Commands not named here run with valid values for the required inputs their description lists
// (setup_of below).
inline const std::map<CommandType, command_setup>& command_inputs() {
    // A function-local static: it is built on the first call and then shared by reference by every
    // caller. An entry here replaces the description's required inputs entirely; it does not add
    // to them.
    static const std::map<CommandType, command_setup> table = {
        {cmd::set_date_format, {{int_in(param::DateFormat, 0)}, {}}},
        {cmd::edit_password, {{str_in(param::NewPassword, "1234")}, {}}},  // the scale's own: later requests still pass
        {cmd::set_logging, {{int_in(param::LoggingType, 0)}, {}}},
        {cmd::set_scale_language, {{int_in(param::LanguageCode, 0)}, {}}},
        {cmd::set_data_processing_method, {{int_in(param::DataProcessingMethod, 0)}, {}}},
        {cmd::confirm_item_after_prediction, {{int_in(param::ItemCode, 1234567)}, {}}},
        {cmd::set_plu_data, {basic_plu(), {}}},
        {cmd::set_plu_data_extended, {extended_plu(), {}}},
        {cmd::set_plu_data_utf8, {utf8_texts(basic_plu()), {}}},
        {cmd::set_plu_data_extended_utf8, {utf8_texts(extended_plu()), {}}},
        {cmd::get_plu_data, {{int_in(param::PLUNumber, 7)}, {{cmd::set_plu_data, basic_plu()}}}},
        {cmd::get_plu_data_extended, {{int_in(param::PLUNumber, 7)}, {{cmd::set_plu_data_extended, extended_plu()}}}},
        {cmd::get_plu_data_utf8, {{int_in(param::PLUNumber, 7)}, {{cmd::set_plu_data_utf8, utf8_texts(basic_plu())}}}},
        {cmd::get_plu_data_extended_utf8,
         {{int_in(param::PLUNumber, 7)}, {{cmd::set_plu_data_extended_utf8, utf8_texts(extended_plu())}}}},
        {cmd::delete_plu_data, {{int_in(param::PLUNumber, 7)}, {{cmd::set_plu_data, basic_plu()}}}},
        {cmd::get_plu_by_code, {{int_in(param::ItemCode, 1234567)}, {{cmd::set_plu_data, basic_plu()}}}},
        {cmd::set_message_data, {message_line(), {}}},
        {cmd::set_message_data_utf8, {utf8_texts(message_line()), {}}},
        {cmd::get_message_data, {{int_in(param::MessageNumber, 5), int_in(param::StringNumber, 2)}, {{cmd::set_message_data, message_line()}}}},
        {cmd::get_message_data_utf8,
         {{int_in(param::MessageNumber, 5), int_in(param::StringNumber, 2)}, {{cmd::set_message_data_utf8, utf8_texts(message_line())}}}},
        {cmd::get_strings_count_in_message, {{int_in(param::MessageNumber, 5)}, {{cmd::set_message_data, message_line()}}}},
        {cmd::set_using_group_code, {{int_in(param::UseGroupCodeAsProp, 0)}, {}}},
        {cmd::delete_product, {{int_in(param::ItemCode, 1234567)}, {}}},
        {cmd::delete_category, {{int_in(param::CategoryId, 1)}, {}, [](emu::scale_state& s) { s.product_db.categories.insert(1); }}},
        {cmd::get_packer, {{int_in(param::PackerId, 1)}, {{cmd::set_packer, {int_in(param::PackerId, 1), bytes_in(param::PackerName, device_utils::parse_byte_array_from_string("P"))}}}}},
        {cmd::set_packer, {{int_in(param::PackerId, 1), bytes_in(param::PackerName, device_utils::parse_byte_array_from_string("P"))}, {}}},
        {cmd::delete_packer, {{int_in(param::PackerId, 1)}, {{cmd::set_packer, {int_in(param::PackerId, 1), bytes_in(param::PackerName, device_utils::parse_byte_array_from_string("P"))}}}}},
        {cmd::set_prefix_barcode_type, {{int_in(param::PrefixBCType, 0)}, {}}},
        {cmd::set_param_prefix_barcode, {{int_in(param::PrefixBC, 2), int_in(param::PrefixBCTotalLabel, 20)}, {}}},
        {cmd::get_json_label_data, {{int_in(param::LabelFormat, 1)}, {}}},
        {cmd::set_scale_number, {{int_in(param::ScalesNumber, 1)}, {}}},
        {cmd::get_user_text, {{int_in(param::StringNumber, 1)}, {}}},
        {cmd::get_user_text_utf8, {{int_in(param::StringNumber, 1)}, {}}},
        {cmd::get_name_shop, {{int_in(param::StringNumber, 1)}, {}}},
        {cmd::get_name_shop_utf8, {{int_in(param::StringNumber, 1)}, {}}},
        {cmd::set_user_text, {{int_in(param::StringNumber, 1), str_in(param::StaticTextProp, "Hi")}, {}}},
        {cmd::set_user_text_utf8, {{int_in(param::StringNumber, 1), bytes_in(param::StaticTextProp, device_utils::parse_byte_array_from_string("Hi"))}, {}}},
        {cmd::set_name_shop, {{int_in(param::StringNumber, 1), str_in(param::ShopName, "Shop")}, {}}},
        {cmd::set_name_shop_utf8, {{int_in(param::StringNumber, 1), bytes_in(param::ShopName, device_utils::parse_byte_array_from_string("Shop"))}, {}}},
        {cmd::set_shop_address, {{bytes_in(param::ShopAddress, device_utils::parse_byte_array_from_string("Street 1"))}, {}}},
        {cmd::set_shop_name_multi_strings, {{bytes_in(param::ShopName, device_utils::parse_byte_array_from_string("Shop"))}, {}}},
        {cmd::set_json_message_tags, {{bytes_in(param::JsonMessageTags, device_utils::parse_byte_array_from_string("{}"))}, {}}},
        {cmd::set_currency, {{int_in(param::CurrencyCode, 1)}, {}}},
        {cmd::set_label_rotate_value, {{int_in(param::Rotate, 0)}, {}}},
        {cmd::get_params_label, {{int_in(param::LabelFormat, 1)}, {}}},
        {cmd::get_params_label_ex, {{int_in(param::LabelFormat, 1)}, {}}},
        {cmd::get_fonts_items, {{int_in(param::LabelFormat, 1)}, {}}},
        {cmd::get_align_params_label, {{int_in(param::LabelFormat, 1)}, {}}},
        {cmd::get_datamatrix_param, {{int_in(param::LabelFormat, 1)}, {}}},
    };
    return table;
}

// What a command needs: its entry above, else its description's required inputs.
inline command_setup setup_of(CommandType number) {
    // Looks the command up once and compares the result with end() of the same static map.
    const auto named = command_inputs().find(number);
    // Returns a copy of the entry, so a caller may change it without touching the table.
    if (named != command_inputs().end()) return named->second;
    // A command without an entry gets the required inputs its description lists, no commands run
    // before it, and the default null scale hook. For example, beep would get just what
    // required_inputs_of returns for it.
    return {required_inputs_of(number), {}};
}

// The reasons only document why each command is left out. The sweeps use just the keys, through
// the count in commands_that_talk.
inline const std::map<CommandType, std::string>& commands_left_out() {
    static const std::map<CommandType, std::string> table = {
        {cmd::set_scenario, "needs a whole scenario document"},
        {cmd::create_backup, "needs backup flags and a prepared backup; its faults are in the file tests"},
        {cmd::delete_file_or_folder, "needs a path on the scale; its faults are in the file tests"},
        {cmd::create_folder, "needs a path on the scale; its faults are in the file tests"},
        {cmd::encrypt_scenario, "needs a whole scenario document and waits on the scale's encryption"},
        {cmd::set_plu_block_data, "needs a collected block of records"},
        {cmd::set_message_block_data, "needs a collected block of message lines"},
        {cmd::set_barcode_structure, "needs a whole barcode structure"},
        {cmd::set_default_barcode_scructures, "needs a JSON document of barcode structures"},
        {cmd::load_line_data, "needs a whole line-data block"},
        {cmd::set_default_format_label, "needs a whole label layout"},
        {cmd::set_default_format_total_label, "needs a whole label layout"},
        {cmd::set_default_format_cart_label, "needs a whole label layout"},
        {cmd::set_default_format_cart_total_label, "needs a whole label layout"},
        {cmd::send_json_label_data, "needs a JSON label document and a file transfer"},
        {cmd::get_picture_size, "needs a picture file"},
        {cmd::print_file, "needs a file on the scale and a print run"},
        {cmd::print_product_label, "needs a product, a PLU and a label"},
        {cmd::set_params_label, "needs a whole block of label parameters"},
        {cmd::set_params_label_ex, "needs a whole block of label parameters"},
        {cmd::set_fonts_items, "needs a whole block of font parameters"},
        {cmd::set_align_params_label, "needs a whole block of alignment parameters"},
        {cmd::set_datamatrix_param, "needs a whole block of data-matrix parameters"},
    };
    return table;
}

// Every row with a handler and a request of its own, group-allowed or refused, minus those left out.
inline std::vector<const command_row*> commands_that_talk() {
    std::vector<const command_row*> out;
    for (const command_row* row : all_commands()) {
        // A row is skipped if it has no handler, if its request code has size 0 (it sends nothing
        // of its own), or if its mode is group::not_listed. Rows that are refused for groups are
        // still kept, as long as they are listed.
        if (!row->handler || row->code.size == 0 || row->mode == group::not_listed) continue;
        // Then rows named in commands_left_out are dropped. For example, set_scenario has a
        // handler and a request, but it never reaches `out`.
        if (commands_left_out().count(row->number)) continue;
        out.push_back(row);
    }
    // The pointers point into the rows that all_commands() yields; nothing is copied. The result
    // follows that order.
    return out;
}

}  // namespace fixture
