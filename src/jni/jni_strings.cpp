/*
 * Converts Java strings and byte arrays to native text and bytes and back, and fills Java
 * ArrayList objects with results. Every JNI step is followed by java_failed, which clears a
 * pending exception, so each function answers empty text, an empty buffer, nullptr or false
 * instead of leaving an exception pending. local_ref releases each local reference on every return
 * path. java_list looks up the ArrayList methods once when it is built. Its add_bytes hands a
 * whole byte array to a static Java helper when the calling class has one, and otherwise stores
 * shared Byte objects in blocks.
 */
#include "jni/jni_strings.h"

#include "log/logger.h"
#include "utils/device_utils.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace {

// Drops a pending Java exception after a failed JNI call, so no further JNI call runs with one pending.
bool java_failed(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

// Deletes the held local reference when the scope ends, so every early return releases it; a null
// reference is skipped.
struct local_ref {
    JNIEnv* env;
    jobject ref;
    ~local_ref() {
        if (ref) env->DeleteLocalRef(ref);
    }
};

}  // namespace

// Any failing step gives empty text, the same as a null string, so a caller cannot tell a failure
// from an empty or null input.
std::wstring jstring_to_wstring(JNIEnv* env, jstring text) {
    if (!text) return {};
    local_ref string_class{env, env->GetObjectClass(text)};
    if (!string_class.ref) return {};
    jmethodID get_bytes = env->GetMethodID(static_cast<jclass>(string_class.ref), "getBytes", "(Ljava/lang/String;)[B");
    if (!get_bytes || java_failed(env)) return {};
    local_ref charset{env, env->NewStringUTF("UTF-8")};
    if (!charset.ref || java_failed(env)) return {};
    local_ref array{env, env->CallObjectMethod(text, get_bytes, charset.ref)};
    if (java_failed(env) || !array.ref) return {};
    const byte_buffer bytes = jbytes_to_buffer(env, static_cast<jbyteArray>(array.ref));
    std::string narrow;
    narrow.reserve(bytes.size());
    // The UTF-8 bytes are copied unchanged into a narrow string and left to device_utils::wstr to
    // turn into wide text.
    for (std::byte b : bytes) narrow.push_back(static_cast<char>(b));
    return device_utils::wstr(narrow);
}

// A zero-length array skips the region copy; an exception pending after the copy drops the whole
// buffer rather than returning a partly filled one.
byte_buffer jbytes_to_buffer(JNIEnv* env, jbyteArray array) {
    if (!array) return {};
    const jsize size = env->GetArrayLength(array);
    byte_buffer out(static_cast<std::size_t>(size));
    if (size > 0) env->GetByteArrayRegion(array, 0, size, reinterpret_cast<jbyte*>(out.data()));
    if (java_failed(env)) return {};
    return out;
}

jstring utf8_to_jstring(JNIEnv* env, const std::string& text) {
    local_ref string_class{env, env->FindClass("java/lang/String")};
    if (!string_class.ref || java_failed(env)) return nullptr;
    jmethodID ctor = env->GetMethodID(static_cast<jclass>(string_class.ref), "<init>", "([BLjava/lang/String;)V");
    if (!ctor || java_failed(env)) return nullptr;
    local_ref bytes{env, env->NewByteArray(static_cast<jsize>(text.size()))};
    if (!bytes.ref || java_failed(env)) return nullptr;
    // Empty text skips the region copy and yields a zero-length array, so the result is an empty
    // Java string rather than nullptr.
    if (!text.empty())
        env->SetByteArrayRegion(static_cast<jbyteArray>(bytes.ref), 0, static_cast<jsize>(text.size()),
                                reinterpret_cast<const jbyte*>(text.data()));
    local_ref charset{env, env->NewStringUTF("UTF-8")};
    if (!charset.ref || java_failed(env)) return nullptr;
    // The new string is not wrapped in local_ref because it is returned; the caller owns that
    // local reference, and java_list::add deletes it.
    jobject result = env->NewObject(static_cast<jclass>(string_class.ref), ctor, bytes.ref, charset.ref);
    if (java_failed(env)) return nullptr;
    return static_cast<jstring>(result);
}

// A failed lookup leaves the method ID null, so clear and add later return false instead of
// calling through a null ID. The IDs come from ArrayList and are used on `list`.
java_list::java_list(JNIEnv* env, jobject list) : env_(env), list_(list) {
    class_ = env_->FindClass("java/util/ArrayList");
    if (!class_ || java_failed(env_)) return;
    add_ = env_->GetMethodID(class_, "add", "(Ljava/lang/Object;)Z");
    if (java_failed(env_)) add_ = nullptr;
    clear_ = env_->GetMethodID(class_, "clear", "()V");
    if (java_failed(env_)) clear_ = nullptr;
}

