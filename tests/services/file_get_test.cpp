// Receiving files: the names and folders of the copies, the steps of each kind with its preparation,
// the digest polls and the digest check, scales that drop out, and copies that must never land
// outside the save folder nor replace a good copy when they are damaged.

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "services/files_fixture.h"
#include "support/checks.h"

using namespace files_fixture;
using services_fixture::contains;
using fixture::wait_until;

namespace {

std::string text(const byte_buffer& b) { return device_utils::parse_string_from_byte_array(b); }

// Every regular file under a folder, relative to it.
std::map<std::string, emu::bytes> tree(const fs::path& root) {
    std::map<std::string, emu::bytes> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).generic_string()] = read_file(e.path());
    return out;
}

const std::string stamp = "[0-9]{2}-[0-9]{2}-[0-9]{4}_[0-9]{2}-[0-9]{2}-[0-9]{2}";

// The longest FilePath the system takes, as it counts it: bytes without the final zero on Linux; on
// Windows the UTF-16 units of the full path, where the work file ("<FilePath>.part") is opened without
// the long-path prefix, so within MAX_PATH (260) with its final zero.
#ifdef _WIN32
constexpr std::size_t longest_file_path = 260 - 1 - 5;
std::size_t system_length(const fs::path& p) { return fs::absolute(p).native().size(); }
#else
constexpr std::size_t longest_file_path = PATH_MAX - 1;
std::size_t system_length(const fs::path& p) { return p.native().size(); }
#endif

// The longest name one level of a path may have: 255 bytes on Linux, 255 UTF-16 units on Windows,
// and the longest level of a path as the system counts it.
constexpr std::size_t longest_level = 255;
std::size_t longest_level_of(const fs::path& p) {
    std::size_t most = 0;
    for (const fs::path& level : p.relative_path()) most = std::max(most, level.native().size());
    return most;
}

// A folder below `base` whose path is `length` long as the system counts it, in levels of at most 200
// characters.
fs::path folder_of_length(const fs::path& base, std::size_t length) {
    fs::path out = base;
    std::size_t left = length - system_length(base);
    for (char letter = 'a'; left > 0; ++letter) {
        std::size_t level = std::min<std::size_t>(left, 201);  // a separator and the name
        if (left - level == 1) level = 200;                    // the last level needs two at least
        out /= std::string(level - 1, letter);
        left -= level;
    }
    return out;
}

#ifndef _WIN32
// Everything in the folder open as `fd` goes, level by level through descriptors: a tree deeper than
// the system's path limit cannot be removed through its paths.
void empty_folder_at(int fd) {
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0))) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names) {
        if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        empty_folder_at(sub);
        ::close(sub);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}
#endif

// Empties a folder when it ends, also after a failed check left a tree there too deep for the
// fixture's own removal.
struct emptied_at_end {
    const fs::path& folder;
    ~emptied_at_end() {
#ifdef _WIN32
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
#else
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        empty_folder_at(fd);
        ::close(fd);
#endif
    }
};

}  // namespace

class FileGetTest : public files_fixture::test {
protected:
    void scales(int n) {
        start_scales(n);
        for (int i = 0; i < n; ++i) dev_access::scales(*dev)[static_cast<std::size_t>(i)].serial_number = "SN" + std::to_string(i);
    }
    void hand_out(std::size_t i, std::uint16_t code, const emu::bytes& content) {
        files(i, [&](emu::files_state& f) {
            f.outgoing[code] = emu::emu_file::of(content);
            return 0;
        });
    }
    int fetch(int kind) {
        set_path(param::FolderForSaveFile, dir);
        set_int(param::FileType, kind);
        return run(cmd::get_file);
    }
    fs::path folder_of(std::size_t i) { return dir / ("SN" + std::to_string(i) + "-" + ip(i)); }
};

TEST_F(FileGetTest, KindsNamesAndSteps) {
    scales(1);
    struct row {
        int kind;
        std::function<void()> inputs;
        emu::bytes opcode;
        std::string name;          // a regular expression
        emu::bytes digest_request; // the first request of the exchange
    };
    const row rows[] = {
        {3, [] {}, {0xAF}, "ServiceLog_" + stamp + "\\.zip", {0x06}},
        {4, [&] { set_int(param::FileDataSeparator, 59); }, {0x1E}, "Products_" + stamp + "\\.csv", {0x06, 0x3B}},
        {4, [&] { set_int(param::FileDataSeparator, -1); }, {0x1E}, "Products_" + stamp + "\\.csv", {0x06}},
        {5, [&] { set_int(param::VistrelBackupType, 1); }, {0x20}, "VistrelBackup_" + stamp + "\\.evom", {0x06, 0x02, 0x01}},
        {5, [] {}, {0x20}, "VistrelBackup_" + stamp + "\\.evo", {0x06}},
        {6, [&] { set_int(param::FileDataSeparator, 9); }, {0x26}, "Categories_" + stamp + "\\.csv", {0x06, 0x09}},
        {7, [] {}, {0xBE}, "ScaleBackup_" + stamp + "\\.zip", {0x06}},
        {8, [&] { set_int(param::VistrelBackupType, 0); }, {0xFF, 0x0B}, "Messages_" + stamp + "\\.csv", {0x06, 0x02, 0x00}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dir);
        emulator->at(0).clear_frames();
        const emu::bytes content = pattern(130000, static_cast<unsigned>(r.kind));
        hand_out(0, r.opcode.size() == 2 ? 0xFF00 | r.opcode[1] : r.opcode[0], content);
        r.inputs();
        ASSERT_EQ(fetch(r.kind), 0);

        const auto got = tree(dir);
        ASSERT_EQ(got.size(), 1u);
        const std::string sub = "SN0-" + ip(0) + "/";
        EXPECT_TRUE(std::regex_match(got.begin()->first, std::regex(std::regex_replace(sub, std::regex("\\."), "\\.") + r.name)))
            << got.begin()->first;
        EXPECT_EQ(got.begin()->second, content);
        // The library writes the system's own separator; the listing above uses "/".
        const std::string path = (dir / fs::u8path(got.begin()->first)).make_preferred().u8string();
        EXPECT_EQ(text(out_bytes(param::FilePath)), path);
        EXPECT_EQ(text(out_bytes(param::ReceivedFiles)), path);
        EXPECT_EQ(results().at(ip(0)), -112);

        const auto requests = data_of(0, r.opcode);
        ASSERT_EQ(requests.size(), 2u + 3u);  // digest, one poll, three packs
        EXPECT_EQ(requests[0], r.digest_request);
        EXPECT_EQ(requests[1], emu::bytes{0x07});
        for (std::size_t k = 2; k < requests.size(); ++k) EXPECT_EQ(requests[k], emu::bytes{0x03});
    }
}

