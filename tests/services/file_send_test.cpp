// Sending files: the steps of the exchange as the scale receives them, the packs, the status polls
// and their results, group mode where a scale drops out, and sending a folder tree.

#include <sys/stat.h>

#include "services/files_fixture.h"

using namespace files_fixture;
using services_fixture::contains;

namespace {

// Copies the fixed-size digest from emu::md5_of into emu::bytes, so it can be spliced with cat
// into an expected request next to the tag and size bytes.
emu::bytes digest_of(const emu::bytes& content) {
    const emu::digest16 d = emu::md5_of(content);
    return emu::bytes(d.begin(), d.end());
}

// Widens each byte into a std::byte buffer, the form set_bytes takes for the content parameter.
byte_buffer buffer(const emu::bytes& b) {
    byte_buffer out;
    for (auto v : b) out.push_back(std::byte{v});
    return out;
}

}  // namespace

// Test fixture whose helpers set the file parameters, run the send command and read back what each
// emulated scale recorded.
class FileSendTest : public files_fixture::test {
protected:
    // Sends `content` as the internal content parameter with the given kind.
    int send(int kind, const emu::bytes& content) {
        set_int(param::FileType, kind);
        set_bytes(param::FileContent, buffer(content));
        // Returns the command's own result code, which the tests compare with 0 or with a specific
        // refusal code.
        return run(cmd::send_file);
    }
    // Looks up what scale i recorded under the file code; a scale that never took such a file
    // yields a default taken_file, so a missing transfer shows up as empty content rather than an
    // exception from at().
    emu::taken_file taken(std::size_t i, std::uint16_t code) {
        return files(i, [&](emu::files_state& f) { return f.taken.count(code) ? f.taken.at(code) : emu::taken_file{}; });
    }
};

TEST_F(FileSendTest, PacksOfSixtyThousandBytes) {
    start_scales(1);
    // Sizes straddle the pack boundary: 1 and 60000 fit one pack, 60001 needs two, 180005 needs
    // four.
    for (std::size_t size : {std::size_t{1}, std::size_t{60000}, std::size_t{60001}, std::size_t{180005}}) {
        SCOPED_TRACE(size);
        // Clears earlier frames so data_of sees only the requests of this size.
        emulator->at(0).clear_frames();
        const emu::bytes content = pattern(size, static_cast<unsigned>(size));
        ASSERT_EQ(send(4, content), 0);

        const auto requests = data_of(0, {0x1F});
        // Ceiling division into 60000-byte packs: for 180005, (180005 + 59999) / 60000 = 240004 /
        // 60000 = 4.
        const std::size_t packs = (size + 59999) / 60000;
        // One opening request with digest and size, then one request per pack, then exactly one
        // status poll.
        ASSERT_EQ(requests.size(), 1 + packs + 1);
        // Opening request: 0x02 and the digest, then the 0x04 tag with the total size as eight
        // little-endian bytes.
        EXPECT_EQ(requests[0], cat({{0x02}, digest_of(content), {0x04}, le(size, 8)}));
        for (std::size_t k = 0; k < packs; ++k) {
            // The last pack holds the remainder: for 180005, pack k = 3 starts at offset 180000
            // and carries n = 5 bytes.
            const std::size_t offset = k * 60000, n = std::min<std::size_t>(60000, size - offset);
            // Each pack is 0x03, a flag that is 1 only on the final pack, a 4-byte offset, a
            // 2-byte length (60000 fits below 65536) and then that slice of the content.
            const emu::bytes expected = cat({{0x03, static_cast<std::uint8_t>(k + 1 == packs ? 1 : 0)}, le(offset, 4), le(n, 2),
                                             emu::bytes(content.begin() + static_cast<std::ptrdiff_t>(offset),
                                                        content.begin() + static_cast<std::ptrdiff_t>(offset + n))});
            EXPECT_EQ(requests[1 + k], expected) << "pack " << k + 1;
        }
        // The closing request is the single byte 0x09, the status poll.
        EXPECT_EQ(requests.back(), emu::bytes{0x09});
        // The scale's reassembled content must equal the original, so packs were taken in order
        // and none was lost.
        EXPECT_EQ(taken(0, 0x1F).content, content);
    }
}

