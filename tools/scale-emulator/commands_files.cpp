// Files, folders and backups: the file exchange in both directions, status and digest polls, the
// folder listing in pages, folders, backups and the JSON items file made on request.
#include <algorithm>
#include <cstring>
#include <string>

#include "commands.h"
#include "wire.h"

namespace emu {

// ---- MD5 (RFC 1321) ----

namespace {

constexpr std::uint32_t md5_k[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Rotation amounts, four per group of sixteen steps.
constexpr int md5_r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                           14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                           4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Every amount in md5_r lies between 4 and 23, so neither shift here ever reaches 32 bits.
std::uint32_t rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

md5::md5() : h_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, buf_{} {}

// Hashes one 64-byte block into h_, reading its sixteen words little-endian.
void md5::block(const std::uint8_t* p) {
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = p[i * 4] | (p[i * 4 + 1] << 8) | (p[i * 4 + 2] << 16) | (static_cast<std::uint32_t>(p[i * 4 + 3]) << 24);
    std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        // Four rounds of sixteen steps; each round has its own mixing function and its own order
        // for taking the message words.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The registers rotate by one place each step, and only b takes the new mixed value.
        const std::uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + md5_k[i] + m[g], md5_r[i]);
        a = t;
    }
    // The block's result is added into the chaining values, not put in their place.
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
}

void md5::add(const std::uint8_t* p, std::size_t n) {
    // The bytes already in buf_ come from the total length modulo 64. length_ is raised before the
    // loop, so add adds each byte to it once.
    std::size_t used = static_cast<std::size_t>(length_ % 64);
    length_ += n;
    while (n > 0) {
        // Fills the buffer up to 64 bytes and hashes it whenever it is full. With 60 bytes
        // buffered and 10 added, 4 complete a block and 6 stay in the buffer.
        const std::size_t take = std::min(n, 64 - used);
        std::memcpy(buf_ + used, p, take);
        used += take;
        p += take;
        n -= take;
        if (used == 64) {
            block(buf_);
            used = 0;
        }
    }
}

digest16 md5::finish() {
    // The bit count is taken before padding, because each padding add also raises length_.
    const std::uint64_t bits = length_ * 8;
    const std::uint8_t one = 0x80, zero = 0;
    add(&one, 1);
    while (length_ % 64 != 56) add(&zero, 1);
    std::uint8_t len[8];
    // The length in bits is appended little-endian.
    for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    add(len, 8);
    digest16 out{};
    // Each chaining word gives four digest bytes, lowest byte first. finish pads the running
    // state, so a second call or a later add gives a different digest.
    for (int i = 0; i < 16; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h_[i / 4] >> (8 * (i % 4)));
    return out;
}

digest16 md5_of(const bytes& b) {
    md5 m;
    m.add(b);
    return m.finish();
}

// The digest is taken before the bytes are moved into content.
emu_file emu_file::of(bytes b) {
    emu_file f;
    f.digest = md5_of(b);
    f.content = std::move(b);
    return f;
}

// Made-up files keep no content: the digest streams read() in 64 KiB pieces, so the whole file is
// never held in memory. A size of 0 skips the loop and gives the digest of empty input.
emu_file emu_file::generated(std::uint64_t size) {
    emu_file f;
    f.made_up = true;
    f.made_up_size = size;
    md5 m;
    bytes piece;
    for (std::uint64_t at = 0; at < size; at += 65536) {
        piece.clear();
        f.read(at, static_cast<std::size_t>(std::min<std::uint64_t>(65536, size - at)), piece);
        m.add(piece);
    }
    f.digest = m.finish();
    return f;
}

void emu_file::read(std::uint64_t offset, std::size_t n, bytes& out) const {
    if (!made_up) {
        // For stored content the caller must keep offset + n within content.size(); nothing is
        // checked here.
        out.insert(out.end(), content.begin() + static_cast<std::ptrdiff_t>(offset),
                   content.begin() + static_cast<std::ptrdiff_t>(offset + n));
        return;
    }
    // Made-up content repeats the fixed block over and over. Reading 3 bytes at offset 65520 takes
    // its last byte and then bytes 0 and 1.
    const bytes& block = made_up_block();
    while (n > 0) {
        const std::size_t at = static_cast<std::size_t>(offset % block.size());
        const std::size_t take = std::min(n, block.size() - at);
        out.insert(out.end(), block.begin() + static_cast<std::ptrdiff_t>(at), block.begin() + static_cast<std::ptrdiff_t>(at + take));
        offset += take;
        n -= take;
    }
}

// Built once on first use. Byte i is (i * 131 + i / 256) & 0xFF, so byte 2 is 262 & 0xFF = 6.
const bytes& emu_file::made_up_block() {
    static const bytes block = [] {
        bytes b(65521);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 131 + (i >> 8)) & 0xFF);
        return b;
    }();
    return block;
}