TEST_F(FileGetTest, ConfigFileAtOnceWithCountedPassword) {
    scales(1);
    hand_out(0, 0x1C, ascii("{\"a\":1}"));
    ASSERT_EQ(fetch(1), 0);
    EXPECT_EQ(read_file(folder_of(0) / "ScaleServiceConfig.json"), ascii("{\"a\":1}"));
    const auto frames = emulator->at(0).frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame, cat({{0x02, 0x07, 0x1C, 0x04}, pw_1234, {0x02}}));
    EXPECT_EQ(frames[1].frame, cat({{0x02, 0x07, 0x1C, 0x04}, pw_1234, {0x03}}));
}

TEST_F(FileGetTest, AnyFileByItsPathOnTheScale) {
    scales(1);
    files(0, [](emu::files_state& f) { f.files["logs/today/app.log"] = emu::emu_file::of({'l', 'o', 'g'}); return 0; });
    set_bytes(param::FileOnScale, fixture::bytes_of("logs/today/app.log"));
    ASSERT_EQ(fetch(0), 0);
    EXPECT_EQ(read_file(folder_of(0) / "app.log"), ascii("log"));
    const auto requests = data_of(0, {0xAA});
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0], cat({{0x01}, le(18, 2), ascii("logs/today/app.log")}));
    EXPECT_EQ(requests[1], emu::bytes{0x06});
}

TEST_F(FileGetTest, RefusedBeforeAnyRequest) {
    scales(1);
    struct row {
        const char* name;
        std::function<void()> inputs;
        int code;
    };
    auto on_scale = [&](const byte_buffer& b) {
        return [&, b] {
            set_path(param::FolderForSaveFile, dir);
            set_int(param::FileType, 0);
            set_bytes(param::FileOnScale, b);
        };
    };
    const row rows[] = {
        {"no save folder", [&] { set_int(param::FileType, 4); }, -7},
        {"save folder of another type", [&] { set_int(param::FolderForSaveFile, 1); set_int(param::FileType, 4); }, -8},
        {"no kind", [&] { set_path(param::FolderForSaveFile, dir); }, -7},
        {"send-only kind", [&] { set_path(param::FolderForSaveFile, dir); set_int(param::FileType, 2); }, -104},
        {"no file on the scale", [&] { set_path(param::FolderForSaveFile, dir); set_int(param::FileType, 0); }, -104},
        {"name ..", on_scale(fixture::bytes_of("logs/..")), -104},
        {"name .", on_scale(fixture::bytes_of(".")), -104},
        {"no name", on_scale(fixture::bytes_of("logs/")), -104},
        {"empty", on_scale({}), -104},
        {"backslashes", on_scale(fixture::bytes_of("..\\..\\etc\\x")), -104},
        {"zero byte", on_scale(fixture::bytes_of({'a', 0, 'b'})), -104},
        {"control character", on_scale(fixture::bytes_of({'a', 0x0A, 'b'})), -104},
        {"path too long", on_scale(byte_buffer(70000, std::byte{'a'})), -104},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.inputs();
        EXPECT_EQ(run(cmd::get_file), r.code);
    }
    EXPECT_TRUE(emulator->at(0).frames().empty());
    EXPECT_TRUE(tree(dir).empty());
}

TEST_F(FileGetTest, AnyFileRefusedInGroupMode) {
    scales(2);
    set_bytes(param::FileOnScale, fixture::bytes_of("a.log"));
    EXPECT_EQ(fetch(0), -110);
    EXPECT_TRUE(emulator->at(0).frames().empty());
    EXPECT_TRUE(emulator->at(1).frames().empty());
}

TEST_F(FileGetTest, NoScaleListed) {
    EXPECT_EQ(fetch(4), -1);
    EXPECT_TRUE(tree(dir).empty());
}

TEST_F(FileGetTest, SerialNumberCannotLeaveTheSaveFolder) {
    start_scales(1);
    const fs::path save = dir / "save";
    struct row {
        std::string serial;
        std::string sub;
    };
    const row rows[] = {
        {"../../evil", ".._.._evil-" + ip(0)},
        {std::string("a\0b/c", 5), "a_b_c-" + ip(0)},
        {"12\\34", "12_34-" + ip(0)},
        {"1234567", "1234567-" + ip(0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sub);
        fs::remove_all(dir);
        dev_access::scales(*dev)[0].serial_number = r.serial;
        hand_out(0, 0x1E, ascii("x;y"));
        set_path(param::FolderForSaveFile, save);
        set_int(param::FileType, 4);
        ASSERT_EQ(run(cmd::get_file), 0);
        const auto inside = tree(save);
        ASSERT_EQ(inside.size(), 1u);
        EXPECT_EQ(inside.begin()->first.substr(0, inside.begin()->first.find('/')), r.sub);
        EXPECT_EQ(tree(dir).size(), 1u);  // nothing beside the save folder
    }
}

TEST_F(FileGetTest, PlaceholderInTheSaveFolder) {
    scales(1);
    hand_out(0, 0x1C, ascii("{}"));
    set_bytes(param::FolderForSaveFile, fixture::bytes_of((dir / "by-<ip>").u8string()));
    set_int(param::FileType, 1);
    ASSERT_EQ(run(cmd::get_file), 0);
    const std::string sub = "SN0-" + ip(0);
    EXPECT_EQ(read_file(dir / ("by-" + sub) / sub / "ScaleServiceConfig.json"), ascii("{}"));
}

// Links planted where the copy goes never carry it, nor the work file, outside the save folder.
TEST_F(FileGetTest, PlantedLinksAreNeverFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    scales(1);
    const fs::path outside = dir / "outside";
    const fs::path victim = outside / "victim.txt";
    const fs::path save = dir / "save";
    const fs::path sub = save / ("SN0-" + ip(0));
    const std::string name = "ScaleServiceConfig.json";
    struct row {
        const char* name;
        std::function<void()> plant;
        bool wrong_digest;
        int code;
        const char* line;  // a part of the error line, "" for none
    };
    const row rows[] = {
        {"link at the final name", [&] { fs::create_directories(sub); fs::create_symlink(victim, sub / name); }, false, 0, ""},
        {"link at the work file", [&] { fs::create_directories(sub); fs::create_symlink(victim, sub / (name + ".part")); },
         false, 0, ""},
        {"link at the work file, damaged copy",
         [&] { fs::create_directories(sub); fs::create_symlink(victim, sub / (name + ".part")); }, true, -105, ""},
        {"link in place of the subfolder", [&] { fs::create_directories(save); fs::create_directory_symlink(outside, sub); },
         false, -5, ": is a symbolic link"},
        {"file in place of the subfolder", [&] { write_file(sub, ascii("x")); }, false, -5, ": is not a folder"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dir);
        write_file(victim, ascii("keep me"));
        r.plant();
        hand_out(0, 0x1C, ascii("{\"a\":1}"));
        files(0, [&](emu::files_state& f) { f.wrong_digest = r.wrong_digest; return 0; });
        set_path(param::FolderForSaveFile, save);
        set_int(param::FileType, 1);
        mark_log();
        EXPECT_EQ(run(cmd::get_file), r.code);
        EXPECT_EQ(tree(outside), (std::map<std::string, emu::bytes>{{"victim.txt", ascii("keep me")}}));
        if (*r.line) {
            EXPECT_TRUE(contains(log_since_mark(), sub.u8string() + r.line)) << log_since_mark();
            EXPECT_EQ(results().at(ip(0)), r.code);
            EXPECT_FALSE(has_output(param::ReceivedFiles));
        } else if (r.code == 0) {
            EXPECT_FALSE(fs::is_symlink(sub / name));
            EXPECT_EQ(read_file(sub / name), ascii("{\"a\":1}"));
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(sub / (name + ".part"))));
    }
#endif
}

