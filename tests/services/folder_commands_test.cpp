// Folders and backups on the scale: the request layouts, the listing in pages with its waits and
// bounds, the scale's own folder, and the failure lines.

#include "services/files_fixture.h"

using namespace files_fixture;
using services_fixture::contains;

// Each test starts with one emulated scale, so the commands run in single-scale mode unless a test
// clears the list and starts more, as GroupModeRules does.
class FolderCommandsTest : public files_fixture::test {
protected:
    void SetUp() override {
        files_fixture::test::SetUp();
        start_scales(1);
    }
};

// Only the lowest bit of each parameter byte counts, and the first byte becomes bit 7 of the
// flags. For {1,1,0,0,0,0,0,1` that is 0x80 + 0x40 + 0x01 = 0xC1. A ninth byte is ignored, and an
// empty buffer gives 0x00.
TEST_F(FolderCommandsTest, BackupFlagsOnTheWire) {
    struct row {
        emu::bytes params;
        std::uint8_t flags;
    };
    const row rows[] = {
        {{1, 1, 0, 0, 0, 0, 0, 1}, 0xC1},
        {{1}, 0x80},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 0xFF},
        {{1, 0, 1}, 0xA0},
        {{}, 0x00},
        {{3, 2, 0xFF}, 0xA0},  // only the lowest bit of each byte counts
    };
    for (const auto& r : rows) {
        emulator->at(0).clear_frames();
        set_bytes(param::BackupParams, byte_buffer(reinterpret_cast<const std::byte*>(r.params.data()),
                                                   reinterpret_cast<const std::byte*>(r.params.data()) + r.params.size()));
        EXPECT_EQ(run(cmd::create_backup), 0);
        const auto frames = emulator->at(0).frames();
        ASSERT_EQ(frames.size(), 1u);
        // The second byte, 0x08, counts the opcode, the four password bytes and the three data
        // bytes, so 1 + 4 + 3.
        EXPECT_EQ(frames[0].frame, cat({{0x02, 0x08, 0xBC}, pw_1234, {r.flags, 0x00, 0x00}}));
        EXPECT_EQ(files(0, [](emu::files_state& f) { return f.last_backup_flags; }), r.flags);
    }
    // Run again without setting BackupParams anew, the command ends with -7. Given as an int
    // instead of bytes, it ends with -8.
    EXPECT_EQ(run(cmd::create_backup), -7);
    set_int(param::BackupParams, 1);
    EXPECT_EQ(run(cmd::create_backup), -8);
}

TEST_F(FolderCommandsTest, BackupStatusAndFailures) {
    files(0, [](emu::files_state& f) { f.backup_busy = 1; return 0; });
    set_bytes(param::BackupParams, fixture::bytes_of({1}));
    ASSERT_EQ(run(cmd::create_backup), 0);
    mark_log();
    // With backup_busy at 1, the first status query returns 172 and the next one returns 0. The
    // 172 is still the command's result but, as checked below, writes no error line.
    EXPECT_EQ(run(cmd::get_backup_status), 172);
    EXPECT_EQ(run(cmd::get_backup_status), 0);
    EXPECT_FALSE(contains(log_since_mark(), "'get_backup_status' error="));

    // A status fault on the status opcode 0xBD comes back as the result, and unlike 172 it is
    // logged as an error.
    emulator->at(0).set_fault({0xBD}, {emu::fault_kind::status, 190, 1});
    EXPECT_EQ(run(cmd::get_backup_status), 190);
    EXPECT_TRUE(contains(log_since_mark(), "'get_backup_status' error=190"));
    emulator->at(0).set_fault({0xBC}, {emu::fault_kind::status, 150, 1});
    // BackupParams is set again here because, as BackupFlagsOnTheWire shows, a run without setting
    // it anew ends with -7.
    set_bytes(param::BackupParams, fixture::bytes_of({1}));
    EXPECT_EQ(run(cmd::create_backup), 150);
    EXPECT_TRUE(contains(log_since_mark(), "'create_backup' error=150"));
}

// listing_page at 2 splits the three entries over two pages, so two 0x1D requests go out. Each
// entry is rendered as kind, colon, name and slash, where 0 marks a file and 1 a folder.
TEST_F(FolderCommandsTest, ListingInPages) {
    files(0, [](emu::files_state& f) {
        f.files["/data/in/a.csv"] = emu::emu_file::of({1});
        f.files["/data/in/b.csv"] = emu::emu_file::of({2});
        f.folders.insert("/data/in/images");
        f.listing_page = 2;
        return 0;
    });
    set_bytes(param::TovalenFolderContentPath, fixture::bytes_of("/data/in"));
    EXPECT_EQ(run(cmd::get_contents_list_from_folder), 0);
    EXPECT_EQ(device_utils::parse_string_from_byte_array(out_bytes(param::FolderContent)), "0:a.csv/0:b.csv/1:images/");
    const auto requests = data_of(0, {0x1D});
    ASSERT_EQ(requests.size(), 2u);
    // Both pages carry the same data: the path length 8 as two little-endian bytes, then the path.
    // No page number is sent.
    for (const auto& d : requests) EXPECT_EQ(d, cat({{8, 0}, ascii("/data/in")}));
}

