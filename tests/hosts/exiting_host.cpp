// A host that loads the shipped library as the JVM does and calls exit(0) in the middle of its work.
// Usage: exiting_host <path of the library> [mode [scale address] [scale port]]
//   alive      creates a driver object, runs a command that logs, and exits with the object alive: the
//              library's clean-up at exit then logs on a thread whose per-thread objects are gone
//   local      another thread runs a command that sends nothing, over and over, while this one exits
//   kept-open  another thread reads the scale's serial number over a kept-open connection, over and over
//   create     another thread creates and destroys driver objects, over and over
//   fetch      another thread fetches a file from the scale into a folder, over and over
//              (exiting_host <library> fetch <address> <port> <folder>)
//   loud       four other threads run a command that logs a warning, over and over: each writes its
//              warning itself, so the exit finds one of them inside a write
//   closed-stdout
//              reads the serial number once, closes standard output while another object logs a
//              warning over and over, then reads the serial number 300 times over one-shot TCP and
//              fetches a file into a folder (exiting_host <library> closed-stdout <address> <port> <folder>)
//   stdout-lock
//              holds the stdio lock of stdout with a line of its own in the buffer while another object's
//              warning waits to be written, closes standard output, reads the serial number over one-shot
//              TCP on a third thread, its connection taking number 1 (the scale answers late), and only
//              then lets the lock go
//              (exiting_host <library> stdout-lock <address> <port>)
//   exit-join  an exit handler registered before the library is loaded waits for a thread that is inside
//              a serial number read when main exits (exiting_host <library> exit-join <address> <port>)
//   blocked-stdout
//              a host thread blocks in a large write to stdout while it holds stdout's lock, standard
//              output being no longer the host's file: "pipe" puts a pipe nobody reads over it, "closed"
//              closes it, lets a command find it closed and puts a socket nobody reads in its place. Other
//              threads run 100 commands 10 ms apart, a command that logs a warning and a create: each must
//              answer within 1 s (exiting_host <library> blocked-stdout pipe|closed)
//   stdout-rounds
//              a host thread holds stdout's lock 2000 times, printing half a line, running a command that logs
//              a warning and printing the rest, while another thread runs commands in a loop; "same" leaves
//              standard output as it was at set-up, "moved" puts a file over it first
//              (exiting_host <library> stdout-rounds same|moved <file>)
//   unload     a thread creates a driver object, runs a command and one that logs a warning, and ends with
//              the object alive; the library is then unloaded (as a JVM does when the class's loader goes),
//              loaded again and used, unloaded again, and main returns
//              (exiting_host <library> unload [<address> <port>]: with a scale, the object keeps a
//              connection to it open)
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
using set_bytes_fn = jint (*)(JNIEnv*, jclass, jlong, jint, jbyteArray);

