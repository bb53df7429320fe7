// A host that loads the shipped library as the JVM does and calls exit(0) in the middle of its work.
// Usage: exiting_host <path of the library> [mode [scale address] [scale port]]
//   alive      creates a driver object, runs a command that logs, and exits with the object alive: the
//              library's clean-up at exit then logs on a thread whose per-thread objects are gone
//   local      another thread runs a command that sends nothing, over and over, while this one exits
//   kept-open  another thread reads the scale's serial number over a kept-open connection, over and over
//   create     another thread creates and destroys driver objects, over and over
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "core/command_ids.h"
#include "core/param_ids.h"
#include "jni/fake_jni.h"

namespace {

// The entry points' C shapes.
using create_fn = jlong (*)(JNIEnv*, jclass);
using destroy_fn = jlong (*)(JNIEnv*, jclass, jlong);
using execute_fn = jint (*)(JNIEnv*, jclass, jlong, jint);
using set_int_fn = jint (*)(JNIEnv*, jclass, jlong, jint, jint);
using set_string_fn = jint (*)(JNIEnv*, jclass, jlong, jint, jstring);

struct entries {
    create_fn create = nullptr;
    destroy_fn destroy = nullptr;
    execute_fn execute = nullptr;
    set_int_fn set_int = nullptr;
    set_string_fn set_string = nullptr;
};

void* entry(void* module, const char* name) {
    return dlsym(module, (std::string("Java_driver_TovalenPrintScalesDriver_") + name).c_str());
}

// Loops of the worker thread done so far; the exit waits for a few, so that it lands in the middle of work.
std::atomic<int> rounds{0};
// Set just before the exit: from then on a command may find its object gone, and answer so.
std::atomic<bool> exiting{false};

[[noreturn]] void fail(int code, const char* why) {
    std::fprintf(stderr, "exiting_host: %s\n", why);
    std::fflush(stderr);
    std::_Exit(code);
}

// Lists one scale over a kept-open connection and connects to it; the worker then only runs commands.
jlong open_scale(const entries& e, const char* address, const char* port) {
    // Made once and never destroyed: nothing of the host's own may go away under the library at exit.
    auto* const java = new fakejni::env();
    const auto text = [&](const char* s) { return java->string(std::u16string(s, s + std::strlen(s))); };
    const jlong h = e.create(java->jni(), nullptr);
    if (h == 0) fail(3, "create failed");
    e.set_int(java->jni(), nullptr, h, param::ConnectionType, 1);
    if (e.execute(java->jni(), nullptr, h, cmd::change_driver_connection_type) != 0) fail(4, "kept-open mode refused");
    e.set_string(java->jni(), nullptr, h, param::Ip, text(address));
    e.set_string(java->jni(), nullptr, h, param::Port, text(port));
    e.set_string(java->jni(), nullptr, h, param::AdminPassword, text("1234"));
    e.set_int(java->jni(), nullptr, h, param::Protocol, 1);
    e.set_int(java->jni(), nullptr, h, param::ConnectTimeout, 1);
    if (const jint r = e.execute(java->jni(), nullptr, h, cmd::connect); r != 0) fail(4, ("connect answered " + std::to_string(r)).c_str());
    return h;
}

void start_worker(const entries& e, const std::string& mode, int argc, char** argv) {
    if (mode == "local" || mode == "kept-open") {
        jlong h = 0;
        CommandType command = cmd::get_driver_version;
        if (mode == "kept-open") {
            if (argc != 5) fail(2, "kept-open needs the scale's address and port");
            h = open_scale(e, argv[3], argv[4]);
            command = cmd::get_serial_number;
        } else {
            h = e.create(nullptr, nullptr);
            if (h == 0) fail(3, "create failed");
        }
        std::thread([e, h, command] {
            while (true) {
                if (e.execute(nullptr, nullptr, h, command) != 0 && !exiting.load()) fail(5, "a command failed before the exit");
                rounds.fetch_add(1);
            }
        }).detach();
    } else if (mode == "create") {
        std::thread([e] {
            while (true) {
                const jlong h = e.create(nullptr, nullptr);
                if (h == 0 && !exiting.load()) fail(3, "create failed");
                e.destroy(nullptr, nullptr, h);
                rounds.fetch_add(1);
            }
        }).detach();
    } else {
        fail(2, "unknown mode");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) fail(2, "usage: exiting_host <library> [mode [address port]]");
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(2, dlerror());
    entries e;
    e.create = reinterpret_cast<create_fn>(entry(module, "create"));
    e.destroy = reinterpret_cast<destroy_fn>(entry(module, "destroy"));
    e.execute = reinterpret_cast<execute_fn>(entry(module, "executeCommand"));
    e.set_int = reinterpret_cast<set_int_fn>(entry(module, "setIntParam"));
    e.set_string = reinterpret_cast<set_string_fn>(entry(module, "setStringParam"));
    if (!e.create || !e.destroy || !e.execute || !e.set_int || !e.set_string) fail(2, "entry points missing");

    const std::string mode = argc > 2 ? argv[2] : "alive";
    if (mode == "alive") {
        // Neither entry point touches the JNI environment.
        const jlong handle = e.create(nullptr, nullptr);
        if (handle == 0) fail(3, "create failed");
        e.execute(nullptr, nullptr, handle, cmd::change_driver_lang);
        std::exit(0);
    }

    start_worker(e, mode, argc, argv);
    // Some rounds first, then a moment that differs from run to run, so the exit meets the worker anywhere.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rounds.load() < 20)
        if (std::chrono::steady_clock::now() > until) fail(6, "the worker made no progress");
        else std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::this_thread::sleep_for(std::chrono::microseconds(std::random_device()() % 2000));
    exiting.store(true);
    std::exit(0);
}