java_list::~java_list() {
    if (class_) env_->DeleteLocalRef(class_);
}

bool java_list::clear() {
    if (!clear_) return false;
    env_->CallVoidMethod(list_, clear_);
    return !java_failed(env_);
}

bool java_list::add(jobject element) {
    // The reference is taken over before the checks, so it is deleted even when the element is
    // null or add_ is missing.
    local_ref owned{env_, element};
    if (!element || !add_) return false;
    // The boolean that ArrayList.add returns is ignored; only a Java exception counts as a
    // failure.
    env_->CallBooleanMethod(list_, add_, element);
    return !java_failed(env_);
}

namespace {
// Finds a class and one constructor when built; each call boxes a value, giving nullptr when the
// lookup or the construction failed.
struct boxer {
    JNIEnv* env;
    local_ref cls;
    jmethodID ctor = nullptr;
    boxer(JNIEnv* e, const char* class_name, const char* signature) : env(e), cls{e, e->FindClass(class_name)} {
        if (!cls.ref || java_failed(env)) return;
        ctor = env->GetMethodID(static_cast<jclass>(cls.ref), "<init>", signature);
        if (java_failed(env)) ctor = nullptr;
    }
    template <class Value>
    jobject operator()(Value value) {
        if (!ctor) return nullptr;
        jobject boxed = env->NewObject(static_cast<jclass>(cls.ref), ctor, value);
        return java_failed(env) ? nullptr : boxed;
    }
};
}  // namespace

// A temporary boxer is built on each call, so Integer and its constructor are looked up again
// every time; a failed boxing reaches add as null and gives false.
bool java_list::add_integer(jint value) { return add(boxer(env_, "java/lang/Integer", "(I)V")(value)); }

namespace {

// Byte.valueOf's 256 shared objects as global references, indexed by the unsigned byte: looked up
// once per process and kept for its life, so that boxing a byte costs no JNI call.
class shared_bytes {
public:
    // nullptr when a lookup failed (its exception cleared); a later call tries the missing ones again.
    const jobject* get(JNIEnv* env) {
        // The acquire load pairs with the release store below: a thread that sees ready_ also sees
        // all 256 filled slots. The second check under the mutex stops two threads from filling
        // the table at once.
        if (ready_.load(std::memory_order_acquire)) return boxes_.data();
        std::lock_guard<std::mutex> lock(mutex_);
        if (ready_.load(std::memory_order_relaxed)) return boxes_.data();
        local_ref cls{env, env->FindClass("java/lang/Byte")};
        if (java_failed(env) || !cls.ref) return nullptr;
        jmethodID value_of = env->GetStaticMethodID(static_cast<jclass>(cls.ref), "valueOf", "(B)Ljava/lang/Byte;");
        if (java_failed(env) || !value_of) return nullptr;
        // Filled slots are skipped, so a retry after a partial failure looks up only the missing
        // ones.
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            if (boxes_[i]) continue;
            local_ref boxed{env, env->CallStaticObjectMethod(static_cast<jclass>(cls.ref), value_of,
                                                            static_cast<jbyte>(static_cast<std::uint8_t>(i)))};
            if (java_failed(env) || !boxed.ref) return nullptr;
            // A global reference stays valid across native calls and threads; these are never
            // deleted.
            boxes_[i] = env->NewGlobalRef(boxed.ref);
            if (!boxes_[i]) {
                java_failed(env);
                return nullptr;
            }
        }
        ready_.store(true, std::memory_order_release);
        return boxes_.data();
    }

private:
    std::mutex mutex_;
    std::atomic<bool> ready_{false};
    std::array<jobject, 256> boxes_{};
};

// Which way byte outputs go, said once per process for each way: a driver class without the helper
// would otherwise only show as slower byte outputs.
void log_byte_route(bool helper) {
    // Slot 0 is the one-by-one route and slot 1 the helper route; exchange returns the previous
    // value, so only the first call for each route logs, even when calls race.
    static std::atomic<bool> said[2];
    if (said[helper ? 1 : 0].exchange(true)) return;
    Logger::i(helper ? "byte outputs: through the driver's addBytes"
                     : "byte outputs: one by one (the driver class has no addBytes)");
}

}  // namespace