// A scale whose copy cannot be placed fails alone: the others keep their copies and are reported.
TEST_F(FileGetTest, OneScaleThatCannotBePlacedFailsAlone) {
    scales(2);
    struct row {
        const char* name;
        std::function<void()> spoil;  // spoils the second scale's place
    };
    const row rows[] = {
        {"serial number too long for a folder name", [&] { dev_access::scales(*dev)[1].serial_number = std::string(300, 'a'); }},
#ifndef _WIN32
        {"subfolder is a link", [&] { fs::create_directory_symlink(dir / "elsewhere", folder_of(1)); }},
#endif
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dir);
        fs::create_directories(dir / "elsewhere");
        dev_access::scales(*dev)[1].serial_number = "SN1";
        r.spoil();
        hand_out(0, 0x1C, ascii("{}"));
        hand_out(1, 0x1C, ascii("{}"));
        mark_log();
        EXPECT_EQ(fetch(1), -111);
        EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), -112}, {ip(1), -5}}));
        EXPECT_TRUE(contains(log_since_mark(), "get_file for ip = [" + ip(1) + "] (file data state) err: cannot place the copy, "));
        const fs::path kept = folder_of(0) / "ScaleServiceConfig.json";
        EXPECT_EQ(read_file(kept), ascii("{}"));
        EXPECT_EQ(text(out_bytes(param::ReceivedFiles)), kept.u8string());
        EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    }
}

// A FilePath the system would not take is never reported: its scale fails before anything is asked or
// made for it, be it the whole path or one level of it that is too long. Just inside the limits, the
// copy is made under its own name and opens, and no work file is left beside it.
TEST_F(FileGetTest, FilePathPastTheSystemLimit) {
    scales(1);
    const std::string sn0 = "SN0";
    const std::string config = "ScaleServiceConfig.json";
    const std::size_t added = 1 + (sn0 + "-" + ip(0)).size() + 1 + config.size();  // what the library puts below the folder
    fs::path deep = dir;
    for (int level = 0; level < 25; ++level) deep /= std::string(200, static_cast<char>('a' + level));
    enum class limit { whole_path, one_level };
    struct row {
        const char* name;
        fs::path folder;
        std::string serial;
        std::string file;  // the name of a file fetched by its path on the scale; the configuration file when empty
        limit probed;
        int code;
    };
    const row rows[] = {
        {"25 levels of 200 characters", deep, sn0, "", limit::whole_path, -5},
        // The folder itself fits (4,080 bytes on Linux): the scale's folder and the name take it past.
        {"folder 16 short of the limit", folder_of_length(dir, longest_file_path + 1 - 16), sn0, "", limit::whole_path, -5},
        {"FilePath one past the limit", folder_of_length(dir, longest_file_path + 1 - added), sn0, "", limit::whole_path, -5},
        {"FilePath at the limit", folder_of_length(dir, longest_file_path - added), sn0, "", limit::whole_path, 0},
#ifndef _WIN32
        // A name this long leaves no room for its folders within the 259 characters of a Windows path.
        {"file name of 251 bytes", dir, sn0, std::string(247, 'n') + ".bin", limit::one_level, 0},
        {"file name of 255 bytes", dir, sn0, std::string(251, 'n') + ".bin", limit::one_level, 0},
#endif
        {"scale's folder one past the level's limit", dir, std::string(longest_level - ip(0).size(), 's'), "",
         limit::one_level, -5},
        {"save folder's level one past the level's limit", dir / "made" / std::string(longest_level + 1, 'f'), sn0, "",
         limit::one_level, -5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const emptied_at_end cleanup{dir};
        emulator->at(0).clear_frames();
        dev_access::scales(*dev)[0].serial_number = r.serial;
        const emu::bytes content = r.file.empty() ? ascii("{\"a\":1}") : pattern(70000, static_cast<unsigned>(r.file.size()));
        if (r.file.empty()) {
            hand_out(0, 0x1C, content);
        } else {
            files(0, [&](emu::files_state& f) { f.files["data/" + r.file] = emu::emu_file::of(content); return 0; });
            set_bytes(param::FileOnScale, fixture::bytes_of("data/" + r.file));
        }
        const fs::path file_path = r.folder / (r.serial + "-" + ip(0)) / (r.file.empty() ? config : r.file);
        const std::size_t length = r.probed == limit::whole_path ? system_length(file_path) : longest_level_of(file_path);
        const std::size_t most = r.probed == limit::whole_path ? longest_file_path : longest_level;
        set_path(param::FolderForSaveFile, r.folder);
        set_int(param::FileType, r.file.empty() ? 1 : 0);
        mark_log();
        ASSERT_EQ(run(cmd::get_file), r.code);
        if (r.code == 0) {
            if (r.probed == limit::whole_path) {
                EXPECT_EQ(length, most);
            } else {
                EXPECT_LE(length, most);
            }
            EXPECT_EQ(text(out_bytes(param::FilePath)), file_path.u8string());
            EXPECT_EQ(read_file(fs::u8path(text(out_bytes(param::FilePath)))), content);
            EXPECT_EQ(tree(dir), (std::map<std::string, emu::bytes>{{file_path.lexically_relative(dir).generic_string(), content}}));
            continue;
        }
        EXPECT_GT(length, most);
        EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), -5}}));
        EXPECT_TRUE(emulator->at(0).frames().empty());
        EXPECT_TRUE(fs::is_empty(dir));  // not one level made
        EXPECT_FALSE(has_output(param::FilePath));
        EXPECT_FALSE(has_output(param::ReceivedFiles));
