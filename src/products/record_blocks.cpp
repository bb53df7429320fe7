// PLU and message blocks: appends that grow a block in the input map over several commands, and the
// block-sending commands with their count byte.

#include <string>

#include "core/command_context.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "products/records.h"
#include "utils/device_utils.h"

namespace products {

namespace {

// Describes one block kind: the input parameter holding the block, the marker parameter giving its
// text form, the fixed Windows-1251 record size, the most records one counted request carries, a
// name for logs and the UTF-8 walker. Windows-1251 records all have one size, so their blocks are
// checked by length alone. UTF-8 records vary in length, so their blocks must be walked entry by
// entry.
struct block_spec {
    ParamType block;
    ParamType marker;
    std::size_t win1251_size;
    std::size_t max_count;
    const char* name;
    bool (*walk_utf8)(byte_cursor&);  // passes over one UTF-8 entry; false when it does not fit
};

// Passes over n bytes and reports whether they were there. An n of zero succeeds without calling
// take, so a zero-length field always passes.
bool skip(byte_cursor& in, std::size_t n) {
    const std::byte* p = nullptr;
    return n == 0 || in.take(n, p);
}

// Reads a little-endian u16 count, then passes over that many bytes. Because a zero count skips
// nothing, a count that could not be read is caught only by the later ok() check on the cursor.
bool skip_counted(byte_cursor& in) { return skip(in, device_utils::parse_ushort_from_byte_array_le(in)) && in.ok(); }

// These asserts tie the fixed byte counts in records.h to the skips in the walkers below. The PLU
// fixed count is 2+4, three counts of 2, 3+1+8+1 and 3, which comes to 28. If a field width
// changes, the build stops until the walk is changed to match.
static_assert(plu_extended_utf8_fixed == 2 + 4 + 2 + 2 + 13 + 2 + 3, "the walk below passes over these bytes");
static_assert(message_line_utf8_fixed == 2 + 1 + 2, "the walk below passes over these bytes");

// Stops with false at the first field that runs past the block. For example, names of 5 and 7
// bytes and an empty message make an entry of 28+5+7 = 40 bytes.
bool walk_plu_utf8(byte_cursor& in) {
    // PLU number, item code, two names, price, format; shelf life, tare, group field, message;
    // goods flag, ROSTEST, shelf-life date.
    return skip(in, 2 + 4) && skip_counted(in) && skip_counted(in) && skip(in, 3 + 1 + 2 * 4 + 1) &&
           skip_counted(in) && skip(in, 3);
}

// A message entry is 3 fixed bytes and one counted text. A 10-byte text makes an entry of 2+1+2+10
// = 15 bytes.
bool walk_message_utf8(byte_cursor& in) { return skip(in, 2 + 1) && skip_counted(in); }

// PLU blocks take 82-byte Windows-1251 records and at most 6 per counted request. Message blocks
// take 53-byte records and at most 8.
const block_spec plu_block{param::PluBlock, param::PluBlockForm, plu_extended_size, 6, "PLU", walk_plu_utf8};
const block_spec message_block{param::MessageBlock, param::MessageBlockForm, message_line_size, 8, "message", walk_message_utf8};

// Any kind that is not plu selects the message block.
const block_spec& spec_of(block_kind kind) { return kind == block_kind::plu ? plu_block : message_block; }

const char* form_name(text_form form) { return form == text_form::utf8 ? "UTF-8" : "Windows-1251"; }

// A block without a marker came from outside the appends; it is taken as the legacy form.
text_form form_of(command_context& c, const block_spec& s) {
    // The marker is read quietly. A missing marker, one that cannot be read, or any value other
    // than 1 all count as Windows-1251.
    int marker = 0;
    if (c.get_int_quiet(s.marker, marker) != err::ok) return text_form::win1251;
    return marker == 1 ? text_form::utf8 : text_form::win1251;
}

// With Windows-1251, 164 bytes of PLU data is two records and passes, but 165 bytes fails. With
// UTF-8, entries are walked until no bytes remain. An empty block passes in both forms.
bool whole_records(const block_spec& s, text_form form, const byte_buffer& block) {
    if (form == text_form::win1251) return block.size() % s.win1251_size == 0;
    byte_cursor in(block);
    while (in.remaining() > 0)
        if (!s.walk_utf8(in)) return false;
    return in.ok();
}

// Takes the block only in Windows-1251 form, so a UTF-8 block is refused before any send. The
// count is the block size divided by the record size: three PLU records make 246 bytes, a count of
// 3 and a 247-byte payload that starts with the count byte. A stored but empty block gives a count
// of 0 and is refused. Since max_count is at most 8, the count always fits in the one byte.
int send_counted_block(command_context& c, block_kind kind, const char* name) {
    const block_spec& s = spec_of(kind);
    byte_buffer block;
    if (int r = take_block(c, kind, text_form::win1251, block)) return r;
    const std::size_t count = block.size() / s.win1251_size;
    if (count < 1 || count > s.max_count) {
        Logger::e(std::string(name) + ": the " + s.name + " block holds " + std::to_string(count) + " records, 1 to " +
                  std::to_string(s.max_count) + " fit in one request");
        return err::bad_value;
    }
    byte_buffer payload;
    payload.reserve(1 + block.size());
    payload.push_back(static_cast<std::byte>(count));
    payload.insert(payload.end(), block.begin(), block.end());
    return c.exchange_or_log(payload, std::string(name) + " ");
}

}  // namespace

// Succeeds when no block is stored, when the block is empty, or when its marker matches the form.
// Only a non-empty block of the other form is refused. This check never changes the input map.
int block_takes(command_context& c, block_kind kind, text_form form) {
    const block_spec& s = spec_of(kind);
    byte_buffer block;
    if (c.get_bytes_quiet(s.block, block) != err::ok || block.empty() || form_of(c, s) == form) return err::ok;
    Logger::e(std::string("a ") + form_name(form) + " record cannot join the " + s.name + " block of " +
              form_name(form_of(c, s)) + " records");
    return err::bad_value;
}

// A Windows-1251 record must be exactly one record size long. A missing block starts empty. For
// example, a 65530-byte block plus a 10-byte record makes 65540 bytes, which is past max_counted:
// the append is refused and the block stays as it was. The marker is rewritten on every append, so
// build_and_append runs block_takes first to keep one form in each block.
int append_to_block(command_context& c, block_kind kind, text_form form, const byte_buffer& record) {
    const block_spec& s = spec_of(kind);
    if (form == text_form::win1251 && record.size() != s.win1251_size) return err::bad_value;
    byte_buffer block;
    if (c.get_bytes_quiet(s.block, block) != err::ok) block.clear();
    if (block.size() + record.size() > max_counted) {
        Logger::e(std::string("the ") + s.name + " block would grow past " + std::to_string(max_counted) + " bytes");
        return err::bad_value;
    }
    block.insert(block.end(), record.begin(), record.end());
    c.set_input_bytes(s.block, block);
    c.set_input_int(s.marker, form == text_form::utf8 ? 1 : 0);
    return err::ok;
}

// A missing block returns get_bytes' own error. out already holds the block when a form or length
// check refuses it.
int take_block(command_context& c, block_kind kind, text_form form, byte_buffer& out) {
    const block_spec& s = spec_of(kind);
    if (int r = c.get_bytes(s.block, out)) return r;
    const text_form held = form_of(c, s);
    if (held != form) {
        Logger::e(std::string("the ") + s.name + " block holds " + form_name(held) + " records, not " + form_name(form));
        return err::bad_value;
    }
    if (!whole_records(s, form, out)) {
        Logger::e(std::string("the ") + s.name + " block of " + std::to_string(out.size()) + " bytes does not end on a whole record");
        return err::bad_value;
    }
    return err::ok;
}

// Build is fixed at compile time, so the PLU and message appends share one order of steps: check
// the block, build the record, then append.
template <int (*Build)(command_context&, text_form, byte_buffer&)>
int build_and_append(command_context& c, block_kind kind, text_form form) {
    // Building a PLU record asks every scale for its group-code mode: a block the record cannot join is
    // refused before that (building leaves the block as it is).
    if (int r = block_takes(c, kind, form)) return r;
    // The record is built in a separate buffer and appended only when building succeeds, so a
    // failed build never changes the stored block.
    byte_buffer record;
    if (int r = Build(c, form, record)) return r;
    return append_to_block(c, kind, form, record);
}

// The logged start name follows the form, so the UTF-8 and Windows-1251 commands can be told apart
// in the log.
int add_plu_to_block(command_context& c, text_form form) {
    Logger::i(form == text_form::utf8 ? "'add_plu_to_block_utf8' start" : "'add_plu_to_block' start");
    return build_and_append<build_plu_extended>(c, block_kind::plu, form);
}

int add_message_to_block(command_context& c, text_form form) {
    Logger::i(form == text_form::utf8 ? "'add_message_to_block_utf8' start" : "'add_message_to_block' start");
    return build_and_append<build_message_line>(c, block_kind::message, form);
}

// Both senders go through send_counted_block, so each applies the same count limits and refuses
// UTF-8 blocks.
int set_plu_block_data(command_context& c) {
    c.log_start();
    return send_counted_block(c, block_kind::plu, "set_plu_block_data");
}

int set_message_block_data(command_context& c) {
    c.log_start();
    return send_counted_block(c, block_kind::message, "set_message_block_data");
}

}  // namespace products
