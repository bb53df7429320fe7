// Sending a file to every listed scale in 60,000-byte packs, then polling each scale for what it did
// with the file; and sending every file of a local folder tree.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include "core/command_ids.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "services/file_digest.h"
#include "services/files.h"
#include "utils/device_utils.h"

#include "products/items_json.h"

namespace services {

namespace fs = std::filesystem;

namespace {

// Data bytes carried by one pack, and also the slice size the digest reads in, so no step holds
// more than one pack of a file at a time. A content of 130,000 bytes goes as packs of 60,000,
// 60,000 and 10,000.
constexpr std::size_t pack_size = 60000;
// send_file checks this before the digest, so every pack offset, which is at most size - 1, fits
// the u32 that put_u32 writes.
constexpr std::uint64_t largest_content = 0xFFFFFFFFull;  // what the u32 offset field can describe

// Names the request that goes ahead of the digest. The digest kinds have no request of their own,
// so their digest request is the only opening step.
enum class first_step { name, digest, backup_flags, item_code };

// One row per FileType value, holding the text used in log lines, the command each exchange is
// sent as, and the opening step.
struct send_kind {
    int type;
    const char* operation;
    CommandType request;
    first_step first;
    bool poll_is_status_query;  // a silent scale is busy, not lost (the framing knows these requests)
};

// Types 3, 12 and 13 have no row, so find_send_kind gives null and send_file answers bad_value.
// Only types 11 and 14 poll with silence::lost.
const send_kind send_kinds[] = {
    {0, "send_any_file", cmd::file_send_0, first_step::name, true},
    {1, "send_config_file", cmd::file_send_1, first_step::digest, true},
    {2, "send_update_file", cmd::file_send_2, first_step::digest, true},
    {4, "send_products_file", cmd::file_send_4, first_step::digest, true},
    {5, "send_vistrel_backup_file", cmd::file_send_5, first_step::digest, true},
    {6, "send_categories_file", cmd::file_send_6, first_step::digest, true},
    {7, "send_scale_backup_file", cmd::file_send_7, first_step::backup_flags, true},
    {8, "send_messages_file", cmd::file_send_8, first_step::digest, true},
    {9, "send_marking_codes_file", cmd::file_send_9, first_step::item_code, true},
    {10, "send_json_items_file", cmd::file_send_10, first_step::digest, true},
    {11, "send_products_csv_qload_digi_file", cmd::file_send_11, first_step::digest, false},
    {14, "label_image", cmd::file_send_14, first_step::digest, false},
};

// A linear search over send_kinds that returns null when no row has the type.
const send_kind* find_send_kind(int type) {
    for (const auto& k : send_kinds)
        if (k.type == type) return &k;
    return nullptr;
}

// Turns the bytes of a parameter or a reply into text; used here for paths, folder names and scale
// error messages.
std::string text_of(const byte_buffer& b) { return device_utils::parse_string_from_byte_array(b); }

// What is sent: a local file read pack by pack, or a buffer given by the caller. A file is never
// held whole, so that a 32-bit host can send a content far larger than its free memory.
class content_source {
public:
    // An unreadable file (or one that is not a regular file) is an empty content, as an empty file is.
    void open_file(const std::string& path) {
        // Passing ec keeps is_regular_file from throwing. An error there counts as not a regular
        // file and leaves the stream closed.
        std::error_code ec;
        const fs::path p = fs::u8path(path);
        if (fs::is_regular_file(p, ec)) file_.open(p, std::ios::binary);
        // Leaves size_ at 0, so send_file answers requested_file_empty, just as it does for an
        // empty file.
        if (!file_.is_open()) {
            Logger::e("get_bytes_array_from_file err: failed open file!");
            return;
        }
        // Measures the size by seeking to the end. read seeks before every read, so the later
        // position does not matter.
        file_.seekg(0, std::ios::end);
        const std::streamoff end = file_.tellg();
        file_.seekg(0, std::ios::beg);
        if (end < 0) throw std::runtime_error("file size unknown");
        size_ = static_cast<std::uint64_t>(end);
    }
    // file_ stays closed here, and read uses exactly that to tell the two sources apart.
    void use_buffer(byte_buffer b) {
        buffer_ = std::move(b);
        size_ = buffer_.size();
    }
    std::uint64_t size() const { return size_; }

