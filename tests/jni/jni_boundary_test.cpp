// The thirteen entry points of the shipped library, loaded as the JVM loads it and called through
// the small JNI environment of fake_jni.h, against emulated scales on loopback. The same cases run
// on Linux and, under wine, on Windows, where wide text is UTF-16 and no JVM is at hand.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jni/fake_jni.h"
#include "scale_emulator.h"
#include "support/platform.h"

namespace {

namespace fs = std::filesystem;

// Numbers from the generated constant classes (ParamType, CommandType, ErrorType).
namespace param {
constexpr jint Ip = 1, Port = 2, AdminPassword = 3, FolderPath = 4, Protocol = 5, DateLP = 16, Discreteness = 21, Date = 27, Tare = 40,
               LineData = 143, SerialNumber = 205, FilePath = 207, DriverRootFolder = 209, FolderForSaveFile = 213,
               FolderContent = 216, TovalenFolderContentPath = 217,
               ConnectTimeout = 291, ErrorCode = 293, Localization = 296, ErrorDescription = 297;
}
namespace command {
constexpr jint connect = 0, query_state_scale = 43, get_serial_number = 47, get_contents_list_from_folder = 58,
               add_ip_to_list = 79, get_error_description = 81, change_driver_lang = 90, change_driver_root_folder = 120;
}
constexpr jint ok = 0, unexpected = -1000, missing_param = -7, bad_value = -104, broadcast_error = -111;

struct entry_points {
    jlong(JNICALL* create)(JNIEnv*, jclass);
    jlong(JNICALL* destroy)(JNIEnv*, jclass, jlong);
    jint(JNICALL* setIntParam)(JNIEnv*, jclass, jlong, jint, jint);
    jint(JNICALL* setStringParam)(JNIEnv*, jclass, jlong, jint, jstring);
    jint(JNICALL* setBytesArrayParam)(JNIEnv*, jclass, jlong, jint, jbyteArray);
    jint(JNICALL* getIntParam)(JNIEnv*, jclass, jlong, jint, jobject);
    jint(JNICALL* getStringParam)(JNIEnv*, jclass, jlong, jint, jobject);
    jint(JNICALL* getBytesArrayParam)(JNIEnv*, jclass, jlong, jint, jobject);
    jint(JNICALL* executeCommand)(JNIEnv*, jclass, jlong, jint);
    jint(JNICALL* changeLocale)(JNIEnv*, jclass, jlong, jstring);
    jstring(JNICALL* getMemoryLogData)(JNIEnv*, jclass);
    jstring(JNICALL* getErrorDescription)(JNIEnv*, jclass, jlong, jint);
    void(JNICALL* getResultList)(JNIEnv*, jclass, jlong, jobject);
};

// The library beside this program, loaded once per process with every entry point resolved by its Java name.
const entry_points& library() {
    static const entry_points found = [] {
        entry_points e{};
#ifdef _WIN32
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        const fs::path path = fs::path(std::wstring(self, n)).parent_path() / "ponderlink.dll";
        HMODULE module = LoadLibraryW(path.wstring().c_str());
        auto symbol = [&](const char* name) { return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr; };
#else
        const fs::path path = fs::read_symlink("/proc/self/exe").parent_path() / "libponderlink.so";
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto symbol = [&](const char* name) { return module ? dlsym(module, name) : nullptr; };
#endif
        if (!module) return e;
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                symbol((std::string("Java_driver_TovalenPrintScalesDriver_") + name).c_str()));
        };
#define PONDERLINK_BIND(name) bind(e.name, #name)
        PONDERLINK_BIND(create), PONDERLINK_BIND(destroy), PONDERLINK_BIND(setIntParam), PONDERLINK_BIND(setStringParam);
        PONDERLINK_BIND(setBytesArrayParam), PONDERLINK_BIND(getIntParam), PONDERLINK_BIND(getStringParam);
        PONDERLINK_BIND(getBytesArrayParam), PONDERLINK_BIND(executeCommand), PONDERLINK_BIND(changeLocale);
        PONDERLINK_BIND(getMemoryLogData), PONDERLINK_BIND(getErrorDescription), PONDERLINK_BIND(getResultList);
#undef PONDERLINK_BIND
        return e;
    }();
    return found;
}

std::u16string u16(const std::string& utf8) { return fakejni::java_utf16(utf8); }