// listing_busy at 2 makes the scale answer "in progress" twice before the page, so three requests
// go out in all, with the poll wait cut to 1 ms by the fixture.
TEST_F(FolderCommandsTest, ListingAnsweredInProgressFirst) {
    files(0, [](emu::files_state& f) {
        f.folders.insert("/data/images");
        f.listing_busy = 2;
        return 0;
    });
    EXPECT_EQ(run(cmd::get_contents_list_from_folder), 0);
    EXPECT_EQ(device_utils::parse_string_from_byte_array(out_bytes(param::FolderContent)), "1:images/");
    const auto requests = data_of(0, {0x1D});
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], (emu::bytes{0, 0}));  // no path: the count 0 alone
}

TEST_F(FolderCommandsTest, ListingEndsOnEveryBound) {
    // An empty folder: total 0, one request, no output.
    set_bytes(param::TovalenFolderContentPath, fixture::bytes_of("/data/empty"));
    EXPECT_EQ(run(cmd::get_contents_list_from_folder), 0);
    EXPECT_FALSE(has_output(param::FolderContent));
    // A total of 0 ends the listing after the first reply, and nothing is written to
    // FolderContent.
    EXPECT_EQ(data_of(0, {0x1D}).size(), 1u);

    // More entries announced than ever arrive: the page without entries ends it, the pages before stay.
    files(0, [](emu::files_state& f) {
        f.files["/data/x.bin"] = emu::emu_file::of({1});
        f.listing_extra_total = 5;
        return 0;
    });
    mark_log();
    // The first page brings x.bin, and then a page with no entries comes while the announced total
    // is not reached. The result is -101, and the entry already read is kept.
    EXPECT_EQ(run(cmd::get_contents_list_from_folder), -101);
    EXPECT_EQ(device_utils::parse_string_from_byte_array(out_bytes(param::FolderContent)), "0:x.bin/");
    EXPECT_TRUE(contains(log_since_mark(), "get_contents_list_from_folder -101"));

    // A scale that never stops answering "in progress" is given up after the bound.
    waits().listing_retries = 4;
    files(0, [](emu::files_state& f) {
        // The emulator's state lasts across the parts of a test, so the extra total set above is
        // reset here and the frames are cleared before counting.
        f.listing_extra_total = 0;
        f.listing_busy = 1000;
        f.listing_busy_left = -1;
        return 0;
    });
    emulator->at(0).clear_frames();
    EXPECT_EQ(run(cmd::get_contents_list_from_folder), 172);
    EXPECT_EQ(data_of(0, {0x1D}).size(), 5u);
    EXPECT_FALSE(has_output(param::FolderContent));
}

