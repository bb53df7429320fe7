// A host that loads the shipped library as the JVM does, creates a driver object, runs a command that
// logs, and calls exit(0) without destroying the object: the library's own clean-up at exit then logs
// on a thread whose per-thread objects are already gone. Usage: exiting_host <path of the library>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The entry points' C shapes: JNIEnv* and jclass are pointers, jlong and jint fixed-width integers.
using create_fn = std::int64_t (*)(void*, void*);
using execute_fn = std::int32_t (*)(void*, void*, std::int64_t, std::int32_t);

constexpr std::int32_t change_driver_lang = 90;  // a local command: it sends nothing

void* entry(void* module, const char* name) {
    return dlsym(module, (std::string("Java_driver_TovalenPrintScalesDriver_") + name).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: exiting_host <library>\n");
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 2;
    }
    const auto create = reinterpret_cast<create_fn>(entry(module, "create"));
    const auto execute = reinterpret_cast<execute_fn>(entry(module, "executeCommand"));
    if (!create || !execute) {
        std::fprintf(stderr, "entry points missing\n");
        return 2;
    }
    // Neither entry point touches the JNI environment.
    const std::int64_t handle = create(nullptr, nullptr);
    if (handle == 0) return 3;
    execute(nullptr, nullptr, handle, change_driver_lang);
    std::exit(0);
}