class JniBoundary : public ::testing::Test {
protected:
    void SetUp() override {
        // No user folder: the library logs to standard output and memory only, and leaves no file behind.
        platform::unset_user_folder();
        const entry_points& e = library();
        const void* const* slots = reinterpret_cast<const void* const*>(&e);
        for (std::size_t i = 0; i < sizeof(entry_points) / sizeof(void*); ++i)
            ASSERT_NE(slots[i], nullptr) << "entry point " << i << " not found in the library";
        lib = &e;
        cls = vm.driver_class();
        h = lib->create(jni(), cls);
        ASSERT_NE(h, 0);
    }
    void TearDown() override {
        if (h != 0 && lib) lib->destroy(jni(), cls, h);
        // Misuse of JNI fails the test that caused it, as -Xcheck:jni would report it.
        EXPECT_EQ(vm.take_faults(), std::vector<std::string>{});
    }

    JNIEnv* jni() { return vm.jni(); }
    jint set_int(jint p, jint v) { return lib->setIntParam(jni(), cls, h, p, v); }
    jint set_text(jint p, const std::string& utf8) { return lib->setStringParam(jni(), cls, h, p, vm.string(u16(utf8))); }
    jint set_bytes(jint p, const std::string& bytes) {
        return lib->setBytesArrayParam(jni(), cls, h, p, vm.bytes(std::vector<jbyte>(bytes.begin(), bytes.end())));
    }
    jint run(jint c) { return lib->executeCommand(jni(), cls, h, c); }
    std::u16string memory_log() { return vm.text_of(lib->getMemoryLogData(jni(), cls)); }
    std::u16string description(jint code) { return vm.text_of(lib->getErrorDescription(jni(), cls, h, code)); }

    void list_scale(const emu::scale& s) {
        ASSERT_EQ(set_text(param::Ip, s.address()), ok);
        ASSERT_EQ(set_text(param::Port, std::to_string(s.port())), ok);
        ASSERT_EQ(set_text(param::AdminPassword, "1234"), ok);
        ASSERT_EQ(set_int(param::Protocol, 1), ok);
        ASSERT_EQ(set_int(param::ConnectTimeout, 1), ok);
    }

    fakejni::env vm;
    jclass cls = nullptr;
    const entry_points* lib = nullptr;
    jlong h = 0;
};

TEST_F(JniBoundary, HandlesLiveFromCreateToDestroy) {
    const jlong second = lib->create(jni(), cls);
    ASSERT_NE(second, 0);
    EXPECT_NE(second, h);
    EXPECT_EQ(lib->destroy(jni(), cls, second), second);
    EXPECT_EQ(lib->destroy(jni(), cls, second), -1);
    EXPECT_EQ(lib->setIntParam(jni(), cls, second, param::Tare, 1), unexpected);
    EXPECT_EQ(lib->executeCommand(jni(), cls, second, command::get_serial_number), unexpected);
    EXPECT_EQ(vm.text_of(lib->getErrorDescription(jni(), cls, second, 0)), u"");
}

// Every kind of parameter in and out: int, text, bytes, the boxed list elements, and the codes of
// a getter that fails (list left as it was).
TEST_F(JniBoundary, ParametersOfEveryKind) {
    ASSERT_EQ(set_int(param::ErrorCode, -110), ok);
    ASSERT_EQ(run(command::get_error_description), ok);
    const std::string expected = "Functionality not for group mode.";

    jobject bytes = vm.list();
    ASSERT_EQ(lib->getBytesArrayParam(jni(), cls, h, param::ErrorDescription, bytes), ok);
    std::string got;
    for (const auto& item : vm.items_of(bytes)) {
        ASSERT_EQ(item->k, fakejni::kind::byte);
        got += static_cast<char>(item->number);
    }
    EXPECT_EQ(got, expected);
    // One Byte per byte, each reference dropped at once: the JVM guarantees only 16 local references.
    EXPECT_LE(vm.take_peak_refs(), 16);

    jobject text = vm.list();
    ASSERT_EQ(lib->getStringParam(jni(), cls, h, param::ErrorDescription, text), ok);
    ASSERT_EQ(vm.items_of(text).size(), 1u);
    EXPECT_EQ(vm.items_of(text)[0]->text, u16(expected));

    jobject number = vm.list();
    EXPECT_NE(lib->getIntParam(jni(), cls, h, param::ErrorDescription, number), ok);  // a byte array, not an int
    EXPECT_EQ(lib->getIntParam(jni(), cls, h, 999, number), missing_param);
    EXPECT_TRUE(vm.items_of(number).empty());

    // Bytes in, negative ones (as Java's signed bytes) among them, as the log's hex dump shows them.
    const std::vector<jbyte> edges{0, 1, 0x7F, -128, -61, -87, -2, -1};
    ASSERT_EQ(lib->setBytesArrayParam(jni(), cls, h, param::LineData, vm.bytes(edges)), ok);
    EXPECT_NE(memory_log().find(u"LineData\": 00 01 7F 80 C3 A9 FE FF"), std::u16string::npos);

    // Null inputs become empty values; a null list is refused.
    EXPECT_EQ(lib->setStringParam(jni(), cls, h, param::Ip, nullptr), ok);
    EXPECT_EQ(lib->setBytesArrayParam(jni(), cls, h, param::LineData, nullptr), ok);
    EXPECT_EQ(lib->getStringParam(jni(), cls, h, param::ErrorDescription, nullptr), unexpected);
    lib->getResultList(jni(), cls, h, nullptr);
}