TEST_F(FolderCommandsTest, ListingReplyCases) {
    // Pages written by hand: entries that run past the reply make a short reply that adds nothing;
    // a name of length 0 ends its page; a total reached or passed ends the listing.
    struct row {
        const char* name;
        std::vector<emu::bytes> pages;
        int code;
        const char* output;  // nullptr: no output
    };
    // A page is total and count as two little-endian bytes each, then per entry a kind byte, a
    // length byte and the name. A kind above nine is rendered as the byte 0x30 + kind, so 12 gives
    // 0x3C, '<'. In the first row the second name claims 9 bytes with only 2 left, so even "abc"
    // is dropped.
    const row rows[] = {
        {"entries past the reply", {cat({le(2, 2), le(2, 2), {0, 3}, ascii("abc"), {0, 9}, ascii("xy")})}, -101, nullptr},
        {"count past the reply", {cat({le(1, 2), le(1, 2)})}, -101, nullptr},
        {"no count at all", {le(1, 2)}, -101, nullptr},
        {"second page short", {cat({le(2, 2), le(1, 2), {0, 1}, ascii("a")}), cat({le(2, 2), le(1, 2), {0, 4}, ascii("b")})},
         -101, "0:a/"},
        {"name of length 0", {cat({le(1, 2), le(2, 2), {0, 1}, ascii("a"), {0, 0}})}, 0, "0:a/"},
        {"total passed", {cat({le(1, 2), le(2, 2), {0, 1}, ascii("a"), {1, 1}, ascii("b")})}, 0, "0:a/1:b/"},
        {"kind above nine", {cat({le(1, 2), le(1, 2), {12, 1}, ascii("z")})}, 0, "<:z/"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        files(0, [&](emu::files_state& f) {
            // The scripted pages replace the emulator's own listing for this run.
            f.listing_pages.assign(r.pages.begin(), r.pages.end());
            return 0;
        });
        EXPECT_EQ(run(cmd::get_contents_list_from_folder), r.code);
        if (r.output)
            EXPECT_EQ(device_utils::parse_string_from_byte_array(out_bytes(param::FolderContent)), r.output);
        else
            EXPECT_FALSE(has_output(param::FolderContent));
    }
}

TEST_F(FolderCommandsTest, OwnFolderPath) {
    // The frame's length byte 0x06 counts the two-byte opcode 0xFF 0x07 and the four password
    // bytes.
    EXPECT_EQ(run(cmd::get_tovalen_folder_path), 0);
    EXPECT_EQ(out_bytes(param::FolderOnScale), fixture::bytes_of("/data"));
    EXPECT_EQ(emulator->at(0).frames().back().frame, cat({{0x02, 0x06, 0xFF, 0x07}, pw_1234}));

    // A count past the reply: nothing written.
    emulator->at(0).set_fault({0xFF, 0x07}, {emu::fault_kind::truncate_payload, 3, 1});
    mark_log();
    EXPECT_EQ(run(cmd::get_tovalen_folder_path), -101);
    EXPECT_FALSE(has_output(param::FolderOnScale));
    EXPECT_TRUE(contains(log_since_mark(), "get_tovalen_folder_path -101"));
}

TEST_F(FolderCommandsTest, CreateAndDeletePaths) {
    set_bytes(param::FolderOnScale, fixture::bytes_of("/data/new/sub"));
    EXPECT_EQ(run(cmd::create_folder), 0);
    // 0x15 = 21 counts the two-byte opcode, the four password bytes, the two-byte length 13 and
    // the 13 path bytes. The delete frame below gives 2 + 4 + 2 + 9 = 0x11 in the same way.
    EXPECT_EQ(emulator->at(0).frames().back().frame,
              cat({{0x02, 0x15, 0xFF, 0x36}, pw_1234, le(13, 2), ascii("/data/new/sub")}));
    EXPECT_TRUE(files(0, [](emu::files_state& f) { return f.folders.count("/data/new/sub") == 1; }));

    set_bytes(param::FolderOnScale, fixture::bytes_of("/data/new"));
    EXPECT_EQ(run(cmd::delete_file_or_folder), 0);
    EXPECT_EQ(emulator->at(0).frames().back().frame, cat({{0x02, 0x11, 0xFF, 0x35}, pw_1234, le(9, 2), ascii("/data/new")}));
    // Deleting /data/new also removes /data/new/sub on the emulated scale.
    EXPECT_TRUE(files(0, [](emu::files_state& f) { return f.folders.count("/data/new") + f.folders.count("/data/new/sub") == 0; }));

    mark_log();
    set_bytes(param::FolderOnScale, fixture::bytes_of("/data/new"));
    // A second delete of the same folder returns the scale's status 124, and it is logged as an
    // error.
    EXPECT_EQ(run(cmd::delete_file_or_folder), 124);
    EXPECT_TRUE(contains(log_since_mark(), "'delete_file_or_folder' error=124"));
    emulator->at(0).set_fault({0xFF, 0x36}, {emu::fault_kind::status, 150, 1});
    set_bytes(param::FolderOnScale, fixture::bytes_of("/x"));
    EXPECT_EQ(run(cmd::create_folder), 150);
    EXPECT_TRUE(contains(log_since_mark(), "'create_folder' error=150"));

    emulator->at(0).clear_frames();
    EXPECT_EQ(run(cmd::create_folder), -7);
    set_int(param::FolderOnScale, 3);
    EXPECT_EQ(run(cmd::delete_file_or_folder), -8);
    // 70000 bytes cannot fit the two-byte length field, whose maximum is 65535, so the command
    // ends with -104. The empty frame list confirms that none of the three refused runs sent
    // anything.
    set_bytes(param::FolderOnScale, byte_buffer(70000, std::byte{'a'}));
    EXPECT_EQ(run(cmd::create_folder), -104);
    EXPECT_TRUE(emulator->at(0).frames().empty());
}

TEST_F(FolderCommandsTest, GroupModeRules) {
    ASSERT_EQ(run(cmd::clear_ip_list), 0);
    start_scales(2);
    // With two scales listed, the listing and the own-folder query are refused with -110.
    // create_folder goes to both scales, so one failing scale makes the total -111 and results()
    // shows each scale's code.
    EXPECT_EQ(run(cmd::get_contents_list_from_folder), -110);
    EXPECT_EQ(run(cmd::get_tovalen_folder_path), -110);
    emulator->at(1).set_fault({0xFF, 0x36}, {emu::fault_kind::status, 150, 1});
    set_bytes(param::FolderOnScale, fixture::bytes_of("/data/g"));
    EXPECT_EQ(run(cmd::create_folder), -111);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), 0}, {ip(1), 150}}));
}