TEST_F(FileSendTest, NameOnTheScale) {
    start_scales(1);
    const fs::path local = dir / "a.txt";
    write_file(local, ascii("hello"));
    struct row {
        const char* folder;  // nullptr: absent
        bool from_file;
        const char* name;
    };
    // Backslashes become slashes, an absent or empty folder leaves the bare file name, a trailing
    // slash is not doubled, and content given without a file yields only the folder with a slash.
    const row rows[] = {
        {"dir\\sub", true, "dir/sub/a.txt"}, {nullptr, true, "a.txt"},  {"", true, "a.txt"},
        {"dir/", true, "dir/a.txt"},         {"dir", false, "dir/"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        emulator->at(0).clear_frames();
        set_int(param::FileType, 0);
        if (r.folder) set_bytes(param::FolderOnScale, fixture::bytes_of(r.folder));
        if (r.from_file)
            set_path(param::FilePath, local);
        else
            set_bytes(param::FileContent, fixture::bytes_of("hello"));
        ASSERT_EQ(run(cmd::send_file), 0);
        // The first 0xA9 request is 0x01, a 2-byte little-endian name length and the name:
        // "dir/sub/a.txt" gives length 13.
        const auto requests = data_of(0, {0xA9});
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0], cat({{0x01}, le(std::string(r.name).size(), 2), ascii(r.name)}));
        // The emulated scale stores the content under exactly that name, so the name request and
        // the data belong to one transfer.
        EXPECT_EQ(files(0, [&](emu::files_state& f) { return f.files.count(r.name) ? f.files.at(r.name).content : emu::bytes{}; }),
                  ascii("hello"));
    }
}

TEST_F(FileSendTest, OpeningStepsAndDigestTags) {
    start_scales(1);
    const emu::bytes abc = ascii("abc");
    struct row {
        const char* name;
        int kind;
        std::function<void()> inputs;
        std::uint16_t code;
        std::vector<emu::bytes> opening;  // the requests before the first pack
    };
    // The size tag for the three bytes of "abc", shared by every row.
    const emu::bytes size3 = cat({{0x04}, le(3, 8)});
    // Backup flags add a 0x05 request and an item code adds a 0x08 request with a 4-byte code
    // before the digest request. The other tags ride inside it: 0x01 carries ItemsAddingType (3),
    // 0x02 VistrelBackupType (1) and 0x03 ScaleUpdateType (2). The size follows, then 0x06 with
    // only the low byte of the picture number, so 0x102 is sent as 0x02.
    const row rows[] = {
        {"backup flags first", 7, [&] { set_bytes(param::BackupParams, fixture::bytes_of({1, 0, 1})); }, 0xBF,
         {{0x05, 0xA0, 0x00, 0x00}, cat({{0x02}, digest_of(abc), size3})}},
        {"backup without flags", 7, [] {}, 0xBF, {cat({{0x02}, digest_of(abc), size3})}},
        {"item code first", 9, [&] { set_int(param::ItemCode, 5); }, 0xFF10,
         {{0x08, 0x05, 0x00, 0x00, 0x00}, cat({{0x02}, digest_of(abc), size3})}},
        {"picture number", 14, [&] { set_int(param::PictureNumber, 2); }, 0xFF56,
         {cat({{0x02}, digest_of(abc), size3, {0x06, 0x02}})}},
        {"all tags in order", 2,
         [&] {
             set_int(param::PictureNumber, 0x102);
             set_int(param::ScaleUpdateType, 2);
             set_int(param::VistrelBackupType, 1);
             set_int(param::ItemsAddingType, 3);
         },
         0xA8, {cat({{0x02}, digest_of(abc), {0x01, 0x03, 0x02, 0x01, 0x03, 0x02}, size3, {0x06, 0x02}})}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        emulator->at(0).clear_frames();
        r.inputs();
        ASSERT_EQ(send(r.kind, abc), 0);
        // Codes above one byte go out as 0xFF followed by their low byte, e.g. 0xFF10 becomes
        // {0xFF, 0x10}.
        const emu::bytes op = r.code > 0xFF ? emu::bytes{0xFF, static_cast<std::uint8_t>(r.code & 0xFF)}
                                            : emu::bytes{static_cast<std::uint8_t>(r.code)};
        const auto requests = data_of(0, op);
        // With three bytes of content there is one pack and one poll after the opening requests.
        ASSERT_EQ(requests.size(), r.opening.size() + 2);
        for (std::size_t i = 0; i < r.opening.size(); ++i) EXPECT_EQ(requests[i], r.opening[i]);
    }
}

TEST_F(FileSendTest, ConfigFileCarriesThePasswordLength) {
    start_scales(1);
    ASSERT_EQ(send(1, ascii("{}")), 0);
    // Reads raw frames rather than data_of, so the header bytes and pw_1234 that precede the
    // digest request are compared as well.
    const auto frames = emulator->at(0).frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].frame, cat({{0x02, 0x20, 0x1B, 0x04}, pw_1234, {0x02}, digest_of(ascii("{}")), {0x04}, le(2, 8)}));
}