// Wide text is UTF-32 on Linux and UTF-16 on Windows: Cyrillic and a character beyond the Basic
// Multilingual Plane (a surrogate pair in Java) must cross both ways unchanged.
TEST_F(JniBoundary, CyrillicAndTextBeyondTheBmpCrossUnchanged) {
    const std::string beyond = "\xd0\x92\xd0\xb5\xd1\x81\xd1\x8b \xf0\x9f\x98\x80 \xf0\x9d\x84\x9e end";  // "Весы 😀 𝄞 end"
    ASSERT_EQ(set_text(param::Localization, beyond), ok);
    EXPECT_NE(run(command::change_driver_lang), ok);
    EXPECT_NE(memory_log().find(u16(beyond)), std::u16string::npos);

    ASSERT_EQ(set_text(param::Localization, "rus"), ok);
    ASSERT_EQ(run(command::change_driver_lang), ok);
    EXPECT_EQ(description(-1), u16("\xd0\x9d\xd0\xb5\xd1\x82 \xd1\x81\xd0\xb2\xd1\x8f\xd0\xb7\xd0\xb8."));  // "Нет связи."

    // The password never reaches the log in the clear, whatever its letters.
    const std::string password = "\xd0\x9f\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\xf0\x9f\x94\x91";  // "Пароль🔑"
    ASSERT_EQ(set_text(param::AdminPassword, password), ok);
    EXPECT_EQ(memory_log().find(u16(password)), std::u16string::npos);

    EXPECT_EQ(lib->changeLocale(jni(), cls, h, vm.string(u"C")), ok);
}

// What the setters answer for a local path, as their javadoc says: setBytesArrayParam refuses a relative
// path that climbs above the root folder, setStringParam keeps any text; the root itself is checked by
// its command, not by the setter.
TEST_F(JniBoundary, PathSettersAnswerAsDocumented) {
    struct row {
        const char* given;
        jint as_bytes;
    };
    const row rows[] = {{"x/../../y", bad_value}, {"a/b/../../../c", bad_value}, {"../../x", ok}, {"a/../b", ok}, {"/abs/dir", ok}};
    for (const jint p : {param::FolderPath, param::FilePath, param::FolderForSaveFile}) {
        for (const row& r : rows) {
            EXPECT_EQ(set_bytes(p, r.given), r.as_bytes) << p << " " << r.given;
            EXPECT_EQ(set_text(p, r.given), ok) << p << " " << r.given;
        }
    }
    EXPECT_EQ(set_bytes(param::DriverRootFolder, "relative/dir"), ok);
    EXPECT_EQ(run(command::change_driver_root_folder), bad_value);
}

