// Legacy message lines: writing one line through the message block, reading one line back.

#include <string>

#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "products/record_blocks.h"
#include "products/record_builder.h"

using products::presence;
using products::record_builder;
using products::record_reader;
using products::text_form;

namespace {

int message_key(record_builder& b) {
    if (int r = b.u16(param::MessageNumber, 1, 0xFFFF)) return r;
    return b.u8(param::StringNumber, 1, 0xFF);
}

int write_line(device& d, const char* name, CommandType command, text_form form, int (device::*append)()) {
    if (int r = (d.*append)()) return r;
    byte_buffer block;
    if (int r = products::take_block(d, products::block_kind::message, form, block)) return r;
    return products::send_with_password(d, name, command, block);
}

}  // namespace

namespace products {

int build_message_line(device& d, text_form form, byte_buffer& out) {
    record_builder b(d);
    if (int r = message_key(b)) return r;
    if (int r = b.text(param::MessageString, form, message_width, presence::required)) return r;
    out = b.take();
    return err::ok;
}

}  // namespace products

int device::set_message_data() {
    Logger::i("'set_message_data' start");
    return write_line(*this, "set_message_data", cmd::set_message_data, text_form::win1251, &device::add_message_to_block);
}

int device::set_message_data_utf8() {
    Logger::i("'set_message_data_utf8' start");
    return write_line(*this, "set_message_data_utf8", cmd::set_message_data_utf8, text_form::utf8,
                      &device::add_message_to_block_utf8);
}

int device::get_message_data() {
    Logger::i("'get_message_data' start");
    record_builder b(*this);
    if (int r = message_key(b)) return r;
    return products::exchange_and_read(*this, "get_message_data", cmd::get_message_data, b.bytes(), [this](record_reader& in) {
        // The text runs to the end of the frame as its length byte tells (LEN counts opcode and status
        // too); a length byte of 0xFF, or one that overstates the reply, is measured from the reply itself.
        const byte_buffer* reply = first_reply();
        if (!reply) return;  // the reader reports the missing reply
        const auto len = std::to_integer<std::size_t>((*reply)[1]);
        const std::size_t declared = len >= 2 ? len - 2 : 0;
        in.win1251(param::MessageString, len == 0xFF ? in.remaining() : declared);
    });
}

int device::get_message_data_utf8() {
    Logger::i("'get_message_data_utf8' start");
    record_builder b(*this);
    if (int r = message_key(b)) return r;
    return products::exchange_and_read(*this, "get_message_data_utf8", cmd::get_message_data_utf8, b.bytes(),
                                       [](record_reader& in) { in.text(param::MessageString, text_form::utf8, 0); });
}
