// Folders and backups on the scale: listing, creating and deleting paths, the scale's own folder,
// starting a backup and asking for its progress.

#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "services/files.h"

namespace services {

namespace {

// The character 48 + kind as UTF-8: the digit of kinds 0 to 9, and still one character above 79.
void put_kind(std::string& out, unsigned kind) {
    const unsigned ch = 48 + kind;
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

// One page of a listing: total, count, then entries until count or a name of length 0. Only a page
// read whole reaches `text`.
int read_page(reply_reader& in, std::string& text, std::uint32_t& total, std::uint32_t& count) {
    total = in.u16();
    count = in.u16();
    std::string page;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        const unsigned kind = in.u8();
        const std::size_t n = in.u8();
        if (!in.ok() || n == 0) break;
        const byte_buffer name = in.raw(n);
        if (!in.ok()) break;
        put_kind(page, kind);
        page += ':';
        for (std::byte b : name) page.push_back(static_cast<char>(b));
        page += '/';
    }
    if (int r = in.error()) return r;
    text += page;
    return err::ok;
}

}  // namespace

int get_contents_list_from_folder(command_context& c) {
    c.log_start();
    const file_waits& waits = c.area_state<file_waits>();
    payload_builder p(c);
    // Absent: the count 0 and no path, the scale's own folder.
    if (int r = p.counted_bytes(param::TovalenFolderContentPath, count_width::u16, presence::optional)) return r;

    std::string text;
    std::uint32_t received = 0;
    int busy_answers = 0;
    int result = err::ok;
    while (true) {
        const int r = c.exchange(p.bytes());
        if (r == err::in_progress) {
            if (++busy_answers > waits.listing_retries) {
                Logger::e("get_contents_list_from_folder: still in progress after " + std::to_string(waits.listing_retries) +
                          " answers, giving up");
                result = r;
                break;
            }
            pause(c, waits.listing);
            continue;
        }
        if (r != err::ok) {
            result = c.fail(r, "get_contents_list_from_folder ");
            break;
        }
        busy_answers = 0;
        reply_reader in = c.first_reply();
        std::uint32_t total = 0, count = 0;
        if (int e = read_page(in, text, total, count)) {
            result = c.fail(e, "get_contents_list_from_folder ");
            break;
        }
        // A page without entries before the total is reached would keep the listing going forever.
        if (count == 0 && received < total) {
            Logger::e("get_contents_list_from_folder: empty page at " + std::to_string(received) + " of " +
                      std::to_string(total) + " entries");
            result = c.fail(err::bad_length, "get_contents_list_from_folder ");
            break;
        }
        received += count;
        if (received >= total) break;
    }
    if (!text.empty()) c.put_bytes(param::FolderContent, byte_buffer(reinterpret_cast<const std::byte*>(text.data()),
                                                                     reinterpret_cast<const std::byte*>(text.data()) + text.size()));
    return result;
}

int create_backup(command_context& c) {
    c.log_start();
    byte_buffer params;
    if (int r = c.get_bytes(param::BackupParams, params)) return r;
    const byte_buffer request = {std::byte{backup_flags(params)}, std::byte{0}, std::byte{0}};
    return c.exchange_or_log(request, "'create_backup' error=");
}

int get_backup_status(command_context& c) {
    c.log_start();
    const int r = c.exchange();
    if (r != err::ok && r != err::in_progress) Logger::e("'get_backup_status' error=" + std::to_string(r));
    return r;
}

int get_tovalen_folder_path(command_context& c) {
    c.log_start();
    if (int r = c.exchange_or_log({}, "get_tovalen_folder_path ")) return r;
    reply_reader in = c.first_reply();
    in.bytes(param::FolderOnScale, in.u8());
    return c.fail(in.finish(c), "get_tovalen_folder_path ");
}

}  // namespace services