// A command to a scale, its output read back, and a group whose second scale fails: the result list
// names both, in the current language.
TEST_F(JniBoundary, CommandsToScalesAndTheResultList) {
    emu::options o;
    o.scales = 2;
    emu::scale_emulator scales(o);

    list_scale(scales.at(0));
    ASSERT_EQ(run(command::connect), ok);
    ASSERT_EQ(run(command::get_serial_number), ok);
    jobject serial = vm.list();
    ASSERT_EQ(lib->getStringParam(jni(), cls, h, param::SerialNumber, serial), ok);
    ASSERT_EQ(vm.items_of(serial).size(), 1u);
    EXPECT_EQ(vm.items_of(serial)[0]->text, u"SN1");

    // The connected scale is the first of the list.
    list_scale(scales.at(1));
    ASSERT_EQ(run(command::add_ip_to_list), ok);
    const int status = 150;
    scales.at(1).set_fault({}, emu::fault{emu::fault_kind::status, status, -1});
    EXPECT_EQ(run(command::get_serial_number), broadcast_error);

    jobject results = vm.list();
    lib->getResultList(jni(), cls, h, results);
    std::vector<std::u16string> entries;
    for (const auto& item : vm.items_of(results)) entries.push_back(item->text);
    const std::vector<std::u16string> expected{
        u"127.0.0.1:0:" + description(0),
        u"127.0.0.2:" + u16(std::to_string(status)) + u":" + description(status),
    };
    EXPECT_EQ(entries, expected);
}

// An application compiles its own driver class from the interface: the native methods without the
// helper that boxes a byte output in Java. Every byte output must reach such a class too, element for
// element the same shared Byte objects as through the helper.
TEST_F(JniBoundary, ByteOutputsWithAndWithoutTheDriversHelper) {
    std::string every_byte;  // every byte a name may hold: all but the path separator, negative ones in Java
    for (int b = 1; b < 256; ++b)
        if (b != '/') every_byte += static_cast<char>(b);
    // A listing of some 10 KB, which reaches the list in more than one piece without the helper.
    std::vector<std::string> long_names;
    std::string long_listing;
    for (int k = 10; k < 50; ++k) {
        long_names.push_back(std::to_string(k) + std::string(248, static_cast<char>(0x80 + k)));
        long_listing += "0:" + long_names.back() + "/";
    }
    emu::options o;
    o.scales = 1;
    emu::scale_emulator scales(o);
    scales.at(0).with_state([&](emu::scale_state& s) {
        s.record.date_lp = {{0x15, 0x86, 0xF7}};
        s.record.discreteness = 0xA5;
        s.files.files["/data/all/" + every_byte] = emu::emu_file::of({1});
        for (const std::string& name : long_names) s.files.files["/data/long/" + name] = emu::emu_file::of({1});
    });
    const jclass plain = vm.driver_class_without_helper();
    list_scale(scales.at(0));
    ASSERT_EQ(run(command::connect), ok);

    auto describe = [&](const char* language, jint code) {
        return [this, language, code] {
            ASSERT_EQ(set_text(param::Localization, language), ok);
            ASSERT_EQ(run(command::change_driver_lang), ok);
            ASSERT_EQ(set_int(param::ErrorCode, code), ok);
            ASSERT_EQ(run(command::get_error_description), ok);
        };
    };
    auto state = [&] { ASSERT_EQ(run(command::query_state_scale), ok); };
    auto listing = [&](const char* folder) {
        return [this, folder] {
            ASSERT_EQ(set_bytes(param::TovalenFolderContentPath, folder), ok);
            ASSERT_EQ(run(command::get_contents_list_from_folder), ok);
        };
    };
    struct case_row {
        const char* what;
        std::function<void()> prepare;
        jint param;
        jint code;
        std::string bytes;
    };
    const case_row rows[] = {
        {"error description", describe("eng", -110), param::ErrorDescription, ok, "Functionality not for group mode."},
        {"error description in Russian", describe("rus", -1), param::ErrorDescription, ok,
         "\xd0\x9d\xd0\xb5\xd1\x82 \xd1\x81\xd0\xb2\xd1\x8f\xd0\xb7\xd0\xb8."},
        {"program date of the state record", state, param::DateLP, ok, "\x15\x86\xf7"},
        {"discreteness of the state record", state, param::Discreteness, ok, "\xa5"},
        {"day, month and year of the state record", state, param::Date, ok, std::string("\x01\x01\x18", 3)},
        {"folder listing", listing("/data/all"), param::FolderContent, ok, "0:" + every_byte + "/"},
        {"long folder listing", listing("/data/long"), param::FolderContent, ok, long_listing},
        {"an output the command did not give", state, param::FolderContent, missing_param, ""},
    };
    for (const case_row& row : rows) {
        SCOPED_TRACE(row.what);
        row.prepare();
        std::vector<std::shared_ptr<fakejni::value>> got[2];
        const jclass classes[2] = {cls, plain};
        for (int way = 0; way < 2; ++way) {
            SCOPED_TRACE(way == 0 ? "through the helper" : "one by one");
            jobject out = vm.list();
            vm.take_peak_refs();
            // Elements left from before are dropped on success and kept on failure.
            ASSERT_EQ(lib->getBytesArrayParam(jni(), classes[way], h, param::LineData, out), missing_param);
            EXPECT_EQ(lib->getBytesArrayParam(jni(), classes[way], h, row.param, out), row.code);
            EXPECT_LE(vm.take_peak_refs(), 16);
            EXPECT_FALSE(vm.exception_pending());
            got[way] = vm.items_of(out);
            std::string bytes;
            for (const auto& item : got[way]) {
                ASSERT_EQ(item, fakejni::boxed_byte(static_cast<jbyte>(item->number))) << "not Byte.valueOf's object";
                bytes += static_cast<char>(item->number);
            }
            EXPECT_EQ(bytes, row.bytes);
        }
        EXPECT_EQ(got[0], got[1]);
    }

    // The 256 shared objects are looked up once per process, not per call.
    jobject again = vm.list();
    const int lookups = vm.value_of_calls;
    ASSERT_EQ(lib->getBytesArrayParam(jni(), plain, h, param::Discreteness, again), ok);
    EXPECT_EQ(vm.value_of_calls, lookups);
    EXPECT_LE(lookups, 256);

    // Each way is named once in the log, however many outputs went that way.
    const std::u16string log = memory_log();
    for (const char16_t* line : {u"byte outputs: through the driver's addBytes",
                                 u"byte outputs: one by one (the driver class has no addBytes)"}) {
        const std::size_t first = log.find(line);
        EXPECT_NE(first, std::u16string::npos) << fakejni::java_utf8(line);
        if (first != std::u16string::npos) {
            EXPECT_EQ(log.find(line, first + 1), std::u16string::npos) << fakejni::java_utf8(line);
        }
    }
}