TEST_F(FileSendTest, RefusedBeforeAnyRequest) {
    start_scales(1);
    struct row {
        const char* name;
        std::function<void()> inputs;
        int code;
        const char* line;  // expected in the log, or nullptr
    };
    // Rows cover a missing or wrongly typed kind or tag, empty or unreadable content, kinds that
    // cannot be sent, an item code outside its range, and a name of 70000 bytes that cannot fit
    // the 2-byte length field of the name request.
    const row rows[] = {
        {"no kind", [&] { set_bytes(param::FileContent, fixture::bytes_of("x")); }, -7, nullptr},
        {"kind of another type", [&] { set_str(param::FileType, "4"); }, -8, nullptr},
        {"no content", [&] { set_int(param::FileType, 4); }, -104, nullptr},
        {"empty content", [&] { set_int(param::FileType, 4); set_bytes(param::FileContent, {}); }, 171, nullptr},
        {"missing file", [&] { set_int(param::FileType, 4); set_path(param::FilePath, dir / "none.csv"); }, 171,
         "get_bytes_array_from_file err: failed open file!"},
        {"a folder as file", [&] { set_int(param::FileType, 4); set_path(param::FilePath, dir); }, 171, nullptr},
        {"fetch-only kind", [&] { set_int(param::FileType, 3); set_bytes(param::FileContent, fixture::bytes_of("x")); }, -104,
         nullptr},
        {"unknown kind", [&] { set_int(param::FileType, 15); set_bytes(param::FileContent, fixture::bytes_of("x")); }, -104,
         nullptr},
        {"item code 0", [&] { set_int(param::FileType, 9); set_int(param::ItemCode, 0); set_bytes(param::FileContent, fixture::bytes_of("x")); },
         -104, "Invalid ItemCode parameter: 0"},
        {"item code too large",
         [&] { set_int(param::FileType, 9); set_int(param::ItemCode, 10000000); set_bytes(param::FileContent, fixture::bytes_of("x")); },
         -104, "Invalid ItemCode parameter: 10000000"},
        {"no item code", [&] { set_int(param::FileType, 9); set_bytes(param::FileContent, fixture::bytes_of("x")); }, -7, nullptr},
        {"tag of another type",
         [&] { set_int(param::FileType, 4); set_str(param::PictureNumber, "2"); set_bytes(param::FileContent, fixture::bytes_of("x")); },
         -8, nullptr},
        {"name too long",
         [&] { set_int(param::FileType, 0); set_bytes(param::FolderOnScale, byte_buffer(70000, std::byte{'d'}));
               set_bytes(param::FileContent, fixture::bytes_of("x")); },
         -104, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.inputs();
        // Marks the log after the inputs are set, so log_since_mark holds only this row's run.
        mark_log();
        EXPECT_EQ(run(cmd::send_file), r.code);
        if (r.line) {
            EXPECT_TRUE(contains(log_since_mark(), r.line));
        }
    }
    // Checked once after every row: no frame reached the scale, so each refusal came before any
    // request.
    EXPECT_TRUE(emulator->at(0).frames().empty());
}

TEST_F(FileSendTest, ContentBeyondFourGibibytesIsRefused) {
    start_scales(1);
    const fs::path big = dir / "big.bin";
    { std::ofstream(big, std::ios::binary).put('x'); }
    std::error_code ec;
    fs::resize_file(big, 0x100000000ull, ec);  // sparse: no disk space is used
    // Skips rather than fails where the filesystem cannot make such a file.
    if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
    set_int(param::FileType, 2);
    set_path(param::FilePath, big);
    mark_log();
    EXPECT_EQ(run(cmd::send_file), -104);
    EXPECT_TRUE(contains(log_since_mark(), "more than a transfer can describe"));
    // The size is refused before any frame is sent.
    EXPECT_TRUE(emulator->at(0).frames().empty());
}

TEST_F(FileSendTest, StatusPollOutcomes) {
    start_scales(1);
    // Caps the polls at six, so a scale that keeps working is given up on after the sixth try.
    waits().status_tries = 6;
    struct row {
        const char* name;
        std::function<void(emu::files_state&)> script;
        int code;
        std::size_t polls;
        const char* line;
    };
    // Answers 1 and 2 drive the outcome: a 1 is followed by another poll, and a 2 ends the polling
    // with -5. An unknown poll gives -6 after one try.
    const row rows[] = {
        {"done at once", [](emu::files_state&) {}, 0, 1, "Command status for IP = "},
        {"working, then done", [](emu::files_state& f) { f.poll_answers = {1}; }, 0, 2, "Try: 2/6"},
        {"failed with a text", [](emu::files_state& f) { f.poll_answers = {1, 2}; }, -5, 2, nullptr},
        {"working for good", [](emu::files_state& f) { f.poll_forever = true; }, -5, 6, "Try: 6/6"},
        {"poll not known", [](emu::files_state& f) { f.poll_unknown = true; }, -6, 1, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Resets the scale's file state before scripting, so answers left over from an earlier row
        // cannot change this row's poll count.
        files(0, [&](emu::files_state& f) {
            f = emu::files_state{};
            r.script(f);
            return 0;
        });
        emulator->at(0).clear_frames();
        mark_log();
        EXPECT_EQ(send(4, ascii("p;1")), r.code);
        std::size_t polls = 0;
        // Counts polls as the 0x09 requests among this send's 0x1F requests.
        for (const auto& d : data_of(0, {0x1F})) polls += d == emu::bytes{0x09};
        EXPECT_EQ(polls, r.polls);
        if (r.line) {
            EXPECT_TRUE(contains(log_since_mark(), r.line));
        }
        // The per-scale result list must hold the same code the command returned.
        EXPECT_EQ(results().at(ip(0)), r.code);
    }
}

TEST_F(FileSendTest, ScaleErrorTextIsLogged) {
    start_scales(1);
    files(0, [](emu::files_state& f) { f.poll_failure = "no room left"; return 0; });
    mark_log();
    EXPECT_EQ(send(4, ascii("abc")), -5);
    EXPECT_TRUE(contains(log_since_mark(), "Error message: no room left"));

    // Status 2 without a text: -5 and no error line.
    files(0, [](emu::files_state& f) { f.poll_failure.clear(); f.poll_answers = {2}; return 0; });
    mark_log();
    EXPECT_EQ(send(4, ascii("abc")), -5);
    EXPECT_FALSE(contains(log_since_mark(), "Error message: "));
}

TEST_F(FileSendTest, UpdateWithoutPolls) {
    start_scales(1);
    set_int(param::ScaleUpdateType, 1);
    // 70000 bytes need two packs, and with ScaleUpdateType 1 none of the 0xA8 requests is a 0x09
    // poll.
    ASSERT_EQ(send(2, pattern(70000)), 0);
    for (const auto& d : data_of(0, {0xA8})) EXPECT_NE(d, emu::bytes{0x09});
    EXPECT_EQ(taken(0, 0xA8).tags.at(0x03), 1);
}

TEST_F(FileSendTest, TransferRequestRefusedWithUnknownCommand) {
    start_scales(1);
    // The scale answers the first 0x1F request with status 120.
    emulator->at(0).set_fault({0x1F}, {emu::fault_kind::status, 120, 1});
    mark_log();
    // The scale's status is returned as is, and the log names pack 0 of 1, the opening request.
    EXPECT_EQ(send(4, ascii("abc")), 120);
    EXPECT_TRUE(contains(log_since_mark(), "send_products_file pack 0/1: 120"));
    // Nothing follows the refused opening request.
    EXPECT_EQ(data_of(0, {0x1F}).size(), 1u);
}

TEST_F(FileSendTest, NoScaleListed) {
    // No scales are started, so the send fails with -1 and the log still names pack 0 of 1.
    set_int(param::FileType, 4);
    set_bytes(param::FileContent, fixture::bytes_of("abc"));
    mark_log();
    EXPECT_EQ(run(cmd::send_file), -1);
    EXPECT_TRUE(contains(log_since_mark(), "send_products_file pack 0/1: -1"));
}

TEST_F(FileSendTest, GroupModeScalesDropOut) {
    start_scales(2);
    // The second scale refuses the digest: it is left out, the first takes the whole file.
    emulator->at(1).set_fault({0x1F}, {emu::fault_kind::status, 122, 1});
    // 130000 bytes make three packs, hence "pack 0/3" in the log lines.
    const emu::bytes content = pattern(130000);
    mark_log();
    // A group where one scale fails returns -111, while the result list keeps each scale's own
    // code.
    EXPECT_EQ(send(4, content), -111);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), 0}, {ip(1), 122}}));
    const std::string log = log_since_mark();
    EXPECT_TRUE(contains(log, "send_products_file pack 0/3 for ip = " + ip(0) + ": 0"));
    EXPECT_TRUE(contains(log, "send_products_file pack 0/3 for ip = " + ip(1) + ": 122"));
    EXPECT_EQ(taken(0, 0x1F).content, content);
    // The refusing scale got only the opening request and no pack.
    EXPECT_EQ(data_of(1, {0x1F}).size(), 1u);

    // A scale that does not know a transfer request keeps 120; one that does not know the poll is -6.
    emulator->at(1).set_fault({0x1F}, {emu::fault_kind::status, 120, 1});
    EXPECT_EQ(send(4, content), -111);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), 0}, {ip(1), 120}}));
    files(0, [](emu::files_state& f) { f.poll_unknown = true; return 0; });
    // Scale 1 succeeds here, so its fault covered a single send, while scale 0 now fails its poll
    // with -6.
    EXPECT_EQ(send(4, content), -111);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), -6}, {ip(1), 0}}));
}