#ifdef _WIN32
        const std::string reason =
            r.probed == limit::whole_path
                ? "the full path is " + std::to_string(length) + " characters long, longer than the system takes ("
                : "a level of the path is " + std::to_string(length) +
                      " characters long, longer than the system takes for one level (255): " + file_path.u8string();
#else
        const std::string reason =
            r.probed == limit::whole_path
                ? "the path is " + std::to_string(length) + " bytes long, longer than the system takes (" +
                      std::to_string(PATH_MAX) + " with its final zero byte): "
                : "a level of the path is " + std::to_string(length) +
                      " bytes long, longer than the system takes for one level (255): " + file_path.u8string();
#endif
        EXPECT_TRUE(contains(log_since_mark(),
                             "get_file for ip = [" + ip(0) + "] (file data state) err: cannot place the copy, " + reason))
            << log_since_mark();
    }
}

// In a group the scale whose FilePath is too long fails alone, and is never asked for anything.
TEST_F(FileGetTest, FilePathPastTheSystemLimitFailsItsScaleAlone) {
    scales(2);
    dev_access::scales(*dev)[1].serial_number = "SN1x";  // one character longer than the first scale's
    const std::size_t added = 1 + ("SN0-" + ip(0)).size() + 1 + std::string("ScaleServiceConfig.json").size();
    const fs::path folder = folder_of_length(dir, longest_file_path - added);
    const emptied_at_end cleanup{dir};
    hand_out(0, 0x1C, ascii("{}"));
    hand_out(1, 0x1C, ascii("{}"));
    set_path(param::FolderForSaveFile, folder);
    set_int(param::FileType, 1);
    mark_log();
    ASSERT_EQ(run(cmd::get_file), -111);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), -112}, {ip(1), -5}}));
    EXPECT_TRUE(emulator->at(1).frames().empty());
    EXPECT_TRUE(contains(log_since_mark(), "get_file for ip = [" + ip(1) + "] (file data state) err: cannot place the copy, "));
    const fs::path kept = folder / ("SN0-" + ip(0)) / "ScaleServiceConfig.json";
    EXPECT_EQ(text(out_bytes(param::ReceivedFiles)), kept.u8string());
    EXPECT_EQ(read_file(kept), ascii("{}"));
    EXPECT_FALSE(fs::exists(folder / ("SN1x-" + ip(1))));
}

TEST_F(FileGetTest, SaveFolderWrittenWithDotsOrATrailingSeparator) {
    scales(1);
    // The folder each form names, told apart by path and not by its separator (Windows writes "\\").
    const std::pair<std::string, fs::path> forms[] = {
        {(dir / "a" / "..").u8string() + "/", dir},
        {(dir / "." / "b").u8string() + "//", dir / "b"},
    };
    for (const auto& [given, expected] : forms) {
        SCOPED_TRACE(given);
        fs::remove_all(dir);
        fs::create_directories(dir / "a");
        hand_out(0, 0x1C, ascii("{}"));
        set_bytes(param::FolderForSaveFile, fixture::bytes_of(given));
        set_int(param::FileType, 1);
        ASSERT_EQ(run(cmd::get_file), 0);
        EXPECT_EQ(read_file(expected / ("SN0-" + ip(0)) / "ScaleServiceConfig.json"), ascii("{}"));
    }
}

// The save folder's text is read as the system reads it: ".." after a link is the parent of the link's
// target, and ".." after a missing folder the parent of that folder once it is made. FilePath, opened,
// is the copy, whatever stood there before.
TEST_F(FileGetTest, DotsAfterALinkOrAMissingFolderInTheSaveFolder) {
    scales(1);
    const std::string sub = "SN0-" + ip(0);
    const std::string name = "ScaleServiceConfig.json";
    struct row {
        const char* name;
        std::function<void()> plant;
        fs::path given;
        fs::path place;  // where the copy must be, relative to the test's folder
    };
    const row rows[] = {
#ifndef _WIN32
        {"link, then ..",
         [&] {
             fs::create_directories(dir / "deep" / "a" / "b");
             fs::create_directory_symlink(dir / "deep" / "a" / "b", dir / "lnk");
             write_file(dir / "deep" / "a" / "save" / sub / name, ascii("older"));
         },
         dir / "lnk" / ".." / "save", fs::path("deep") / "a" / "save"},
        {"link, then .. twice",
         [&] {
             fs::create_directories(dir / "deep" / "a" / "b");
             fs::create_directory_symlink(dir / "deep" / "a" / "b", dir / "lnk");
         },
         dir / "lnk" / ".." / ".." / "save", fs::path("deep") / "save"},
        {"link, no ..",
         [&] {
             fs::create_directories(dir / "deep" / "a" / "b");
             fs::create_directory_symlink(dir / "deep" / "a" / "b", dir / "lnk");
         },
         dir / "lnk" / "save", fs::path("deep") / "a" / "b" / "save"},
#endif
        {"missing folder, then ..", [] {}, dir / "missing" / ".." / "save", "save"},
        {"missing folders, then .. twice", [] {}, dir / "m1" / "m2" / ".." / ".." / "save", "save"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        r.plant();
        const emu::bytes content = ascii(std::string("{\"row\":\"") + r.name + "\"}");
        hand_out(0, 0x1C, content);
        set_path(param::FolderForSaveFile, r.given);
        set_int(param::FileType, 1);
        ASSERT_EQ(run(cmd::get_file), 0);
        const std::string file_path = text(out_bytes(param::FilePath));
        EXPECT_EQ(file_path, (r.given / sub / name).u8string());
        EXPECT_EQ(read_file(fs::u8path(file_path)), content);
        // The copy is the one file under the test's folder: an older one at the same place was replaced.
        const auto got = tree(dir);
        EXPECT_EQ(got, (std::map<std::string, emu::bytes>{{(r.place / sub / name).generic_string(), content}}));
    }
}

TEST_F(FileGetTest, DamagedCopiesAreNeverReported) {
    scales(1);
    // A good copy first; the damaged fetches after it must leave it as it is.
    files(0, [](emu::files_state& f) { f.files["cfg/app.ini"] = emu::emu_file::of({'o', 'k'}); return 0; });
    set_bytes(param::FileOnScale, fixture::bytes_of("cfg/app.ini"));
    ASSERT_EQ(fetch(0), 0);
    files(0, [](emu::files_state& f) { f.files["cfg/app.ini"] = emu::emu_file::of(pattern(70000)); return 0; });

    struct row {
        const char* name;
        std::function<void(emu::files_state&)> script;
        int code;
        const char* line;
    };
    const row rows[] = {
        {"wrong digest", [](emu::files_state& f) { f.wrong_digest = true; }, -105, "md5_check invalid_hash_data_"},
        {"short pack", [](emu::files_state& f) { f.short_pack = 1; }, -101, "the pack is shorter than it says"},
        {"pack at the wrong offset", [](emu::files_state& f) { f.wrong_offset_pack = 1; }, -5, "pack at offset 60001"},
        {"digest never ready", [](emu::files_state& f) { f.digest_never_ready = true; }, -5, "no digest after 3 polls"},
    };
    waits().digest_polls = 3;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        files(0, [&](emu::files_state& f) {
            f.wrong_digest = false;
            f.short_pack = f.wrong_offset_pack = -1;
            f.digest_never_ready = false;
            f.downloads.clear();
            r.script(f);
            return 0;
        });
        set_bytes(param::FileOnScale, fixture::bytes_of("cfg/app.ini"));
        mark_log();
        EXPECT_EQ(fetch(0), r.code);
        EXPECT_TRUE(contains(log_since_mark(), r.line));
        EXPECT_EQ(results().at(ip(0)), r.code);
        EXPECT_FALSE(has_output(param::FilePath));
        EXPECT_FALSE(has_output(param::ReceivedFiles));
        EXPECT_EQ(tree(dir), (std::map<std::string, emu::bytes>{{"SN0-" + ip(0) + "/app.ini", ascii("ok")}}));
    }
}

