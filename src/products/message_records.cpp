// Legacy message lines: writing one line through the message block (reading one back is a described row).

#include <string>

#include "core/command_context.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "products/records.h"

namespace products {

namespace {

// The key is the message number followed by the string number, in payload order; the first failing
// field's code is returned.
int message_key(command_context& c, payload_builder& b) {
    if (int r = put_described(c, b, param::MessageNumber)) return r;
    return put_described(c, b, param::StringNumber);
}

// The line goes into the message block, and the block taken back is what gets sent, so a failure
// in either step sends nothing.
int write_line(command_context& c, text_form form) {
    if (int r = add_message_to_block(c, form)) return r;
    byte_buffer block;
    if (int r = take_block(c, block_kind::message, form, block)) return r;
    return c.exchange_or_log(block, std::string(c.name()) + " ");
}

}  // namespace

int build_message_line(command_context& c, text_form form, byte_buffer& out) {
    payload_builder b(c);
    if (int r = message_key(c, b)) return r;
    if (int r = b.text(param::MessageString, form, message_width, presence::required)) return r;
    out = b.take();
    return err::ok;
}

// The Windows-1251 and UTF-8 commands differ only in the text form they pass down.
int set_message_data(command_context& c) {
    c.log_start();
    return write_line(c, text_form::win1251);
}

int set_message_data_utf8(command_context& c) {
    c.log_start();
    return write_line(c, text_form::utf8);
}

}  // namespace products