namespace {

// Status code for a preparation or listing that is still busy; it goes out as the answer's status,
// not in its payload.
constexpr std::uint8_t in_progress = 172;

std::string text(const bytes& b) { return std::string(b.begin(), b.end()); }
bytes bytes_of(const std::string& s) { return bytes(s.begin(), s.end()); }

// A 64-bit value arrives as its low 32 bits, then its high 32 bits.
std::uint64_t u64(wire::reader& in) {
    const std::uint64_t low = in.u32();
    return low | (static_cast<std::uint64_t>(in.u32()) << 32);
}

// Records every proper ancestor folder of path. The search starts at index 1, so a leading slash
// adds no empty folder: "/a/b/c.txt" adds "/a" and "/a/b" but not the path itself.
void add_parents(files_state& f, const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        f.folders.insert(path.substr(0, at));
}

// ---- the sending side: the scale takes a file ----

answer take_pack(files_state& f, std::uint16_t code, upload& u, wire::reader& in) {
    // A pack is a last flag (1 means last), a u32 offset and counted data.
    const bool last = in.u8() == 1;
    const std::uint32_t offset = in.u32();
    const bytes data = in.counted();
    // Packs count only after a digest has started the transfer and while it is still open; these
    // refusals leave the upload as it was.
    if (!in.at_end() || !u.started || u.state != upload::open) return {status::invalid_value, {}};
    // A pack must start exactly where the previous one ended and must not pass the declared size.
    // Otherwise the upload is marked failed, and later status polls report why.
    if (offset != u.received || u.received + data.size() > u.file.size) {
        u.state = upload::failed;
        u.failure = "pack at offset " + std::to_string(offset) + " does not fit";
        return {status::invalid_value, {}};
    }
    // The digest runs over the packs as they arrive, so the final check needs no stored content.
    u.running.add(data);
    u.received += data.size();
    if (f.keep_content) u.file.content.insert(u.file.content.end(), data.begin(), data.end());
    if (!last) return {};
    // On the last pack, the size and then the digest decide. Success keeps the file in taken[code]
    // and, when it was named, also stores it under that path with its parent folders.
    if (u.received != u.file.size) {
        u.state = upload::failed;
        u.failure = "size mismatch";
    } else if (u.running.finish() != u.file.digest) {
        u.state = upload::failed;
        u.failure = "digest mismatch";
    } else {
        u.state = upload::done;
        f.taken[code] = u.file;
        if (!u.file.name.empty()) {
            const std::string path = text(u.file.name);
            // Without keep_content the stored entry is empty and carries only the declared digest.
            emu_file stored = f.keep_content ? emu_file::of(u.file.content) : emu_file{};
            stored.digest = u.file.digest;
            f.files[path] = std::move(stored);
            add_parents(f, path);
        }
    }
    return {};
}

// Order of answers: an unknown-command override, a busy forever switch (1), then queued scripted
// bytes, and only then the real outcome: 0 when done, otherwise 2 and a counted reason. A set
// poll_failure reports failure even after a good transfer.
answer status_poll(files_state& f, upload& u) {
    if (f.poll_unknown) return {status::unknown_command, {}};
    if (f.poll_forever) return {status::ok, {1}};
    if (!f.poll_answers.empty()) {
        const std::uint8_t a = f.poll_answers.front();
        f.poll_answers.pop_front();
        return {status::ok, {a}};
    }
    if (u.state == upload::done && f.poll_failure.empty()) return {status::ok, {0}};
    bytes reply{2};
    const std::string why = !f.poll_failure.empty() ? f.poll_failure : u.state == upload::failed ? u.failure : "transfer incomplete";
    wire::put_counted(reply, bytes_of(why));
    return {status::ok, reply};
}

// The first data byte picks the step. Each request code has its own upload slot, so transfers of
// different kinds run independently.
answer upload_step(scale_state& s, std::uint16_t code, const bytes& data) {
    files_state& f = s.files;
    upload& u = f.uploads[code];
    wire::reader in(data);
    switch (in.u8()) {
    // A name clears the slot and waits there for the digest that starts the transfer.
    case 0x01: {
        upload fresh;
        fresh.file.name = in.counted();
        if (!in.at_end()) return {status::invalid_value, {}};
        u = std::move(fresh);
        return {};
    }
    case 0x05: {
        // The flags byte is kept and the two bytes after it are read but ignored.
        const std::uint8_t flags = in.u8();
        in.u8();
        in.u8();
        if (!in.at_end()) return {status::invalid_value, {}};
        u = upload{};
        u.file.flags = flags;
        return {};
    }
    case 0x08: {
        const std::uint32_t item = in.u32();
        if (!in.at_end()) return {status::invalid_value, {}};
        u = upload{};
        u.file.item_code = item;
        return {};
    }
    case 0x02: {
        // A name, flags or item code belongs to the transfer that its digest starts; a digest that
        // follows a finished transfer starts a fresh one.
        taken_file file = u.started ? taken_file{} : u.file;
        // After the 16 digest bytes comes a tag list: tag 0x04 carries an 8-byte size, and any
        // other tag one value byte. A repeated tag keeps its last value.
        const bytes digest = in.take(16);
        std::map<std::uint8_t, std::uint8_t> tags;
        bool sized = false;
        while (in.ok() && !in.at_end()) {
            const std::uint8_t tag = in.u8();
            if (tag == 0x04) {
                file.size = u64(in);
                sized = true;
            } else {
                tags[tag] = in.u8();
            }
        }
        // The request is refused if the data ran short or no size tag came.
        if (!in.ok() || !sized) return {status::invalid_value, {}};
        std::copy(digest.begin(), digest.end(), file.digest.begin());
        file.tags = tags;
        u = upload{};
        u.file = std::move(file);
        u.started = true;
        return {};
    }
    case 0x03:
        return take_pack(f, code, u, in);
    // A status poll carries nothing after its step byte.
    case 0x09:
        if (!in.at_end()) return {status::invalid_value, {}};
        return status_poll(f, u);
    default:
        return {status::invalid_value, {}};
    }
}

// ---- the receiving side: the scale hands a file out ----

// What a kind hands out: the file a test put there, or what the scale prepared on request.
bool choose_file(scale_state& s, std::uint16_t code, download& d) {
    // The choice is cached in d.chosen, so the digest, restart and pack steps all use the same
    // file. A file put in outgoing for this code comes first; after that, files prepared on
    // request are used.
    files_state& f = s.files;
    if (d.chosen) return true;
    auto it = f.outgoing.find(code);
    if (it != f.outgoing.end()) {
        d.file = it->second;
    } else if (code == 0xFF12 && s.product_db.items_builds > 0) {
        // With three PLU numbers this gives {"products":[],"plu":3}.
        d.file = emu_file::of(bytes_of("{\"products\":[],\"plu\":" + std::to_string(s.plu_numbers()) + "}"));
    } else if (code == 0xFF31 && s.camera.json_statistic_requests > 0) {
        // The stored request text is put in as it is, without quoting.
        d.file = emu_file::of(bytes_of("{\"request\":" + s.camera.statistic_request + "}"));
    } else if (code == 0xFF34 && s.camera.archive_statistic_requests > 0) {
        d.file = emu_file::of(bytes_of("archive " + std::to_string(s.camera.archive_statistic_requests)));
    } else {
        return false;
    }
    d.chosen = true;
    return true;
}

bytes digest_of(const files_state& f, const download& d) {
    bytes out(d.file.digest.begin(), d.file.digest.end());
    // When wrong_digest is set, every bit of the first byte is flipped.
    if (f.wrong_digest) out[0] ^= 0xFF;
    return out;
}

answer hand_pack(files_state& f, download& d) {
    // Sends up to pack_size bytes starting at sent. Size 2500 with packs of 1024 gives 1024, 1024
    // and then 452, marked last. An empty file sends one empty last pack.
    const std::uint64_t left = d.file.size() - d.sent;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(f.pack_size, left));
    const bool last = n == left;
    // Reply layout: last flag, u32 offset, u16 count, then the data.
    bytes reply{static_cast<std::uint8_t>(last ? 1 : 0)};
    // The pack whose index equals wrong_offset_pack reports an offset one higher than the real
    // one.
    wire::put_u32(reply, static_cast<std::uint32_t>(d.sent + (d.pack == f.wrong_offset_pack ? 1 : 0)));
    wire::put_u16(reply, static_cast<std::uint16_t>(n));
    d.file.read(d.sent, n, reply);
    // The pack whose index equals short_pack loses up to 10 of its data bytes, or one header byte
    // when it carries no data.
    if (d.pack == f.short_pack) reply.resize(reply.size() - (n > 0 ? std::min<std::size_t>(n, 10) : 1));
    d.sent += n;
    ++d.pack;
    // After the last pack the slot is cleared, so the next transfer chooses its file again.
    if (last) d = download{};
    return {status::ok, reply};
}

