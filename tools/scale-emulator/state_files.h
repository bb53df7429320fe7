// What a scale remembers of: files, folders and backups.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

using digest16 = std::array<std::uint8_t, 16>;

// MD5 (RFC 1321), written here so that the scale checks digests with code of its own.
class md5 {
public:
    md5();
    void add(const std::uint8_t* p, std::size_t n);
    void add(const bytes& b) { add(b.data(), b.size()); }
    digest16 finish();

private:
    void block(const std::uint8_t* p);
    std::uint32_t h_[4];
    std::uint8_t buf_[64];
    std::uint64_t length_ = 0;
};
digest16 md5_of(const bytes& b);

// A file on the scale: its bytes, or a made-up content of `size` bytes produced pack by pack
// (made_up_block() over and over), so that benchmarks can fetch large files without holding them.
struct emu_file {
    bytes content;
    bool made_up = false;
    std::uint64_t made_up_size = 0;
    digest16 digest{};

    static emu_file of(bytes b);
    static emu_file generated(std::uint64_t size);
    // A block of a prime length repeated: a large made-up file is copied out, not computed byte by byte.
    static const bytes& made_up_block();
    std::uint64_t size() const { return made_up ? made_up_size : content.size(); }
    void read(std::uint64_t offset, std::size_t n, bytes& out) const;
};

// A file the scale took from the sending side, with what came with it.
struct taken_file {
    bytes name;                               // the name step (kind 0), else empty
    bytes content;                            // empty when the scale keeps no content
    std::uint64_t size = 0;
    digest16 digest{};
    std::map<std::uint8_t, std::uint8_t> tags;  // digest-step tags (01, 02, 03, 06) and their values
    int flags = -1;                           // backup-flags byte, -1 when not sent
    long long item_code = -1;                 // item-code step, -1 when not sent
};

// One transfer to the scale under one request code.
struct upload {
    taken_file file;
    bool started = false;  // the digest step came
    md5 running;
    std::uint64_t received = 0;
    enum { open, done, failed } state = open;
    std::string failure;
};

// One transfer from the scale under one request code.
struct download {
    emu_file file;
    bool chosen = false;
    std::uint64_t sent = 0;
    int pack = 0;
    int not_ready = 0;  // digest polls still to answer "not ready"
};

struct files_state {
    // ---- behaviour a test may script ----
    bool keep_content = true;             // false: only size and digest of taken files (benchmarks)
    std::deque<std::uint8_t> poll_answers;  // status-poll answers before the real one (1: working)
    bool poll_unknown = false;            // the status poll is answered 120
    bool poll_forever = false;            // the status poll always answers "working"
    std::string poll_failure;             // not empty: the transfer ends "failed" with this text
    int digest_not_ready = 0;             // digest polls answered "not ready" first
    bool digest_never_ready = false;
    bool wrong_digest = false;            // hand out a digest that does not match
    int short_pack = -1;                  // this pack (from 0) announces more bytes than it carries
    int wrong_offset_pack = -1;           // this pack (from 0) names the wrong offset
    std::size_t pack_size = 60000;
    int backup_busy = 1;                  // backup status answers 172 this often after a create
    bool preparation_forever = false;     // the backup stays "in progress" for good
    std::size_t listing_page = 16;
    int listing_busy = 0;                 // listings answered 172 this often first
    int listing_extra_total = 0;          // announce more entries than exist
    std::deque<bytes> listing_pages;      // pages given as they are, before the real listing
    bytes own_folder{'/', 'd', 'a', 't', 'a'};

    // ---- contents ----
    std::map<std::string, emu_file> files;      // by path: what kind 0 takes and hands out
    std::set<std::string> folders;
    std::map<std::uint16_t, taken_file> taken;  // by request code: the last file taken
    std::map<std::uint16_t, emu_file> outgoing; // by request code: what the other kinds hand out
    int backups_made = 0;
    int last_backup_flags = -1;

    // ---- transfers and waits in progress ----
    std::map<std::uint16_t, upload> uploads;
    std::map<std::uint16_t, download> downloads;
    int backup_busy_left = 0;
    int listing_busy_left = -1;  // -1: not started
    std::map<std::string, std::size_t> listing_cursor;
};

}  // namespace emu