    // Appends `n` content bytes from `offset` to `out`.
    void read(std::uint64_t offset, std::size_t n, byte_buffer& out) {
        // out grows first and the bytes land after what it already holds, so a request header
        // built before the call stays in front of its data.
        const std::size_t at = out.size();
        out.resize(at + n);
        if (!file_.is_open()) {
            std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(offset),
                      buffer_.begin() + static_cast<std::ptrdiff_t>(offset + n), out.begin() + static_cast<std::ptrdiff_t>(at));
            return;
        }
        file_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
        file_.read(reinterpret_cast<char*>(out.data() + at), static_cast<std::streamsize>(n));
        // A short read means the file is shorter now than it was at open. The exception reaches
        // send_file's catch and becomes err::unexpected.
        if (static_cast<std::size_t>(file_.gcount()) != n) throw std::runtime_error("the file changed while it was sent");
    }

    // Reads the content in the same pack_size slices the data packs use, so the digest covers the
    // bytes the packs carry. For 130,000 bytes it reads slices at offsets 0, 60,000 and 120,000.
    byte_buffer digest() {
        md5_digest d;
        byte_buffer piece;
        for (std::uint64_t at = 0; at < size_; at += pack_size) {
            piece.clear();
            read(at, static_cast<std::size_t>(std::min<std::uint64_t>(pack_size, size_ - at)), piece);
            d.add(piece);
        }
        return to_buffer(d.finish());
    }

private:
    std::ifstream file_;
    byte_buffer buffer_;
    std::uint64_t size_ = 0;
};

// Each put_ helper writes the lowest byte first, so put_u16 of 60,000 (0xEA60) appends 0x60 and
// then 0xEA.
void put_u16(byte_buffer& b, std::uint32_t v) {
    for (int i = 0; i < 2; ++i) b.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}
void put_u32(byte_buffer& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}
void put_u64(byte_buffer& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
}

// The requests before the data: the name, backup-flag or item-code step (when the kind has one), then
// the digest and metadata. Built whole before anything is sent, so a bad parameter sends nothing.
int opening_requests(command_context& c, const send_kind& kind, const std::string& path_text, const byte_buffer& digest,
                     std::uint64_t size, std::vector<byte_buffer>& out) {
    // Backslashes become '/', the folder gets a trailing '/', and only the part of the path after
    // the last '/' is kept. Folder "img" with path "C:\data\a.bin" gives "img/a.bin".
    if (kind.first == first_step::name) {
        std::string folder;
        byte_buffer b;
        // FolderOnScale is optional. When it is absent or cannot be read, the name is the file's
        // own name.
        if (c.has(param::FolderOnScale) && c.get_bytes(param::FolderOnScale, b) == err::ok) folder = text_of(b);
        std::string path = path_text;
        device_utils::replace(folder, "\\", "/");
        device_utils::replace(path, "\\", "/");
        if (!folder.empty() && folder.back() != '/') folder += '/';
        const std::size_t slash = path.rfind('/');
        const std::string name = folder + (slash == std::string::npos ? path : path.substr(slash + 1));
        payload_builder p(c);
        p.put_u8(0x01);
        // A nonzero code from put_counted ends the command here, before any request has been sent.
        if (int r = p.put_counted(device_utils::parse_byte_array_from_string(name), count_width::u16, "file name on the scale"))
            return r;
        out.push_back(p.take());
    } else if (kind.first == first_step::backup_flags && c.has(param::BackupParams)) {
        byte_buffer params;
        if (int r = c.get_bytes(param::BackupParams, params)) return r;
        out.push_back({std::byte{0x05}, std::byte{backup_flags(params)}, std::byte{0}, std::byte{0}});
    } else if (kind.first == first_step::item_code) {
        // ItemCode is checked against its described min and max. Having no description at all is
        // err::unexpected.
        const param_in* described = described_input(c, param::ItemCode);
        if (!described) return err::unexpected;
        int item = 0;
        if (int r = c.get_int(param::ItemCode, item)) return r;
        if (item < described->min || item > described->max) {
            Logger::i("Invalid ItemCode parameter: " + std::to_string(item));
            return err::bad_value;
        }
        byte_buffer b{std::byte{0x08}};
        put_u32(b, static_cast<std::uint32_t>(item));
        out.push_back(b);
    }

    // The digest request is 0x02 and the digest, then optional one-byte tag/value pairs, then 0x04
    // with the 8-byte size, then optional 0x06 with the picture number. It is always the last
    // entry of out.
    byte_buffer d{std::byte{0x02}};
    d.insert(d.end(), digest.begin(), digest.end());
    const std::pair<std::uint8_t, ParamType> tags[] = {
        {0x01, param::ItemsAddingType}, {0x02, param::VistrelBackupType}, {0x03, param::ScaleUpdateType}};
    // Tags go in the fixed order 1, 2, 3 whatever order the parameters came in. Only the low byte
    // of each value is kept, so 257 is sent as 0x01.
    for (const auto& [tag, p] : tags) {
        if (!c.has(p)) continue;
        int v = 0;
        if (int r = c.get_int(p, v)) return r;
        d.push_back(std::byte{tag});
        d.push_back(static_cast<std::byte>(v & 0xFF));
    }
    d.push_back(std::byte{0x04});
    put_u64(d, size);
    if (c.has(param::PictureNumber)) {
        int v = 0;
        if (int r = c.get_int(param::PictureNumber, v)) return r;
        d.push_back(std::byte{0x06});
        d.push_back(static_cast<std::byte>(v & 0xFF));
    }
    out.push_back(std::move(d));
    return err::ok;
}

// A scale counts only while its result is still ok. Once every scale has another code, the pack
// loop stops and polling is skipped.
bool any_scale_left(command_context& c) {
    for (const auto& [ip, code] : c.results())
        if (code == err::ok) return true;
    return false;
}

// One request of the exchange with its pack line; 0 to go on, else the code that ends the command.
int send_step(command_context& c, const send_kind& kind, long long counter, std::uint64_t packs, const byte_buffer& request) {
    // Every request of the exchange, opening steps, packs and polls alike, goes as the kind's own
    // command.
    const int r = c.exchange_as(kind.request, request);
    const std::string line = std::string(kind.operation) + " pack " + std::to_string(counter) + "/" + std::to_string(packs);
    if (r == err::ok) {
        Logger::i(line + ": OK");
        return err::ok;
    }
    // The other scales go on, so this returns 0 after logging each scale's code.
    if (r == err::broadcast_error) {
        // Scales that failed are left out of the later requests; the others go on.
        for (const auto& [ip, code] : c.results()) Logger::i(line + " for ip = " + ip + ": " + std::to_string(code));
        return err::ok;
    }
    // Any other code ends send_file with that code, before any later pack.
    Logger::e(line + ": " + std::to_string(r));
    return r;
}

// Asks every scale still in the exchange what it did with the file, until each has answered with an
// end state or the tries run out. A scale that answers the poll with 120 does not know the poll:
// the file arrived, but what became of it is unknown (-6).
void poll_status(command_context& c, const send_kind& kind) {
    // The tries and the pause between rounds come from the per-device file_waits. By default that
    // is 500 tries, 2000 ms apart.
    const file_waits& waits = c.area_state<file_waits>();
    const int tries = waits.status_tries;
    // For kinds 11 and 14, a scale that stays silent to the poll is treated as lost rather than
    // busy.
    const silence poll_silence = kind.poll_is_status_query ? silence::busy : silence::lost;
    for (int t = 1; t <= tries; ++t) {
        Logger::i("Try: " + std::to_string(t) + "/" + std::to_string(tries));
        // Records who was asked in this round. An unknown_command answer becomes
        // file_sent_result_unknown only for these scales; any other scale keeps its code.
        std::set<std::string> polled;
        for (const auto& [ip, code] : c.results())
            if (code == err::ok || code == err::device_unresponsive || code == err::in_progress) polled.insert(ip);
        c.exchange_as(kind.request, {std::byte{0x09}}, poll_silence);
        // With no results left there is no scale to ask, and every code stays as it is.
        if (c.results().empty()) return;

        std::map<std::string, reply_reader> readers;
        // A scale whose result is ok but that has no reply reads from an empty reader. in.ok()
        // then fails and the scale takes the reader's error.
        for (const scale_reply& r : c.replies()) readers.emplace(r.scale->ip, r.reader());
        bool again = false;
        // Works on a copy, because set_result changes c.results() while the loop runs.
        const std::map<std::string, int> results = c.results();
        for (const auto& [ip, code] : results) {
            if (code == err::unknown_command && polled.count(ip)) {
                c.set_result(ip, err::file_sent_result_unknown);
            } else if (code == err::device_unresponsive) {
                // The scale stays in the exchange and is asked again in the next round.
                again = true;
            } else if (code == err::ok) {
                auto found = readers.find(ip);
                reply_reader in = found != readers.end() ? found->second : reply_reader(nullptr, 0);
                const unsigned status = in.u8();
                if (!in.ok()) {
                    c.set_result(ip, c.fail(in.error(), "Command status for IP = " + ip + ": no status byte, "));
                    continue;
                }
                Logger::i("Command status for IP = " + ip + ": " + std::to_string(status));
                // Status 1 means still working: the scale is asked again until the last try, where
                // it becomes file_failed. Status 2 carries a u16-counted error text. Every other
                // status counts as done.
                if (status == 1) {
                    if (t == tries) {
                        c.set_result(ip, err::file_failed);
                    } else {
                        again = true;
                    }
                } else if (status == 2) {
                    const byte_buffer text = in.counted(count_width::u16);
                    if (!text.empty()) Logger::e("Error message: " + text_of(text));
                    c.set_result(ip, err::file_failed);
                } else {
                    c.set_result(ip, err::file_done);
                }
            }
        }
        // Ends once no scale needs another round or the tries are spent. Otherwise it waits
        // waits.poll before the next round.
        if (!again || t == tries) return;
        pause(c, waits.poll);
    }
}

// Turns each file_done into ok in the results. Any other code becomes the command's result: the
// code itself with one scale, or broadcast_error with more than one. With one scale done and one
// failed, the result is broadcast_error.
int total_result(command_context& c) {
    int result = err::ok;
    const std::map<std::string, int> results = c.results();
    for (const auto& [ip, code] : results) {
        if (code == err::file_done) {
            c.set_result(ip, err::ok);
        } else if (code != err::ok) {
            result = results.size() > 1 ? err::broadcast_error : code;
        }
    }
    return result;
}

}  // namespace

