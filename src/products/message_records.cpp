// Legacy message lines: writing one line through the message block, reading one line back.

#include <string>

#include "core/command_context.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "products/records.h"

namespace products {

namespace {

int message_key(payload_builder& b) {
    if (int r = b.u16(param::MessageNumber, 1, 0xFFFF)) return r;
    return b.u8(param::StringNumber, 1, 0xFF);
}

int write_line(command_context& c, text_form form) {
    if (int r = add_message_to_block(c, form)) return r;
    byte_buffer block;
    if (int r = take_block(c, block_kind::message, form, block)) return r;
    return c.exchange_or_log(block, std::string(c.name()) + " ");
}

int read_line(command_context& c, text_form form) {
    payload_builder b(c);
    if (int r = message_key(b)) return r;
    const std::string failure = std::string(c.name()) + " ";
    if (int r = c.exchange_or_log(b.bytes(), failure)) return r;
    reply_reader in = c.first_reply();
    if (form == text_form::utf8)
        in.text(param::MessageString, text_form::utf8, 0);
    else
        // The text runs to the end of the frame as its length byte tells.
        in.win1251(param::MessageString, in.declared_size());
    return c.fail(in.finish(c), failure);
}

}  // namespace

int build_message_line(command_context& c, text_form form, byte_buffer& out) {
    payload_builder b(c);
    if (int r = message_key(b)) return r;
    if (int r = b.text(param::MessageString, form, message_width, presence::required)) return r;
    out = b.take();
    return err::ok;
}

int set_message_data(command_context& c) {
    c.log_start();
    return write_line(c, text_form::win1251);
}

int set_message_data_utf8(command_context& c) {
    c.log_start();
    return write_line(c, text_form::utf8);
}

int get_message_data(command_context& c) {
    c.log_start();
    return read_line(c, text_form::win1251);
}

int get_message_data_utf8(command_context& c) {
    c.log_start();
    return read_line(c, text_form::utf8);
}

}  // namespace products
