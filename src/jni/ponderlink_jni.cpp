// The thirteen entry points of driver.TovalenPrintScalesDriver.
// Nothing thrown in here may reach the JVM: an escaping C++ exception would end the host process.

#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "areas/areas.h"
#include "core/device.h"
#include "core/library.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "jni/jni_strings.h"
#include "log/logger.h"
#include "utils/device_utils.h"

// extern "C" keeps the exported names unmangled, so the JVM can find the
// Java_driver_TovalenPrintScalesDriver_ symbols.
#define PONDERLINK_EXPORT extern "C" JNIEXPORT

namespace {

// The handle is the device's address widened to 64 bits (sign-extended on a 32-bit build).
jlong to_handle(void* address) { return static_cast<jlong>(reinterpret_cast<std::intptr_t>(address)); }
// Reverses to_handle through intptr_t, so a handle returned by create gives back the same device
// address.
void* to_address(jlong handle) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(handle)); }

// An empty result is treated by every caller as an unknown handle and answered with
// err::unexpected.
std::shared_ptr<device> find(jlong handle) { return library::instance().find_device(to_address(handle)); }

// Logging is itself wrapped, so a throw while building or writing the message cannot escape from
// inside a catch handler.
void log_escape(const char* where, const std::exception* e) {
    try {
        Logger::e(std::string(where) + (e ? e->what() : "unknown exception"));
    } catch (...) {
    }
}

// Logs any exception from `f` under the `where` prefix and turns it into err::unexpected, so each
// int entry point returns a code instead of throwing.
template <class F>
jint guarded(const char* where, F&& f) {
    try {
        return f();
    } catch (const std::exception& e) {
        log_escape(where, &e);
    } catch (...) {
        log_escape(where, nullptr);
    }
    return err::unexpected;
}

// Runs a getter on the output map and, on 0, replaces the list's content with `fill`.
template <class Get, class Fill>
jint get_into_list(JNIEnv* env, jlong handle, jobject list, const char* where, Get&& get, Fill&& fill) {
    // The order is handle, list, getter, then fill: the list is cleared only after the getter
    // returns 0, so a failing getter leaves Java's list as it was. A failing clear or fill gives
    // err::unexpected and may leave the list partly filled.
    return guarded(where, [&]() -> jint {
        auto d = find(handle);
        if (!d) return err::unexpected;
        if (!list) {
            Logger::e(std::string(where) + "null list");
            return err::unexpected;
        }
        // The getter writes into the caller's variable, captured by reference, and `fill` reads
        // that same variable afterwards.
        int result = get(*d);
        if (result != err::ok) return result;
        java_list out(env, list);
        if (!out.clear() || !fill(out)) return err::unexpected;
        return err::ok;
    });
}

}  // namespace

// The address starts as nullptr, so a create_device that sets nothing gives handle 0, the same
// value a thrown exception gives.
PONDERLINK_EXPORT jlong JNICALL Java_driver_TovalenPrintScalesDriver_create(JNIEnv*, jclass) {
    try {
        Logger::init_log("jni_");
        Logger::set_filter(2);
        register_areas();
        void* address = nullptr;
        library::instance().create_device(&address);
        return to_handle(address);
    } catch (const std::exception& e) {
        log_escape("create err: ", &e);
    } catch (...) {
        log_escape("create err: ", nullptr);
    }
    return 0;
}

// Returns the handle on success and -1 when destruction fails or throws.
PONDERLINK_EXPORT jlong JNICALL Java_driver_TovalenPrintScalesDriver_destroy(JNIEnv*, jclass, jlong handle) {
    try {
        void* address = to_address(handle);
        return library::instance().destroy_device(&address) ? handle : -1;
    } catch (const std::exception& e) {
        log_escape("destroy err: ", &e);
    } catch (...) {
        log_escape("destroy err: ", nullptr);
    }
    return -1;
}

PONDERLINK_EXPORT jint JNICALL Java_driver_TovalenPrintScalesDriver_setIntParam(JNIEnv*, jclass, jlong handle, jint param,
                                                                                 jint value) {
    return guarded("setIntParam err: ", [&]() -> jint {
        auto d = find(handle);
        return d ? d->set_int_param(param, value) : err::unexpected;
    });
}

PONDERLINK_EXPORT jint JNICALL Java_driver_TovalenPrintScalesDriver_setStringParam(JNIEnv* env, jclass, jlong handle,
                                                                                    jint param, jstring value) {
    return guarded("setStringParam err: ", [&]() -> jint {
        auto d = find(handle);
        // A null Java string arrives at the device as empty text.
        return d ? d->set_string_param(param, jstring_to_wstring(env, value)) : err::unexpected;
    });
}