answer download_step(scale_state& s, std::uint16_t code, const bytes& data) {
    files_state& f = s.files;
    download& d = f.downloads[code];
    wire::reader in(data);
    switch (in.u8()) {
    // Picks a stored file by its path; a path that is not stored is refused.
    case 0x01: {
        const std::string path = text(in.counted());
        if (!in.at_end()) return {status::invalid_value, {}};
        auto it = f.files.find(path);
        if (it == f.files.end()) return {status::invalid_value, {}};
        d = download{};
        d.file = it->second;
        d.chosen = true;
        return {};
    }
    case 0x02:
        if (!choose_file(s, code, d)) return {status::invalid_value, {}};
        return {status::ok, digest_of(f, d)};
    case 0x06:
        // Restarts sending from the first pack and arms the countdown of not-ready digest answers.
        if (!choose_file(s, code, d)) return {status::invalid_value, {}};
        d.sent = 0;
        d.pack = 0;
        d.not_ready = f.digest_not_ready;
        return {};
    case 0x07: {
        if (!d.chosen) return {status::invalid_value, {}};
        // Answers 1 while the countdown lasts or digest_never_ready is set, then 0 followed by the
        // 16 digest bytes.
        if (f.digest_never_ready || d.not_ready > 0) {
            --d.not_ready;
            return {status::ok, {1}};
        }
        bytes reply{0};
        const bytes digest = digest_of(f, d);
        reply.insert(reply.end(), digest.begin(), digest.end());
        return {status::ok, reply};
    }
    case 0x03:
        // Packs need a chosen file and no data after the step byte.
        if (!in.at_end() || !d.chosen) return {status::invalid_value, {}};
        return hand_pack(f, d);
    default:
        return {status::invalid_value, {}};
    }
}