TEST_F(FileGetTest, EmptyFileIsCheckedLikeAnyOther) {
    scales(1);
    hand_out(0, 0x1E, {});
    ASSERT_EQ(fetch(4), 0);
    const auto got = tree(dir);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got.begin()->second.empty());
    EXPECT_EQ(results().at(ip(0)), -112);
    // One pack: last 1, n 0.
    EXPECT_EQ(data_of(0, {0x1E}).size(), 3u);
}

TEST_F(FileGetTest, GroupModeDropsFailedScales) {
    scales(3);
    const emu::bytes a = pattern(61000, 1), b = pattern(1000, 2), c = pattern(5, 3);
    hand_out(0, 0x1E, a);
    hand_out(1, 0x1E, b);
    hand_out(2, 0x1E, c);
    files(1, [](emu::files_state& f) { f.wrong_digest = true; return 0; });
    emulator->at(2).set_fault({0x1E}, {emu::fault_kind::status, 150, 1});  // refuses the digest request
    mark_log();
    EXPECT_EQ(fetch(4), -111);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), -112}, {ip(1), -105}, {ip(2), 150}}));
    EXPECT_TRUE(contains(log_since_mark(), "md5_check invalid_hash_data"));
    const auto got = tree(dir);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.begin()->second, a);
    const std::string path = (dir / fs::u8path(got.begin()->first)).make_preferred().u8string();
    EXPECT_EQ(text(out_bytes(param::FilePath)), path);
    EXPECT_EQ(text(out_bytes(param::ReceivedFiles)), path);
    EXPECT_EQ(data_of(2, {0x1E}).size(), 1u);

    // Both complete: every path in order of completion, the last one in FilePath.
    files(1, [](emu::files_state& f) { f.wrong_digest = false; return 0; });
    EXPECT_EQ(fetch(4), 0);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), -112}, {ip(1), -112}, {ip(2), -112}}));
    const std::string all = text(out_bytes(param::ReceivedFiles));
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2);
    // The smaller files end first; the 61,000 bytes of the first scale take a second pack.
    EXPECT_EQ(all.substr(all.rfind('\n') + 1), text(out_bytes(param::FilePath)));
    EXPECT_TRUE(contains(text(out_bytes(param::FilePath)), "SN0-"));
}

TEST_F(FileGetTest, BackupIsMadeFirstWhenAsked) {
    scales(1);
    files(0, [](emu::files_state& f) { f.backup_busy = 2; f.files["a.csv"] = emu::emu_file::of({1}); return 0; });
    set_bytes(param::BackupParams, fixture::bytes_of({1, 1}));
    mark_log();
    ASSERT_EQ(fetch(7), 0);
    EXPECT_EQ(data_of(0, {0xBC}), (std::vector<emu::bytes>{{0xC0, 0x00, 0x00}}));
    EXPECT_EQ(data_of(0, {0xBD}).size(), 3u);  // 172, 172, done
    const auto got = tree(dir);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(contains(std::string(got.begin()->second.begin(), got.begin()->second.end()), "backup 1 of scale"));
    const std::string log = log_since_mark();
    EXPECT_TRUE(contains(log, "get_file() create_backup_file"));
    EXPECT_TRUE(contains(log, "get_file() check_backup_status"));
}

TEST_F(FileGetTest, PreparationFailuresAndBounds) {
    scales(1);
    waits().preparation_polls = 4;
    set_bytes(param::BackupParams, fixture::bytes_of({1}));
    files(0, [](emu::files_state& f) { f.preparation_forever = true; return 0; });
    mark_log();
    EXPECT_EQ(fetch(7), -5);
    EXPECT_EQ(data_of(0, {0xBD}).size(), 4u);
    EXPECT_TRUE(contains(log_since_mark(), "(check_backup_status state): still in progress after 4 polls"));
    EXPECT_TRUE(data_of(0, {0xBE}).empty());

    emulator->at(0).set_fault({0xBD}, {emu::fault_kind::status, 190, 1});
    files(0, [](emu::files_state& f) { f.preparation_forever = false; return 0; });
    set_bytes(param::BackupParams, fixture::bytes_of({1}));
    EXPECT_EQ(fetch(7), 190);
    emulator->at(0).set_fault({0xBC}, {emu::fault_kind::status, 150, 1});
    set_bytes(param::BackupParams, fixture::bytes_of({1}));
    EXPECT_EQ(fetch(7), 150);
    EXPECT_TRUE(tree(dir).empty());
}