TEST_F(FileSendTest, FolderTree) {
    start_scales(1);
    write_file(dir / "tree" / "a.txt", ascii("A"));
    write_file(dir / "tree" / "s" / "b.txt", ascii("B"));
    fs::create_directories(dir / "empty");
    struct row {
        const char* name;
        fs::path folder;
        const char* on_scale;  // nullptr: absent
        std::map<std::string, emu::bytes> expected;
    };
    // Files keep their path relative to the folder under the scale folder. An empty folder, or a
    // path that is a file, sends nothing and still returns 0.
    const row rows[] = {
        {"into x", dir / "tree", "x", {{"x/a.txt", ascii("A")}, {"x/s/b.txt", ascii("B")}}},
        {"into the scale's folder", dir / "tree", nullptr, {{"a.txt", ascii("A")}, {"s/b.txt", ascii("B")}}},
        {"empty folder", dir / "empty", "x", {}},
        {"not a folder", dir / "tree" / "a.txt", "x", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears the scale's stored files so each row compares only what it sent.
        files(0, [](emu::files_state& f) { f.files.clear(); return 0; });
        set_path(param::FolderPath, r.folder);
        if (r.on_scale) set_bytes(param::FolderOnScale, fixture::bytes_of(r.on_scale));
        EXPECT_EQ(run(cmd::send_all_files_from_folder), 0);
        std::map<std::string, emu::bytes> got = files(0, [](emu::files_state& f) {
            std::map<std::string, emu::bytes> out;
            for (const auto& [path, file] : f.files) out[path] = file.content;
            return out;
        });
        EXPECT_EQ(got, r.expected);
    }
    // A further run without setting any parameter returns -7, the code RefusedBeforeAnyRequest
    // expects for a missing kind.
    EXPECT_EQ(run(cmd::send_all_files_from_folder), -7);
}

TEST_F(FileSendTest, FolderWalkEndsOnLoopsDepthAndSpecialFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and links to folders are POSIX's";
#else
    start_scales(1);
    write_file(dir / "tree" / "a.txt", ascii("A"));
    write_file(dir / "tree" / "s" / "b.txt", ascii("B"));
    // The link makes s/back lead to the top folder again, so a walk that follows it would never
    // end.
    fs::create_directory_symlink(dir / "tree", dir / "tree" / "s" / "back");  // a loop to the top
    ASSERT_EQ(::mkfifo((dir / "tree" / "pipe").c_str(), 0600), 0);  // would never end
    set_path(param::FolderPath, dir / "tree");
    mark_log();
    EXPECT_EQ(run(cmd::send_all_files_from_folder), 0);
    // Only a.txt and b.txt are sent, with four 0xA9 requests each; the link and the pipe add none.
    EXPECT_EQ(data_of(0, {0xA9}).size(), 2u * 4);  // two files: name, digest, pack, poll each
    EXPECT_TRUE(contains(log_since_mark(), "was walked already, skipped"));
    EXPECT_TRUE(contains(log_since_mark(), "is not a regular file, skipped"));

    // c.txt sits three folders below deep, one more than the limit of 2, so the walk fails with
    // -104.
    waits().folder_depth = 2;
    write_file(dir / "deep" / "1" / "2" / "3" / "c.txt", ascii("C"));
    set_path(param::FolderPath, dir / "deep");
    mark_log();
    EXPECT_EQ(run(cmd::send_all_files_from_folder), -104);
    EXPECT_TRUE(contains(log_since_mark(), "folders deep, not sent"));
#endif
}

TEST_F(FileSendTest, FolderWalkStopsAtAFailedFile) {
    start_scales(1);
    write_file(dir / "tree" / "a.txt", ascii("A"));
    write_file(dir / "tree" / "b.txt", ascii("B"));
    // The first poll answers 2, so the first file fails with -5 and the walk stops there.
    files(0, [](emu::files_state& f) { f.poll_answers = {2}; return 0; });
    set_path(param::FolderPath, dir / "tree");
    EXPECT_EQ(run(cmd::send_all_files_from_folder), -5);
    // Four 0xA9 requests are the name, digest, pack and poll of one file.
    EXPECT_EQ(data_of(0, {0xA9}).size(), 4u);  // the first file only
}

namespace {

// The entries of a folder in the order a walk meets them.
std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    // directory_iterator gives no fixed order, so the order is read from the filesystem itself.
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().u8string());
    return names;
}