// The template fixes the request code, so each table row reaches its own slot in uploads or
// downloads.
template <std::uint16_t Code>
answer send_side(scale_state& s, const bytes& data) {
    return upload_step(s, Code, data);
}

template <std::uint16_t Code>
answer fetch_side(scale_state& s, const bytes& data) {
    return download_step(s, Code, data);
}

// The configuration file travels with a count byte before the password: the check is made here.
template <std::uint16_t Code, answer (*Step)(scale_state&, std::uint16_t, const bytes&)>
answer counted_password(scale_state& s, const bytes& data) {
    // Layout: a count byte, four password bytes, then the step data. The count must equal the
    // password length and the four bytes must match it. Only the bytes after these five reach the
    // step.
    if (data.size() < 5) return {status::invalid_value, {}};
    const std::string given(data.begin() + 1, data.begin() + 5);
    if (data[0] != s.password.size() || given != s.password) return {status::invalid_password, {}};
    return Step(s, Code, bytes(data.begin() + 5, data.end()));
}

// ---- preparation of a backup (the JSON items file and the statistics are prepared elsewhere) ----

answer create_backup(scale_state& s, const bytes& data) {
    wire::reader in(data);
    // A flags byte and two ignored bytes, nothing more.
    const std::uint8_t flags = in.u8();
    in.u8();
    in.u8();
    if (!in.at_end()) return {status::invalid_value, {}};
    files_state& f = s.files;
    ++f.backups_made;
    f.last_backup_flags = flags;
    // Arms the countdown that backup_status works through.
    f.backup_busy_left = f.backup_busy;
    // The backup is a text listing of every stored file and its size, such as "backup 1 of scale
    // X" followed by one "path size" line per file.
    std::string listing = "backup " + std::to_string(f.backups_made) + " of scale " + s.serial + "\n";
    for (const auto& [path, file] : f.files) listing += path + " " + std::to_string(file.size()) + "\n";
    // Put under 0xBE, so get_scale_backup_file hands out this listing.
    f.outgoing[0xBE] = emu_file::of(bytes_of(listing));
    return {};
}