bool java_list::add_bytes(jclass driver, const byte_buffer& bytes) {
    // The limit matches jsize, the 32-bit length of every Java array.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return false;  // no Java array holds it
    if (!driver) return false;
    // A missing method leaves NoSuchMethodError pending; it is cleared before any further JNI
    // call.
    jmethodID add_all = env_->GetStaticMethodID(driver, "addBytes", "(Ljava/util/ArrayList;[B)V");
    if (!add_all) {
        // An application's own copy of the driver class may declare only the native methods.
        env_->ExceptionClear();
        log_byte_route(false);
        return add_bytes_without_helper(bytes);
    }
    log_byte_route(true);
    // One copy into a Java byte array; the helper does all the boxing in Java.
    local_ref array{env_, env_->NewByteArray(static_cast<jsize>(bytes.size()))};
    if (java_failed(env_) || !array.ref) return false;
    env_->SetByteArrayRegion(static_cast<jbyteArray>(array.ref), 0, static_cast<jsize>(bytes.size()),
                             reinterpret_cast<const jbyte*>(bytes.data()));
    if (java_failed(env_)) return false;
    env_->CallStaticVoidMethod(driver, add_all, list_, array.ref);
    return !java_failed(env_);
}

// Every method and class is looked up again on each call; any failed lookup returns false before
// the list is touched.
bool java_list::add_bytes_without_helper(const byte_buffer& bytes) {
    static shared_bytes boxes;
    const jobject* shared = boxes.get(env_);
    if (!shared || !class_) return false;
    // One growth of the list's array instead of some forty for megabytes, as the helper does.
    jmethodID size = env_->GetMethodID(class_, "size", "()I");
    if (java_failed(env_) || !size) return false;
    jmethodID ensure_capacity = env_->GetMethodID(class_, "ensureCapacity", "(I)V");
    if (java_failed(env_) || !ensure_capacity) return false;
    jmethodID add_all = env_->GetMethodID(class_, "addAll", "(Ljava/util/Collection;)Z");
    if (java_failed(env_) || !add_all) return false;
    local_ref object_class{env_, env_->FindClass("java/lang/Object")};
    if (java_failed(env_) || !object_class.ref) return false;
    local_ref arrays{env_, env_->FindClass("java/util/Arrays")};
    if (java_failed(env_) || !arrays.ref) return false;
    jmethodID as_list = env_->GetStaticMethodID(static_cast<jclass>(arrays.ref), "asList", "([Ljava/lang/Object;)Ljava/util/List;");
    if (java_failed(env_) || !as_list) return false;

    const jint held = env_->CallIntMethod(list_, size);
    if (java_failed(env_)) return false;
    // Capacity is reserved only when the sum fits in a jint: with 10 elements held and 3 bytes,
    // ensureCapacity(13) runs; if INT32_MAX minus the held count is below the byte count, the step
    // is skipped and the list grows as usual.
    if (held >= 0 && static_cast<std::size_t>(INT32_MAX - held) >= bytes.size()) {
        env_->CallVoidMethod(list_, ensure_capacity, static_cast<jint>(held + static_cast<jint>(bytes.size())));
        if (java_failed(env_)) return false;
    }
    // The Byte objects go into an Object[] one JNI call each and reach the list a block at a time:
    // storing into an array costs well under half of calling ArrayList.add from here for every byte.
    // One array serves every whole block (addAll copies out of it); a shorter last block gets its own.
    constexpr std::size_t block = 8192;
    local_ref array{env_, nullptr};
    std::size_t array_length = 0;
    // With 20000 bytes, the blocks are 8192, 8192 and 3616. The array made for the first block is
    // refilled for the second, and a 3616-element array replaces it for the last. The old
    // reference is deleted before its replacement is made.
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        const std::size_t n = std::min(block, bytes.size() - at);
        if (n != array_length) {
            if (array.ref) env_->DeleteLocalRef(array.ref);
            array.ref = env_->NewObjectArray(static_cast<jsize>(n), static_cast<jclass>(object_class.ref), nullptr);
            if (java_failed(env_) || !array.ref) return false;
            array_length = n;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Each element is the shared Byte for the unsigned byte value, so no new object is
            // boxed.
            env_->SetObjectArrayElement(static_cast<jobjectArray>(array.ref), static_cast<jsize>(i),
                                        shared[std::to_integer<std::uint8_t>(bytes[at + i])]);
            if (java_failed(env_)) return false;
        }
        // Arrays.asList gives a fixed-size view backed by the array. addAll copies its elements
        // before the next block overwrites the array, and the view's reference is released at the
        // end of each block.
        local_ref view{env_, env_->CallStaticObjectMethod(static_cast<jclass>(arrays.ref), as_list, array.ref)};
        if (java_failed(env_) || !view.ref) return false;
        env_->CallBooleanMethod(list_, add_all, view.ref);
        if (java_failed(env_)) return false;
    }
    return true;
}

// A string that could not be made reaches add as null and gives false.
bool java_list::add_string(const std::string& utf8) { return add(utf8_to_jstring(env_, utf8)); }