TEST_F(FileGetTest, GroupPreparationDropsTheScaleThatFails) {
    scales(2);
    set_bytes(param::BackupParams, fixture::bytes_of({1}));
    emulator->at(1).set_fault({0xBC}, {emu::fault_kind::status, 150, 1});
    EXPECT_EQ(fetch(7), -111);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), -112}, {ip(1), 150}}));
    EXPECT_EQ(tree(dir).size(), 1u);

    // No scale left after the create: nothing more is asked.
    emulator->at(0).clear_frames();
    emulator->at(1).clear_frames();
    emulator->at(0).set_fault({0xBC}, {emu::fault_kind::status, 150, 1});
    emulator->at(1).set_fault({0xBC}, {emu::fault_kind::status, 151, 1});
    set_bytes(param::BackupParams, fixture::bytes_of({1}));
    EXPECT_EQ(fetch(7), -111);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), 150}, {ip(1), 151}}));
    EXPECT_EQ(emulator->at(0).frames().size() + emulator->at(1).frames().size(), 2u);
}

TEST_F(FileGetTest, JsonItemsFileIsBuiltFirst) {
    scales(1);
    hand_out(0, 0xFF12, ascii("{\"products\":[]}"));
    ASSERT_EQ(fetch(10), 0);
    EXPECT_EQ(data_of(0, {0xFF, 0x14}).size(), 1u);
    EXPECT_EQ(data_of(0, {0xFF, 0x15}).size(), 3u);  // two answers of 172, then ready
    const auto got = tree(dir);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(std::regex_match(got.begin()->first, std::regex(".*/JSON_Items_" + stamp + "\\.json")));
    EXPECT_EQ(got.begin()->second, ascii("{\"products\":[]}"));
}

TEST_F(FileGetTest, StatisticsArePreparedFirst) {
    scales(1);
    set_int(param::ItemCode, 1001);
    set_str(327, "DAYS");
    ASSERT_EQ(fetch(12), 0);
    EXPECT_EQ(data_of(0, {0xFF, 0x29}).size(), 1u);
    auto got = tree(dir);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(std::regex_match(got.begin()->first, std::regex(".*/JSON_Prediction_Statistic_" + stamp + "\\.json")));

    fs::remove_all(dir);
    set_int(328, 1);
    set_int(329, 2);
    ASSERT_EQ(fetch(13), 0);
    EXPECT_EQ(data_of(0, {0xFF, 0x32}), (std::vector<emu::bytes>{{0x01, 0x02}}));
    got = tree(dir);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(std::regex_match(got.begin()->first, std::regex(".*/Archive_Prediction_Statistic_" + stamp + "\\.zip")));
}

TEST_F(FileGetTest, DigestPollsUntilReady) {
    scales(1);
    hand_out(0, 0x1E, ascii("a;b"));
    files(0, [](emu::files_state& f) { f.digest_not_ready = 3; return 0; });
    ASSERT_EQ(fetch(4), 0);
    const auto requests = data_of(0, {0x1E});
    EXPECT_EQ(std::count(requests.begin(), requests.end(), emu::bytes{0x07}), 4);
}

class FileGetThreaded : public FileGetTest {};

// The stop command from a second thread ends a wait at once.
TEST_F(FileGetThreaded, StopEndsThePreparationWait) {
    scales(1);
    waits().poll = std::chrono::milliseconds(50);
    files(0, [](emu::files_state& f) { f.preparation_forever = true; return 0; });
    set_bytes(param::BackupParams, fixture::bytes_of({1}));
    set_path(param::FolderForSaveFile, dir);
    set_int(param::FileType, 7);
    int result = 0;
    std::thread fetching([&] { result = run(cmd::get_file); });
    const bool polling = wait_until([&] { return data_of(0, {0xBD}).size() >= 2; }, std::chrono::seconds(10));
    EXPECT_EQ(run(cmd::stop_command), 0);
    fetching.join();
    EXPECT_TRUE(polling);
    EXPECT_EQ(result, -9);
    EXPECT_TRUE(tree(dir).empty());
}

// Packs are written and hashed while the next request is on the wire: copies of several sizes from three
// scales at once arrive byte for byte, each scale asked once per pack and only after its last answer.
TEST_F(FileGetThreaded, PacksStoredBesideTheTransferArriveWhole) {
    scales(3);
    const std::vector<emu::bytes> contents{pattern(250000, 1), pattern(120000, 2), pattern(60001, 3)};
    const std::vector<std::size_t> packs{5, 2, 2};
    for (std::size_t i = 0; i < 3; ++i) hand_out(i, 0x1E, contents[i]);
    ASSERT_EQ(fetch(4), 0);
    EXPECT_EQ(results(), (std::map<std::string, int>{{ip(0), -112}, {ip(1), -112}, {ip(2), -112}}));
    const auto got = tree(dir);
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string prefix = "SN" + std::to_string(i) + "-";
        const auto copy = std::find_if(got.begin(), got.end(), [&](const auto& e) { return e.first.rfind(prefix, 0) == 0; });
        ASSERT_NE(copy, got.end()) << i;
        EXPECT_EQ(copy->second, contents[i]) << i;
        const auto requests = data_of(i, {0x1E});
        EXPECT_EQ(std::count(requests.begin(), requests.end(), emu::bytes{0x03}), static_cast<long>(packs[i])) << i;
    }
}

// A stop while packs arrive ends the fetch with nothing left behind, the pack being stored included.
TEST_F(FileGetThreaded, StopDuringTheDataLeavesNothing) {
    scales(1);
    hand_out(0, 0x1E, pattern(6000000, 4));
    emulator->at(0).set_fault({0x1E}, {emu::fault_kind::delay, 20, -1});
    int result = 0;
    std::thread fetching([&] { result = fetch(4); });
    const bool receiving = wait_until(
        [&] {
            const auto requests = data_of(0, {0x1E});
            return std::count(requests.begin(), requests.end(), emu::bytes{0x03}) >= 3;
        },
        std::chrono::seconds(10));
    EXPECT_EQ(run(cmd::stop_command), 0);
    fetching.join();
    EXPECT_TRUE(receiving);
    EXPECT_EQ(result, -9);
    EXPECT_TRUE(tree(dir).empty());
}