// Adds entries made by `make` (numbered 0, 1, ...) until one is walked after `first`; false when none is.
template <class Make>
bool until_one_follows(const fs::path& folder, const std::string& first, Make make) {
    // Each try adds one more entry, up to 64.
    for (int k = 0; k < 64; ++k) {
        const std::string made = make(k);
        const auto names = listing(folder);
        const auto at = std::find(names.begin(), names.end(), first);
        // Searches only from `first` onward; if `first` is not listed, `at` is end and the loop
        // goes on.
        if (std::find(at, names.end(), made) != names.end()) return true;
    }
    return false;
}

}  // namespace

// A scale that refused one file stays failed, whatever the walk meets after that file.
TEST_F(FileSendTest, FolderWalkKeepsEveryFailure) {
    start_scales(2);
    const fs::path tree = dir / "tree";
    write_file(tree / "f.txt", ascii("F"));
    // A name after "f.txt": Windows lists a folder in name order, Linux in its own.
    ASSERT_TRUE(until_one_follows(tree, "f.txt", [&](int k) {
        const std::string name = "z-empty" + std::to_string(k);
        fs::create_directories(tree / name);
        return name;
    })) << "no empty subfolder is walked after the file";
    // Scale 1 refuses every name request with 124, so it fails on f.txt while scale 0 succeeds.
    emulator->at(1).set_fault({0xA9}, {emu::fault_kind::status, 124, -1});  // refuses every file name
    set_path(param::FolderPath, tree);
    EXPECT_EQ(run(cmd::send_all_files_from_folder), -111);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), 0}, {ip(1), 124}}));
}