// Runs the steps in a fixed order: type, content, size checks, digest, opening requests, data
// packs, then polling. Any exception becomes err::unexpected.
int send_file(command_context& c) {
    c.log_start();
    try {
        int type = 0;
        if (int r = c.get_int(param::FileType, type)) return r;
        if (type == 10 && !c.has(param::FilePath) && !c.has(param::FileContent)) {
            // Without a content, kind 10 sends the JSON items document of the collected products.
            if (int r = products::fill_byte_array_for_json(c)) return r;
        }

        content_source content;
        // When the content is a buffer, "/" is the path text, so kind 0's name step sends only the
        // FolderOnScale part (the part after the last '/' is empty).
        std::string path_text = "/";
        byte_buffer given;
        // FilePath wins when both parameters are given. A FilePath that cannot be read falls
        // through to FileContent.
        if (c.has(param::FilePath) && c.get_bytes(param::FilePath, given) == err::ok) {
            path_text = text_of(given);
            content.open_file(path_text);
        } else if (c.get_bytes_quiet(param::FileContent, given) == err::ok) {
            content.use_buffer(std::move(given));
        } else {
            Logger::e("send_file: no content, neither a file path nor a content buffer");
            return err::bad_value;
        }
        // These checks run before the kind lookup, so an empty content answers
        // requested_file_empty even when the type is unknown.
        if (content.size() == 0) return err::requested_file_empty;
        if (content.size() > largest_content) {
            Logger::e("send_file: a content of " + std::to_string(content.size()) + " bytes is more than a transfer can describe");
            return err::bad_value;
        }
        const send_kind* kind = find_send_kind(type);
        if (!kind) return err::bad_value;
        // The digest reads the whole content once, and the packs then read it a second time.
        const byte_buffer digest = content.digest();
        Logger::i(std::string(kind->operation) + " start");

        std::vector<byte_buffer> opening;
        if (int r = opening_requests(c, *kind, path_text, digest, content.size(), opening)) return r;

        // Rounds up: (130,000 + 59,999) / 60,000 gives 3 packs.
        const std::uint64_t packs = (content.size() + pack_size - 1) / pack_size;
        for (std::size_t i = 0; i < opening.size(); ++i) {
            // The steps before the digest count -1, the digest 0, the data packs 1 to n.
            const long long counter = i + 1 == opening.size() ? 0 : -1;
            if (int r = send_step(c, *kind, counter, packs, opening[i])) return r;
        }
        byte_buffer request;
        request.reserve(8 + pack_size);
        for (std::uint64_t k = 1; k <= packs && any_scale_left(c); ++k) {
            const std::uint64_t offset = (k - 1) * pack_size;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(pack_size, content.size() - offset));
            // A data request is 0x03, a last-pack flag that is 1 only on the final pack, the u32
            // offset, the u16 length, then the data. The third pack of 130,000 bytes has offset
            // 120,000 and length 10,000. assign clears the bytes of the previous pack.
            request.assign({std::byte{0x03}, std::byte{k == packs ? std::uint8_t{1} : std::uint8_t{0}}});
            put_u32(request, static_cast<std::uint32_t>(offset));
            put_u16(request, static_cast<std::uint32_t>(n));
            content.read(offset, n, request);
            if (int r = send_step(c, *kind, static_cast<long long>(k), packs, request)) return r;
        }

        Logger::i(std::string(kind->operation) + " getting command status");
        int update_type = 0;
        // Kind 2 with ScaleUpdateType 1 skips polling, and total_result is taken from the codes
        // the packs left.
        const bool no_polls = type == 2 && c.has(param::ScaleUpdateType) &&
                              c.get_int_quiet(param::ScaleUpdateType, update_type) == err::ok && update_type == 1;
        if (!no_polls && any_scale_left(c)) poll_status(c, *kind);
        return total_result(c);
    } catch (const std::exception& e) {
        Logger::e(std::string("send_file err: ") + e.what());
        return err::unexpected;
    }
}