// A Java method that throws (out of memory while filling a list, or while reading a string): the
// entry point answers an error and makes no JNI call while the exception is pending.
TEST_F(JniBoundary, AJavaExceptionEndsTheCallCleanly) {
    using getter = jint(JNICALL*)(JNIEnv*, jclass, jlong, jint, jobject);
    struct case_row {
        const char* method;
        getter get;
        bool helper;  // the driver class has the helper that boxes a byte output in Java
        int skip;     // calls that go through before the one that throws
    };
    const case_row rows[] = {
        {"java/util/ArrayList.clear", lib->getBytesArrayParam, true, 0},
        {"driver/TovalenPrintScalesDriver.addBytes", lib->getBytesArrayParam, true, 0},
        {"java/util/ArrayList.add", lib->getStringParam, true, 0},
        {"java/lang/String.<init>", lib->getStringParam, true, 0},
        {"java/util/ArrayList.size", lib->getBytesArrayParam, false, 0},
        {"java/util/ArrayList.ensureCapacity", lib->getBytesArrayParam, false, 0},
        {"java/util/Arrays.asList", lib->getBytesArrayParam, false, 0},
        {"java/util/ArrayList.addAll", lib->getBytesArrayParam, false, 0},
    };
    const jclass plain = vm.driver_class_without_helper();
    ASSERT_EQ(set_int(param::ErrorCode, -110), ok);
    ASSERT_EQ(run(command::get_error_description), ok);
    for (const case_row& row : rows) {
        SCOPED_TRACE(std::string(row.method) + (row.helper ? "" : " without the helper"));
        vm.throw_from(row.method, row.skip);
        jobject out = vm.list();
        EXPECT_EQ(row.get(jni(), row.helper ? cls : plain, h, param::ErrorDescription, out), unexpected);
        EXPECT_FALSE(vm.exception_pending());
        vm.throw_from(row.method, 0, 0);
    }
    vm.throw_from("java/lang/String.getBytes");
    EXPECT_EQ(lib->setStringParam(jni(), cls, h, param::Localization, vm.string(u"rus")), ok);  // stored as empty text
    EXPECT_FALSE(vm.exception_pending());
    vm.throw_from("java/lang/String.<init>");
    EXPECT_EQ(lib->getMemoryLogData(jni(), cls), nullptr);
    EXPECT_FALSE(vm.exception_pending());
}

}  // namespace