struct entries {
    create_fn create = nullptr;
    destroy_fn destroy = nullptr;
    execute_fn execute = nullptr;
    set_int_fn set_int = nullptr;
    set_string_fn set_string = nullptr;
    set_bytes_fn set_bytes = nullptr;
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

// Made once and never destroyed: nothing of the host's own may go away under the library at exit.
fakejni::env& java() {
    static auto* const made = new fakejni::env();
    return *made;
}

jstring text(const char* s) { return java().string(std::u16string(s, s + std::strlen(s))); }

// A driver object with one scale listed over TCP; kept open when asked, so that the worker then only runs commands.
jlong list_scale(const entries& e, const char* address, const char* port, bool kept_open) {
    JNIEnv* const env = java().jni();
    const jlong h = e.create(env, nullptr);
    if (h == 0) fail(3, "create failed");
    if (kept_open) {
        e.set_int(env, nullptr, h, param::ConnectionType, 1);
        if (e.execute(env, nullptr, h, cmd::change_driver_connection_type) != 0) fail(4, "kept-open mode refused");
    }
    e.set_string(env, nullptr, h, param::Ip, text(address));
    e.set_string(env, nullptr, h, param::Port, text(port));
    e.set_string(env, nullptr, h, param::AdminPassword, text("1234"));
    e.set_int(env, nullptr, h, param::Protocol, 1);
    e.set_int(env, nullptr, h, param::ConnectTimeout, 1);
    const CommandType listing = kept_open ? cmd::connect : cmd::add_ip_to_list;
    if (const jint r = e.execute(env, nullptr, h, listing); r != 0) fail(4, ("listing answered " + std::to_string(r)).c_str());
    return h;
}

// Runs `step` over and over on a thread of its own; a failure before the exit ends the host with 5.
template <class Step>
void keep_running(Step step) {
    std::thread([step] {
        while (true) {
            if (step() != 0 && !exiting.load()) fail(5, "a call failed before the exit");
            rounds.fetch_add(1);
        }
    }).detach();
}

// The host's standard output goes away in the middle of its work: whatever descriptor the library opens
// next takes its number. Every call must still succeed, and the scale must get nothing but frames.
[[noreturn]] void close_stdout_midway(const entries& e, int argc, char** argv) {
    if (argc != 6) fail(2, "closed-stdout needs the scale's address and port and a folder");
    JNIEnv* const env = java().jni();
    const jlong h = list_scale(e, argv[3], argv[4], false);
    if (e.execute(env, nullptr, h, cmd::get_serial_number) != 0) fail(5, "the first serial number read failed");
    const std::string folder = argv[5];
    const jbyteArray folder_bytes = java().bytes(std::vector<jbyte>(folder.begin(), folder.end()));
    // A warning each round (its input is missing), written at once by the thread that logs it; a short
    // pause keeps the log file below its rotation size, so that it holds every serial number read.
    const jlong noisy = e.create(env, nullptr);
    if (noisy == 0) fail(3, "create failed");
    std::atomic<bool> done{false};
    std::thread warner([&e, noisy, &done] {
        while (!done.load()) {
            e.execute(nullptr, nullptr, noisy, cmd::change_driver_root_folder);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ::close(STDOUT_FILENO);
    for (int n = 0; n < 300; ++n)
        if (e.execute(nullptr, nullptr, h, cmd::get_serial_number) != 0) fail(5, "a serial number read failed");
    e.set_bytes(env, nullptr, h, param::FolderForSaveFile, folder_bytes);
    e.set_int(env, nullptr, h, param::FileType, 4);
    if (e.execute(nullptr, nullptr, h, cmd::get_file) != 0) fail(5, "the fetch failed");
    done.store(true);
    warner.join();
    std::exit(0);
}

// The host's stdio lock is held while the library has a record to write and descriptor 1 changes hands:
// the library must neither flush the host's line nor write its record into its own connection.
[[noreturn]] void hold_stdout_lock(const entries& e, int argc, char** argv) {
    if (argc != 5) fail(2, "stdout-lock needs the scale's address and port");
    JNIEnv* const env = java().jni();
    const jlong h = list_scale(e, argv[3], argv[4], false);
    // A first exchange makes the object's network objects: after the close, its connection is the first
    // descriptor the library opens.
    if (e.execute(env, nullptr, h, cmd::get_model_scale_version) != 0) fail(5, "the model version read failed");
    const jlong noisy = e.create(env, nullptr);
    if (noisy == 0) fail(3, "create failed");
    ::flockfile(stdout);
    std::fputs("HOST-BUFFERED-LINE\n", stdout);  // a file: fully buffered, it stays in the buffer
    // Its input is missing: it logs a warning, written at once, so it waits for the lock this thread holds.
    std::thread warner([&e, noisy] {
        if (e.execute(nullptr, nullptr, noisy, cmd::change_driver_root_folder) != -7) fail(5, "the warning command did not answer -7");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(STDOUT_FILENO);
    std::atomic<jint> read{1};
    std::thread reader([&e, h, &read] { read.store(e.execute(nullptr, nullptr, h, cmd::get_serial_number)); });
    // The request is on the wire, its connection holding number 1, when the lock goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::funlockfile(stdout);
    reader.join();
    warner.join();
    if (read.load() != 0) fail(5, ("the serial number read answered " + std::to_string(read.load())).c_str());
    // The line has nowhere to go: at exit stdio must not write it to whatever holds number 1 then.
    ::__fpurge(stdout);
    std::exit(0);
}

// The thread the exit handler waits for; made before the exit, never destroyed.
std::thread* joined_at_exit = nullptr;

void join_the_worker() {
    if (joined_at_exit && joined_at_exit->joinable()) joined_at_exit->join();
}

[[noreturn]] void exit_while_a_command_runs(const entries& e, int argc, char** argv) {
    if (argc != 5) fail(2, "exit-join needs the scale's address and port");
    const jlong h = list_scale(e, argv[3], argv[4], false);
    std::atomic<bool> started{false};
    joined_at_exit = new std::thread([e, h, &started] {
        started.store(true);
        if (e.execute(nullptr, nullptr, h, cmd::get_serial_number) != 0) fail(5, "the serial number read failed");
    });
    while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The scale answers late: the read is waiting for its reply when the exit begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::exit(0);
}

// Ends the host with 10 once `seconds` have passed: a call that never returns must fail the run, not hang it.
void watchdog(int seconds, const char* why) {
    std::thread([seconds, why] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        fail(10, why);
    }).detach();
}

// Runs `call` and ends the host when it took longer than a second.
template <class Call>
auto within_a_second(const char* what, Call call) {
    const auto start = std::chrono::steady_clock::now();
    const auto answer = call();
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) fail(8, (std::string(what) + " took longer than 1 s").c_str());
    return answer;
}

// A host thread is stuck in a write to standard output, holding stdout's lock, once standard output is no
// longer the host's file: the library must not wait for that lock.
[[noreturn]] void block_in_a_stdout_write(const entries& e, int argc, char** argv) {
    if (argc != 4) fail(2, "blocked-stdout needs its form: pipe or closed");
    const std::string form = argv[3];
    watchdog(30, "the commands did not end within 30 s");
    // The first object sets the log up: standard output is noted now.
    const jlong h = e.create(nullptr, nullptr);
    const jlong noisy = e.create(nullptr, nullptr);
    if (h == 0 || noisy == 0) fail(3, "create failed");
    int reader = -1;  // the other end, which nobody reads until the end
    if (form == "pipe") {
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) != STDOUT_FILENO) fail(2, "no pipe");
        ::close(ends[1]);
        reader = ends[0];
    } else if (form == "closed") {
        ::close(STDOUT_FILENO);
        // Its warning is written at once: the library finds standard output closed.
        if (e.execute(nullptr, nullptr, noisy, cmd::change_driver_root_folder) != -7) fail(5, "the warning command did not answer -7");
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) fail(2, "no socket pair");
        if (ends[0] != STDOUT_FILENO) fail(2, "the host's socket did not take number 1");
        reader = ends[1];
    } else {
        fail(2, "blocked-stdout: unknown form");
    }
    std::atomic<bool> written{false};
    std::thread writer([&written] {
        const std::vector<char> text(300000, 'h');
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        written.store(true);
    });
    // The writer holds the lock, and after a while it is still in its write: it is stuck there.
    while (::ftrylockfile(stdout) == 0) {
        ::funlockfile(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (written.load()) fail(9, "the host's write did not block");

    std::thread commands([&e, h] {
        for (int n = 0; n < 100; ++n) {
            if (within_a_second("a command", [&] { return e.execute(nullptr, nullptr, h, cmd::get_driver_version); }) != 0)
                fail(5, "a command failed");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::thread warner([&e, noisy] {
        if (within_a_second("the warning command", [&] { return e.execute(nullptr, nullptr, noisy, cmd::change_driver_root_folder); }) != -7)
            fail(5, "the warning command did not answer -7");
    });
    std::thread creator([&e] {
        const jlong made = within_a_second("create", [&] { return e.create(nullptr, nullptr); });
        if (made == 0) fail(3, "create failed");
        if (within_a_second("destroy", [&] { return e.destroy(nullptr, nullptr, made); }) != made) fail(5, "destroy failed");
    });
    commands.join();
    warner.join();
    creator.join();
    if (written.load()) fail(9, "the host's write ended before the commands did");

    // Only the host's own bytes ever reach its pipe or socket.
    char chunk[65536];
    std::size_t got = 0;
    while (got < 300000) {
        const ssize_t n = ::read(reader, chunk, sizeof chunk);
        if (n <= 0) fail(9, "the host's write did not arrive whole");
        for (ssize_t k = 0; k < n; ++k)
            if (chunk[k] != 'h') fail(9, "text of the library's reached the host's descriptor");
        got += static_cast<std::size_t>(n);
    }
    writer.join();
    if (got != 300000) fail(9, "more than the host's write reached its descriptor");
    std::exit(0);
}

// A host thread that holds stdout's lock runs a command between two halves of its line, round after round,
// while another thread's records keep the log's writer busy.
[[noreturn]] void run_commands_holding_the_stdout_lock(const entries& e, int argc, char** argv) {
    if (argc != 5) fail(2, "stdout-rounds needs its form (same or moved) and a file");
    const std::string form = argv[3];
    watchdog(40, "the rounds did not end within 40 s");
    const jlong h = e.create(nullptr, nullptr);
    const jlong busy = e.create(nullptr, nullptr);
    if (h == 0 || busy == 0) fail(3, "create failed");
    if (form == "moved") {
        const int file = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0 || ::dup2(file, STDOUT_FILENO) != STDOUT_FILENO) fail(2, "cannot put the file over standard output");
        ::close(file);
    } else if (form != "same") {
        fail(2, "stdout-rounds: unknown form");
    }
    std::atomic<bool> done{false};
    // A short pause keeps the log file below its rotation size, so that it holds every record of the rounds.
    std::thread others([&e, busy, &done] {
        while (!done.load()) {
            if (e.execute(nullptr, nullptr, busy, cmd::get_driver_version) != 0) fail(5, "a command failed");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 2000; ++round) {
        ::flockfile(stdout);
        ::fputs_unlocked(("<H" + std::to_string(round) + "|").c_str(), stdout);
        if (e.execute(nullptr, nullptr, h, cmd::change_driver_root_folder) != -7) fail(5, "the warning command did not answer -7");
        ::fputs_unlocked("H>\n", stdout);
        ::funlockfile(stdout);
    }
    done.store(true);
    others.join();
    std::exit(0);
}

entries entries_of(void* module) {
    entries e;
    e.create = reinterpret_cast<create_fn>(entry(module, "create"));
    e.destroy = reinterpret_cast<destroy_fn>(entry(module, "destroy"));
    e.execute = reinterpret_cast<execute_fn>(entry(module, "executeCommand"));
    e.set_int = reinterpret_cast<set_int_fn>(entry(module, "setIntParam"));
    e.set_string = reinterpret_cast<set_string_fn>(entry(module, "setStringParam"));
    e.set_bytes = reinterpret_cast<set_bytes_fn>(entry(module, "setBytesArrayParam"));
    if (!e.create || !e.destroy || !e.execute || !e.set_int || !e.set_string || !e.set_bytes) fail(2, "entry points missing");
    return e;
}

// The library goes while a driver object of it is alive: whatever it leaves behind that points into it
// (a thread-exit destructor, an exit handler, a thread) would crash the host once it is unmapped.
[[noreturn]] void unload_with_an_object_alive(void* module, const char* library, int argc, char** argv) {
    if (argc != 3 && argc != 5) fail(2, "unload takes either no scale or its address and port");
    const entries e = entries_of(module);
    std::thread([&e, argc, argv] {
        const jlong h = argc == 5 ? list_scale(e, argv[3], argv[4], true) : e.create(nullptr, nullptr);
        if (h == 0) fail(3, "create failed");
        if (e.execute(nullptr, nullptr, h, cmd::get_driver_version) != 0) fail(5, "the version read failed");
        if (e.execute(nullptr, nullptr, h, cmd::change_driver_root_folder) != -7) fail(5, "the warning command did not answer -7");
    }).join();
    if (dlclose(module) != 0) fail(7, dlerror());
    // Gone for good, or the test learns nothing: the loader keeps a library that something still points into.
    if (dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) fail(7, "the library stayed loaded after dlclose");
    // A load after it works.
    void* again = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!again) fail(2, dlerror());
    const entries e2 = entries_of(again);
    const jlong h = e2.create(nullptr, nullptr);
    if (h == 0) fail(3, "create failed after the library was loaded again");
    if (e2.execute(nullptr, nullptr, h, cmd::get_driver_version) != 0) fail(5, "the version read failed after the library was loaded again");
    if (e2.destroy(nullptr, nullptr, h) != h) fail(5, "destroy failed after the library was loaded again");
    if (dlclose(again) != 0) fail(7, dlerror());
    std::exit(0);
}

void start_worker(const entries& e, const std::string& mode, int argc, char** argv) {
    if (mode == "local") {
        const jlong h = e.create(nullptr, nullptr);
        if (h == 0) fail(3, "create failed");
        keep_running([e, h] { return e.execute(nullptr, nullptr, h, cmd::get_driver_version); });
    } else if (mode == "kept-open") {
        if (argc != 5) fail(2, "kept-open needs the scale's address and port");
        const jlong h = list_scale(e, argv[3], argv[4], true);
        keep_running([e, h] { return e.execute(nullptr, nullptr, h, cmd::get_serial_number); });
    } else if (mode == "loud") {
        for (int n = 0; n < 4; ++n) {
            const jlong h = e.create(nullptr, nullptr);
            if (h == 0) fail(3, "create failed");
            // The command's input is missing: it answers -7 after its warning, every time.
            std::thread([e, h] {
                while (true) {
                    if (e.execute(nullptr, nullptr, h, cmd::change_driver_root_folder) != -7 && !exiting.load())
                        fail(5, "the command did not answer that its input is missing");
                    rounds.fetch_add(1);
                }
            }).detach();
        }
    } else if (mode == "create") {
        keep_running([e] {
            const jlong h = e.create(nullptr, nullptr);
            return h != 0 && e.destroy(nullptr, nullptr, h) == h ? 0 : 1;
        });
    } else if (mode == "fetch") {
        if (argc != 6) fail(2, "fetch needs the scale's address and port and a folder");
        const jlong h = list_scale(e, argv[3], argv[4], false);
        // The folder's bytes are made here, once: the fake environment stays on this thread.
        const std::string folder = argv[5];
        const jbyteArray folder_bytes = java().bytes(std::vector<jbyte>(folder.begin(), folder.end()));
        JNIEnv* const env = java().jni();
        keep_running([e, h, env, folder_bytes] {
            e.set_bytes(env, nullptr, h, param::FolderForSaveFile, folder_bytes);
            e.set_int(nullptr, nullptr, h, param::FileType, 4);
            return e.execute(nullptr, nullptr, h, cmd::get_file);
        });
    } else {
        fail(2, "unknown mode");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) fail(2, "usage: exiting_host <library> [mode [address port]]");
    const std::string mode = argc > 2 ? argv[2] : "alive";
    // Registered before the library loads, so it runs after the library's own exit handler.
    if (mode == "exit-join") std::atexit(join_the_worker);
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) fail(2, dlerror());
    if (mode == "unload") unload_with_an_object_alive(module, argv[1], argc, argv);
    const entries e = entries_of(module);

    if (mode == "closed-stdout") close_stdout_midway(e, argc, argv);
    if (mode == "blocked-stdout") block_in_a_stdout_write(e, argc, argv);
    if (mode == "stdout-rounds") run_commands_holding_the_stdout_lock(e, argc, argv);
    if (mode == "stdout-lock") hold_stdout_lock(e, argc, argv);
    if (mode == "exit-join") exit_while_a_command_runs(e, argc, argv);
    if (mode == "alive") {
        // Neither entry point touches the JNI environment.
        const jlong handle = e.create(nullptr, nullptr);
        if (handle == 0) fail(3, "create failed");
        e.execute(nullptr, nullptr, handle, cmd::change_driver_lang);
        std::exit(0);
    }

    start_worker(e, mode, argc, argv);
    // Some rounds first, then a moment that differs from run to run, so the exit meets the worker
    // anywhere in its call. A fetch takes most of a second (the scale prepares the file's digest).
    const bool fetching = mode == "fetch";
    const int first_rounds = fetching ? 1 : 20;
    const unsigned spread_us = fetching ? 1000000 : 2000;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rounds.load() < first_rounds)
        if (std::chrono::steady_clock::now() > until) fail(6, "the worker made no progress");
        else std::this_thread::sleep_for(std::chrono::microseconds(100));
    std::this_thread::sleep_for(std::chrono::microseconds(std::random_device()() % spread_us));
    exiting.store(true);
    std::exit(0);
}