answer backup_status(scale_state& s, const bytes&) {
    files_state& f = s.files;
    if (f.preparation_forever) return {in_progress, {}};
    if (f.backup_busy_left > 0) {
        --f.backup_busy_left;
        return {in_progress, {}};
    }
    return {};
}

// ---- folders ----

answer list_folder(scale_state& s, const bytes& data) {
    files_state& f = s.files;
    wire::reader in(data);
    std::string folder = text(in.counted());
    if (!in.at_end()) return {status::invalid_value, {}};
    // An empty folder name lists the scale's own folder.
    if (folder.empty()) folder = text(f.own_folder);
    // -1 marks the start of a new listing: each listing first answers in_progress for listing_busy
    // calls.
    if (f.listing_busy_left < 0) f.listing_busy_left = f.listing_busy;
    if (f.listing_busy_left > 0) {
        --f.listing_busy_left;
        return {in_progress, {}};
    }
    // Queued scripted pages go out before any generated listing.
    if (!f.listing_pages.empty()) {
        bytes page = std::move(f.listing_pages.front());
        f.listing_pages.pop_front();
        return {status::ok, page};
    }
    std::vector<std::pair<std::uint8_t, std::string>> entries;
    // Only direct children match: with prefix "/a/", "/a/b.txt" is listed and "/a/c/d" is not.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    auto child = [&](const std::string& path) {
        return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
               path.find('/', prefix.size()) == std::string::npos;
    };
    for (const auto& [path, file] : f.files)
        if (child(path)) entries.push_back({0, path.substr(prefix.size())});
    for (const auto& path : f.folders)
        if (child(path)) entries.push_back({1, path.substr(prefix.size())});

    // The cursor for each folder survives between calls, so repeated requests walk through the
    // pages. Five entries with a page of 2 give 2, 2 and 1.
    std::size_t& cursor = f.listing_cursor[folder];
    const std::size_t from = std::min(cursor, entries.size());
    const std::size_t n = std::min(f.listing_page, entries.size() - from);
    bytes reply;
    // The total includes listing_extra_total. Each entry is a type byte, one length byte and the
    // name.
    wire::put_u16(reply, static_cast<std::uint16_t>(entries.size() + static_cast<std::size_t>(f.listing_extra_total)));
    wire::put_u16(reply, static_cast<std::uint16_t>(n));
    for (std::size_t i = from; i < from + n; ++i) {
        reply.push_back(entries[i].first);
        reply.push_back(static_cast<std::uint8_t>(entries[i].second.size()));
        reply.insert(reply.end(), entries[i].second.begin(), entries[i].second.end());
    }
    cursor = from + n;
    // The next listing starts again from the top, unless more was announced than exists.
    if (cursor >= entries.size() && (f.listing_extra_total == 0 || n == 0)) {
        cursor = 0;
        f.listing_busy_left = -1;
    }
    return {status::ok, reply};
}

