#pragma once
// A small JNI environment for calling the library's entry points without a JVM: the JVM does not
// exist on every platform the library ships for (no Windows JVM runs here). It provides the few
// classes and JNI functions the entry points use, and watches them as -Xcheck:jni would: a JNI call
// with an exception pending, a local reference used after it was deleted, too many local references
// alive at once. Any other JNI function stops the program, naming its slot in the function table.

#include <jni.h>

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fakejni {

enum class kind { class_ref, string, byte_array, object_array, list, integer, byte, throwable };

struct value {
    kind k;
    std::u16string text;      // string (UTF-16, as Java holds it); class or throwable name
    std::vector<jbyte> bytes;  // byte_array
    std::vector<std::shared_ptr<value>> items;  // list, object_array
    jint number = 0;           // integer, byte
};

struct method;

class env {
public:
    env();
    ~env();
    env(const env&) = delete;
    env& operator=(const env&) = delete;

    JNIEnv* jni() { return &env_; }

    // Values made by the test, as the JVM would pass them in.
    jstring string(const std::u16string& text);
    jbyteArray bytes(const std::vector<jbyte>& data);
    jobject list();
    jclass driver_class();  // driver.TovalenPrintScalesDriver, whose static methods the entry points call
    // The same class as an application compiles it from the interface: the native methods only.
    jclass driver_class_without_helper();

    // What the library handed back.
    std::u16string text_of(jobject string) const;
    std::vector<std::shared_ptr<value>> items_of(jobject list) const;

    // The next `count` calls of a Java method (e.g. "java/util/ArrayList.add") throw instead, after `skip` calls.
    void throw_from(const std::string& method, int skip = 0, int count = 1);

    // Misuse seen since the last call of take_faults.
    std::vector<std::string> take_faults();
    // The most local references alive at once since the last call of take_peak_refs, above those alive before.
    int take_peak_refs();
    bool exception_pending() const { return pending_ != nullptr; }
    int value_of_calls = 0;  // calls of Byte.valueOf in this environment

    // Internals used by the function table.
    jobject make(std::shared_ptr<value> v);
    value* live(jobject ref, const char* where);
    std::shared_ptr<value> shared(jobject ref, const char* where);  // nullptr (and a fault) for a deleted or unknown reference
    void fault(const std::string& text) { faults_.push_back(text); }
    bool check_no_pending(const char* where);
    void raise(const std::u16string& name);
    void clear_pending() { pending_.reset(); }
    void drop(jobject ref);
    const method* find_method(const value& cls, const char* name, const char* signature);
    bool should_throw(const method& m);

private:
    struct ref {
        std::shared_ptr<value> target;
        bool alive = true;
    };
    JNINativeInterface_ table_{};
    JNIEnv env_{};
    std::deque<ref> refs_;  // never shrinks: a stale jobject still points at its entry
    int alive_ = 0;
    int peak_ = 0;
    int base_ = 0;
    std::shared_ptr<value> pending_;
    std::vector<std::string> faults_;
    struct injected {
        int skip;
        int count;
    };
    std::map<std::string, injected> throws_;
    std::set<const value*> without_helper_;
};

// Byte.valueOf's object for a byte: one per value for the whole process, as the JVM's cache.
std::shared_ptr<value> boxed_byte(jbyte b);

// The UTF-8 and UTF-16 conversions of java.lang.String, written out here so that the library's own
// conversions are checked against an independent reading.
std::string java_utf8(const std::u16string& text);     // String.getBytes("UTF-8")
std::u16string java_utf16(const std::string& bytes);  // new String(bytes, "UTF-8")

}  // namespace fakejni