PONDERLINK_EXPORT jint JNICALL Java_driver_TovalenPrintScalesDriver_setBytesArrayParam(JNIEnv* env, jclass, jlong handle,
                                                                                        jint param, jbyteArray value) {
    return guarded("setBytesArrayParam err: ", [&]() -> jint {
        auto d = find(handle);
        // A null array is stored as an empty one.
        return d ? d->set_bytes_array_param(param, jbytes_to_buffer(env, value)) : err::unexpected;
    });
}

PONDERLINK_EXPORT jint JNICALL Java_driver_TovalenPrintScalesDriver_getIntParam(JNIEnv* env, jclass, jlong handle, jint param,
                                                                                 jobject list) {
    // The Integer is added only after get_int_param returns 0, so the starting 0 never reaches
    // Java on a failure.
    int value = 0;
    return get_into_list(
        env, handle, list, "getIntParam err: ", [&](device& d) { return d.get_int_param(param, value); },
        [&](java_list& out) { return out.add_integer(value); });
}

PONDERLINK_EXPORT jint JNICALL Java_driver_TovalenPrintScalesDriver_getStringParam(JNIEnv* env, jclass, jlong handle,
                                                                                    jint param, jobject list) {
    std::string text;
    return get_into_list(
        env, handle, list, "getStringParam err: ",
        [&](device& d) { return d.get_param_as_text(param, text); },
        [&](java_list& out) { return out.add_string(text); });
}

// The calling class is passed on so that add_bytes can look for its addBytes helper.
PONDERLINK_EXPORT jint JNICALL Java_driver_TovalenPrintScalesDriver_getBytesArrayParam(JNIEnv* env, jclass driver, jlong handle,
                                                                                        jint param, jobject list) {
    byte_buffer value;
    return get_into_list(
        env, handle, list, "getBytesArrayParam err: ",
        [&](device& d) { return d.get_bytes_array_param(param, value); },
        [&](java_list& out) { return out.add_bytes(driver, value); });
}

// The device's command result passes through unchanged; only an exception becomes err::unexpected.
PONDERLINK_EXPORT jint JNICALL Java_driver_TovalenPrintScalesDriver_executeCommand(JNIEnv*, jclass, jlong handle, jint command) {
    return guarded("executeCommand err: ", [&]() -> jint {
        auto d = find(handle);
        return d ? d->do_command(command) : err::unexpected;
    });
}

PONDERLINK_EXPORT jint JNICALL Java_driver_TovalenPrintScalesDriver_changeLocale(JNIEnv* env, jclass, jlong handle, jstring name) {
    return guarded("changeLocale err: ", [&]() -> jint {
        auto d = find(handle);
        return d ? d->change_locale(jstring_to_wstring(env, name)) : err::unexpected;
    });
}

// Any failure gives an empty string; nullptr comes back only when Java threw inside
// utf8_to_jstring.
PONDERLINK_EXPORT jstring JNICALL Java_driver_TovalenPrintScalesDriver_getMemoryLogData(JNIEnv* env, jclass) {
    std::string log;
    try {
        log = Logger::get_memory_log_data();
    } catch (const std::exception& e) {
        log_escape("getMemoryLogData err: ", &e);
        log.clear();
    } catch (...) {
        log.clear();
    }
    return utf8_to_jstring(env, log);
}

// An unknown handle or a failure gives an empty string, because the string return type has no room
// for an error code.
PONDERLINK_EXPORT jstring JNICALL Java_driver_TovalenPrintScalesDriver_getErrorDescription(JNIEnv* env, jclass, jlong handle,
                                                                                           jint code) {
    std::string text;
    try {
        if (auto d = find(handle)) text = d->texts()->get_text(code);
    } catch (const std::exception& e) {
        log_escape("getErrorDescription err: ", &e);
        text.clear();
    } catch (...) {
        text.clear();
    }
    return utf8_to_jstring(env, text);
}

// No code reaches Java from here: an unknown handle, a null list or a failure leaves the list
// unchanged, cleared or partly filled.
PONDERLINK_EXPORT void JNICALL Java_driver_TovalenPrintScalesDriver_getResultList(JNIEnv* env, jclass, jlong handle, jobject list) {
    try {
        auto d = find(handle);
        if (!d || !list) return;
        // The entries are built before the Java list is touched, so a throw while building them
        // leaves the list unchanged.
        const std::vector<std::string> entries = d->result_entries();
        java_list out(env, list);
        if (!out.clear()) return;
        for (const std::string& entry : entries)
            if (!out.add_string(entry)) return;
    } catch (const std::exception& e) {
        log_escape("getResultList err: ", &e);
    } catch (...) {
        log_escape("getResultList err: ", nullptr);
    }
}