answer delete_path(scale_state& s, const bytes& data) {
    wire::reader in(data);
    const std::string path = text(in.counted());
    if (!in.at_end() || path.empty()) return {status::invalid_value, {}};
    files_state& f = s.files;
    const std::string under = path + "/";
    // The exact path is removed from both files and folders, then everything under path + "/". So
    // "/a" removes "/a/x" but not "/ab".
    std::size_t removed = f.files.erase(path) + f.folders.erase(path);
    for (auto it = f.files.begin(); it != f.files.end();)
        it = it->first.compare(0, under.size(), under) == 0 ? (++removed, f.files.erase(it)) : std::next(it);
    for (auto it = f.folders.begin(); it != f.folders.end();)
        it = it->compare(0, under.size(), under) == 0 ? (++removed, f.folders.erase(it)) : std::next(it);
    // The answer is ok only if at least one entry was removed.
    return {removed ? status::ok : status::invalid_value, {}};
}

answer create_folder(scale_state& s, const bytes& data) {
    wire::reader in(data);
    const std::string path = text(in.counted());
    if (!in.at_end() || path.empty()) return {status::invalid_value, {}};
    s.files.folders.insert(path);
    // The new folder's ancestors are recorded too.
    add_parents(s.files, path);
    return {};
}

answer own_folder(scale_state& s, const bytes&) {
    // Reply: one length byte, then the folder name.
    bytes reply{static_cast<std::uint8_t>(s.files.own_folder.size())};
    reply.insert(reply.end(), s.files.own_folder.begin(), s.files.own_folder.end());
    return {status::ok, reply};
}

}  // namespace

const std::vector<command>& files_commands() {
    // The config rows have no password flag because counted_password checks the password itself.
    static const std::vector<command> rows = {
        // Sending side, one request code per kind of file.
        {0xA9, "send_any_file", true, send_side<0xA9>},
        {0x1B, "send_config_file", false, counted_password<0x1B, upload_step>},
        {0xA8, "send_update_file", true, send_side<0xA8>},
        {0x1F, "send_products_file", true, send_side<0x1F>},
        {0x23, "send_vistrel_backup_file", true, send_side<0x23>},
        {0x27, "send_categories_file", true, send_side<0x27>},
        {0xBF, "send_scale_backup_file", true, send_side<0xBF>},
        {0xFF0C, "send_messages_file", true, send_side<0xFF0C>},
        {0xFF10, "send_marking_codes_file", true, send_side<0xFF10>},
        {0xFF13, "send_json_items_file", true, send_side<0xFF13>},
        {0xFF26, "send_products_csv_file", true, send_side<0xFF26>},
        {0xFF56, "label_image", true, send_side<0xFF56>},
        // Receiving side.
        {0xAA, "get_any_file", true, fetch_side<0xAA>},
        {0x1C, "get_config_file", false, counted_password<0x1C, download_step>},
        {0xAF, "get_service_log", true, fetch_side<0xAF>},
        {0x1E, "get_products_file", true, fetch_side<0x1E>},
        {0x20, "get_vistrel_backup_file", true, fetch_side<0x20>},
        {0x26, "get_categories_file", true, fetch_side<0x26>},
        {0xBE, "get_scale_backup_file", true, fetch_side<0xBE>},
        {0xFF0B, "get_messages_file", true, fetch_side<0xFF0B>},
        {0xFF12, "get_json_items_file", true, fetch_side<0xFF12>},
        {0xFF31, "get_json_prediction_statistic", true, fetch_side<0xFF31>},
        {0xFF34, "get_archive_prediction_statistic", true, fetch_side<0xFF34>},
        // Preparations.
        {0xBC, "create_backup", true, create_backup},
        {0xBD, "get_backup_status", true, backup_status},
        // Folders.
        {0x1D, "get_contents_list_from_folder", true, list_folder},
        {0xFF07, "get_tovalen_folder_path", true, own_folder},
        {0xFF35, "delete_file_or_folder", true, delete_path},
        {0xFF36, "create_folder", true, create_folder},
    };
    return rows;
}

}  // namespace emu