#ifndef _WIN32
namespace {

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

// Swaps two names at once; where the kernel or the file system cannot, through a third name (not at
// once, but still under a running fetch).
bool exchange(const fs::path& a, const fs::path& b) {
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno != ENOSYS && errno != EINVAL) return false;
#endif
    const fs::path spare = a.string() + ".spare";
    return std::rename(a.c_str(), spare.c_str()) == 0 && std::rename(b.c_str(), a.c_str()) == 0 &&
           std::rename(spare.c_str(), b.c_str()) == 0;
}

// A folder held open by the test, to look into the very folder the fetch was given whatever its name.
struct open_folder {
    explicit open_folder(const fs::path& p) : fd(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~open_folder() {
        if (fd >= 0) ::close(fd);
    }
    open_folder(const open_folder&) = delete;
    open_folder& operator=(const open_folder&) = delete;

    bool has(const char* name) const {
        struct stat st {};
        return ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    std::optional<emu::bytes> read(const char* name) const {
        const int f = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (f < 0) return std::nullopt;
        emu::bytes out;
        std::uint8_t chunk[4096];
        ssize_t n = 0;
        while ((n = ::read(f, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
        ::close(f);
        return out;
    }
    // True when `p`, not followed, is this folder.
    bool is_at(const fs::path& p) const {
        struct stat mine {};
        struct stat there {};
        return ::fstat(fd, &mine) == 0 && ::lstat(p.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
               mine.st_ino == there.st_ino;
    }
    int fd;
};

// Exchanges the scale's folder with a link to another folder as fast as it can, until it goes; then
// the folder gets its name back.
class swapper {
public:
    swapper(fs::path sub, fs::path link) : sub_(std::move(sub)), link_(std::move(link)) {
        thread_ = std::thread([this] {
            while (!stop_)
                if (exchange(sub_, link_)) ++swaps_;
        });
    }
    ~swapper() {
        stop_ = true;
        thread_.join();
        if (fs::is_symlink(sub_)) exchange(sub_, link_);
    }
    swapper(const swapper&) = delete;
    swapper& operator=(const swapper&) = delete;
    long swaps() const { return swaps_; }

private:
    fs::path sub_;
    fs::path link_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

}  // namespace
#endif

// The scale's folder swapped for a link to another folder while copies are written: each copy stays in
// the folder that was checked, or its scale fails with -5; the other folder, whose own "src.bin" and
// "src.bin.part" sit where the copy's names would lead, is never written, renamed or removed.
class FileGetRaceThreaded : public FileGetTest {
protected:
    void SetUp() override {
        FileGetTest::SetUp();
#ifndef _WIN32
        scales(1);
        save = dir / "save";
        sub = save / ("SN0-" + ip(0));
        other = dir / "other";
        link = save / "elsewhere";
        fs::create_directories(sub);
        plant_other();
        fs::create_directory_symlink(other, link);
#endif
    }
    // The other folder's own files, under the names the copy would take there.
    void plant_other() {
        fs::remove_all(other);
        write_file(other / "src.bin", ascii("theirs"));
        write_file(other / "src.bin.part", ascii("their work"));
        others_before = tree(other);
    }
    // The file the next fetch takes, and the fetch's inputs (a command consumes them).
    void hand_out_source(const emu::bytes& content, std::size_t pack_size) {
        files(0, [&](emu::files_state& f) {
            f.files["data/src.bin"] = emu::emu_file::of(content);
            f.pack_size = pack_size;
            return 0;
        });
        set_bytes(param::FileOnScale, fixture::bytes_of("data/src.bin"));
        set_path(param::FolderForSaveFile, save);
        set_int(param::FileType, 0);
    }
    // Nothing lies outside the save folder but the other folder as it was.
    void check_nothing_outside() {
        EXPECT_EQ(tree(other), others_before);
        for (const auto& [name, bytes] : tree(dir))
            EXPECT_TRUE(name.rfind("save/", 0) == 0 || name.rfind("other/", 0) == 0) << name;
    }

    fs::path save, sub, other, link;
    std::map<std::string, emu::bytes> others_before;
};

TEST_F(FileGetRaceThreaded, RepeatedFetchesWhileTheFolderIsSwapped) {
#ifdef _WIN32
    GTEST_SKIP() << "swapping a folder for a link needs privileges on Windows";
#else
    const open_folder checked(sub);
    ASSERT_GE(checked.fd, 0);
    const std::string file_path = (sub / "src.bin").u8string();
    const std::string refused =
        "get_file for ip = [" + ip(0) + "] (file data state) err: cannot place the copy, " + sub.u8string() + ": ";
    std::map<int, int> answers;
    {
        const swapper swapping(sub, link);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (unsigned i = 0; i < 300 && std::chrono::steady_clock::now() < end; ++i) {
            SCOPED_TRACE(i);
            const emu::bytes content = pattern(2500 + i, i);
            hand_out_source(content, 1000);
            mark_log();
            const int r = run(cmd::get_file);
            ++answers[r];
            ASSERT_TRUE(r == 0 || r == -5) << r;
            if (r == 0) {
                EXPECT_EQ(checked.read("src.bin"), std::optional<emu::bytes>(content));
                EXPECT_EQ(text(out_bytes(param::FilePath)), file_path);
            } else {
                EXPECT_TRUE(contains(log_since_mark(), refused)) << log_since_mark();
            }
            EXPECT_FALSE(checked.has("src.bin.part"));
            if (HasFailure()) break;
        }
        EXPECT_GT(swapping.swaps(), 0);
    }
    EXPECT_GT(answers[0], 0) << "no fetch got through";
    EXPECT_TRUE(checked.is_at(sub));
    check_nothing_outside();
#endif
}

// One long transfer whose folder goes from under its name in the middle; then the transfer runs to its
// end, or a stop ends it. The answer 0 needs the copy at the path FilePath names, which is the folder
// the transfer was given.
TEST_F(FileGetRaceThreaded, FolderMovedDuringAMultiPackTransfer) {
#ifdef _WIN32
    GTEST_SKIP() << "swapping a folder for a link needs privileges on Windows";
#else
    const open_folder checked(sub);
    ASSERT_GE(checked.fd, 0);
    const fs::path moved = save / "moved";
    const emu::bytes content = pattern(34000, 9);
    struct row {
        const char* name;
        std::function<bool()> move;  // true when the names changed
        std::function<bool()> undo;  // the folder back at its name for the next row
        bool stop;
    };
    const auto swap = [&] { return exchange(sub, link); };
    const auto remake = [&] { return std::rename(sub.c_str(), moved.c_str()) == 0 && fs::create_directory(sub); };
    // The folder made anew must have stayed empty.
    const auto unmake = [&] { return fs::remove(sub) && std::rename(moved.c_str(), sub.c_str()) == 0; };
    const row rows[] = {
        {"swapped for a link, runs to its end", swap, swap, false},
        {"swapped for a link, then stopped", swap, swap, true},
        {"moved away and made anew, runs to its end", remake, unmake, false},
        {"moved away and made anew, then stopped", remake, unmake, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        plant_other();
        ::unlinkat(checked.fd, "src.bin", 0);
        hand_out_source(content, 1000);
        emulator->at(0).set_fault({0xAA}, {emu::fault_kind::delay, 20, -1});
        const std::size_t asked_before = data_of(0, {0xAA}).size();
        mark_log();
        int result = 1;
        std::thread fetching([&] { result = run(cmd::get_file); });
        const bool receiving = wait_until(
            [&] {
                const auto requests = data_of(0, {0xAA});
                const auto from = requests.begin() + static_cast<std::ptrdiff_t>(asked_before);
                return std::count(from, requests.end(), emu::bytes{0x03}) >= 3;
            },
            std::chrono::seconds(10));
        const bool moved_away = r.move();
        if (r.stop) {
            EXPECT_EQ(run(cmd::stop_command), 0);
        }
        fetching.join();
        EXPECT_TRUE(receiving);
        EXPECT_TRUE(moved_away);
        if (r.stop) {
            EXPECT_EQ(result, -9);
        } else if (result == 0) {
            EXPECT_EQ(read_file(fs::u8path(text(out_bytes(param::FilePath)))), content);
            EXPECT_EQ(checked.read("src.bin"), std::optional<emu::bytes>(content));
        } else {
            EXPECT_EQ(result, -5);
            EXPECT_TRUE(contains(log_since_mark(), "(file data state) err: cannot place the copy, " + sub.u8string() + ": "))
                << log_since_mark();
            EXPECT_FALSE(checked.has("src.bin"));
        }
        EXPECT_FALSE(checked.has("src.bin.part"));
        if (moved_away) {
            EXPECT_TRUE(r.undo());
        }
        EXPECT_TRUE(checked.is_at(sub));
        check_nothing_outside();
        if (HasFailure()) break;
    }
    emulator->at(0).set_fault({0xAA}, {});
#endif
}

// Once the work file exists, whoever may write in the scale's folder moves it away and puts something
// else under its name: that is never given the copy's name nor reported, it stays as it was put, and
// the file it may lead to is never touched.
TEST_F(FileGetRaceThreaded, WorkFileReplacedBeforeItsRename) {
#ifdef _WIN32
    GTEST_SKIP() << "an open file cannot be renamed away on Windows";
#else
    const open_folder checked(sub);
    ASSERT_GE(checked.fd, 0);
    const fs::path part = sub / "src.bin.part";
    const fs::path away = dir / "away";
    const fs::path secret = dir / "private" / "secret.txt";
    write_file(secret, ascii("top secret"));
    struct stat secret_st {};
    ASSERT_EQ(::stat(secret.c_str(), &secret_st), 0);
    struct row {
        const char* name;
        std::function<void()> plant;
        std::function<bool(const struct stat&)> planted;  // what must still be under the work file's name
    };
    const row rows[] = {
        {"link to a private file", [&] { fs::create_symlink(secret, part); },
         [](const struct stat& st) { return S_ISLNK(st.st_mode); }},
        {"hard link to a private file", [&] { fs::create_hard_link(secret, part); },
         [&](const struct stat& st) { return st.st_ino == secret_st.st_ino && st.st_dev == secret_st.st_dev; }},
        {"a file of another", [&] { write_file(part, ascii("planted")); },
         [&](const struct stat& st) {
             return S_ISREG(st.st_mode) && st.st_ino != secret_st.st_ino && read_file(part) == ascii("planted");
         }},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0); },
         [](const struct stat& st) { return S_ISFIFO(st.st_mode); }},
    };
    const emu::bytes content = pattern(34000, 5);
    const std::string refused = "get_file for ip = [" + ip(0) + "] (file data state) err: cannot place the copy, " +
                                part.u8string() + ": no longer holds the file that was written";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        plant_other();
        fs::create_directories(away);
        ASSERT_FALSE(checked.has("src.bin.part"));
        hand_out_source(content, 1000);
        emulator->at(0).set_fault({0xAA}, {emu::fault_kind::delay, 10, -1});
        mark_log();
        int result = 1;
        std::thread fetching([&] { result = run(cmd::get_file); });
        const bool created = wait_until([&] { return checked.has("src.bin.part"); }, std::chrono::seconds(10));
        // The scale answers nothing while its state is held: the swap is done before the last pack leaves.
        bool in_time = false;
        if (created) {
            files(0, [&](emu::files_state& f) {
                const emu::download& d = f.downloads[0xAA];
                in_time = d.sent < d.file.size() && std::rename(part.c_str(), (away / "src.bin.part").c_str()) == 0;
                if (in_time) r.plant();
                return 0;
            });
        }
        fetching.join();
        EXPECT_TRUE(created);
        EXPECT_TRUE(in_time);
        EXPECT_EQ(result, -5);
        EXPECT_EQ(results().at(ip(0)), -5);
        EXPECT_TRUE(contains(log_since_mark(), refused)) << log_since_mark();
        EXPECT_FALSE(has_output(param::FilePath));
        EXPECT_FALSE(has_output(param::ReceivedFiles));
        EXPECT_FALSE(checked.has("src.bin"));
        struct stat st {};
        EXPECT_EQ(::fstatat(checked.fd, "src.bin.part", &st, AT_SYMLINK_NOFOLLOW), 0);
        EXPECT_TRUE(r.planted(st));
        EXPECT_EQ(read_file(secret), ascii("top secret"));
        EXPECT_EQ(tree(other), others_before);

        ::unlinkat(checked.fd, "src.bin.part", 0);
        ::unlinkat(checked.fd, "src.bin", 0);
        fs::remove_all(away);
        if (HasFailure()) break;
    }
    emulator->at(0).set_fault({0xAA}, {});
    EXPECT_TRUE(checked.is_at(sub));
#endif
}