namespace {

struct folder_walk {
    // Shared by every level of one walk, so the set and the limit hold across the recursion.
    std::set<fs::path> walked;  // canonical folders, so that a link back into the tree is not walked twice
    int depth_limit;
};

int walk_folder(command_context& c, const std::string& local, const std::string& on_scale, int depth, folder_walk& w) {
    // The given folder is depth 0. With a limit of 32, a folder 33 levels down ends the whole walk
    // with bad_value.
    if (depth > w.depth_limit) {
        Logger::e("send_all_files_from_folder: " + local + " lies more than " + std::to_string(w.depth_limit) +
                  " folders deep, not sent");
        return err::bad_value;
    }
    std::error_code ec;
    // When canonical fails, the folder is walked without being recorded.
    const fs::path canonical = fs::canonical(fs::u8path(local), ec);
    if (!ec && !w.walked.insert(canonical).second) {
        Logger::w("send_all_files_from_folder: " + local + " was walked already, skipped");
        return err::ok;
    }
    const std::vector<std::string> list = get_file_list(local);
    Logger::i("file_list size = " + std::to_string(list.size()));
    // A scale that failed once stays failed: a later file or subfolder that went well never hides it.
    int result = err::ok;
    for (const std::string& entry : list) {
        const fs::path p = fs::u8path(entry);
        int r = err::ok;
        // is_directory follows links, so a link to a folder is walked too. The set of canonical
        // folders is what stops a loop.
        if (fs::is_directory(p, ec)) {
            const std::string name = p.filename().u8string();
            // The scale-side folder grows by one name per level: "" with "sub" gives "sub", and
            // "pics" with "sub" gives "pics/sub".
            r = walk_folder(c, entry, on_scale.empty() ? name : on_scale + "/" + name, depth + 1, w);
        } else if (!fs::is_regular_file(p, ec)) {
            // A pipe or a device would never end, or never start.
            Logger::w("send_all_files_from_folder: " + entry + " is not a regular file, skipped");
            continue;
        } else {
            Logger::i("file path = " + entry);
            // Both inputs are overwritten for each file, then send_file runs with the FileType
            // that send_all_files_from_folder set or was given.
            c.set_input_bytes(param::FolderOnScale, device_utils::parse_byte_array_from_string(on_scale));
            c.set_input_bytes(param::FilePath, device_utils::parse_byte_array_from_string(entry));
            r = c.run(cmd::send_file);
        }
        // Any code other than ok or broadcast_error stops the whole walk, and the files after it
        // are not sent.
        if (r != err::ok && r != err::broadcast_error) return r;
        if (r == err::broadcast_error) result = r;
    }
    return result;
}

}  // namespace

int send_all_files_from_folder(command_context& c) {
    c.log_start();
    // Without a FileType, each file goes as type 0, so it is sent under its own name through the
    // name step.
    if (!c.has(param::FileType)) c.set_input_int(param::FileType, 0);
    byte_buffer folder;
    if (int r = c.get_bytes(param::FolderPath, folder)) return r;
    std::string on_scale;
    byte_buffer b;
    if (c.has(param::FolderOnScale) && c.get_bytes(param::FolderOnScale, b) == err::ok) on_scale = text_of(b);
    // The depth limit comes from the per-device file_waits, which defaults to 32.
    folder_walk w{{}, c.area_state<file_waits>().folder_depth};
    const int result = walk_folder(c, text_of(folder), on_scale, 0, w);
    if (result != err::ok) return result;
    // After a walk that returned ok, a scale whose result is still not ok decides the command's
    // result.
    const std::map<std::string, int> results = c.results();
    for (const auto& [ip, code] : results)
        if (code != err::ok) return results.size() > 1 ? err::broadcast_error : code;
    return result;
}

}  // namespace services