// A walk that ends on a failure of its own leaves no scale reported as a success.
TEST_F(FileSendTest, FolderWalkFailureReachesTheResultList) {
#ifdef _WIN32
    GTEST_SKIP() << "deep folder chains pass the path length of wine's Windows";
#else
    start_scales(2);
    // A depth limit of 2 makes deep/1/2/3 end the walk with -104 after earlier files were sent.
    waits().folder_depth = 2;
    const fs::path tree = dir / "tree";
    write_file(tree / "deep" / "1" / "2" / "3" / "c.txt", ascii("C"));
    // Files met before the deep folder are sent before the walk gives up there.
    for (int k = 0; k < 64 && listing(tree).front() == "deep"; ++k) write_file(tree / ("f" + std::to_string(k) + ".txt"), ascii("F"));
    ASSERT_NE(listing(tree).front(), "deep") << "no file is walked before the deep folder";
    set_path(param::FolderPath, tree);
    EXPECT_EQ(run(cmd::send_all_files_from_folder), -104);
    const auto got = results();
    ASSERT_EQ(got.size(), 2u);
    // Both scales carry -104 even though both took the earlier files.
    for (const auto& [ip, code] : got) EXPECT_EQ(code, -104) << ip;
#endif
}

TEST_F(FileSendTest, JsonItemsDocumentWhenNoContentIsGiven) {
    start_scales(1);
    // Kind 10 with no FileContent or FilePath still sends: the content is built as a JSON document
    // under code 0xFF13.
    set_int(param::FileType, 10);
    mark_log();
    ASSERT_EQ(run(cmd::send_file), 0);
    const emu::bytes sent = taken(0, 0xFF13).content;
    ASSERT_FALSE(sent.empty());
    // The built document begins with '{' and goes out in one pack.
    EXPECT_EQ(sent.front(), '{');
    EXPECT_TRUE(contains(log_since_mark(), "send_json_items_file pack 1/1: OK"));
}
