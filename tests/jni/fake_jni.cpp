#include "jni/fake_jni.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fakejni {

// A row of the methods table; its address is handed out as the jmethodID and cast back on each
// call.
struct method {
    const char* cls;
    const char* name;
    const char* signature;
};

namespace {

// Every Java method the entry points may call, and nothing more.
const method methods[] = {
    {"java/lang/String", "getBytes", "(Ljava/lang/String;)[B"},
    {"java/lang/String", "<init>", "([BLjava/lang/String;)V"},
    {"java/util/ArrayList", "add", "(Ljava/lang/Object;)Z"},
    {"java/util/ArrayList", "clear", "()V"},
    {"java/util/ArrayList", "size", "()I"},
    {"java/util/ArrayList", "ensureCapacity", "(I)V"},
    {"java/util/ArrayList", "addAll", "(Ljava/util/Collection;)Z"},
    {"java/util/Arrays", "asList", "([Ljava/lang/Object;)Ljava/util/List;"},  // static
    {"java/lang/Integer", "<init>", "(I)V"},
    {"java/lang/Byte", "<init>", "(B)V"},
    {"java/lang/Byte", "valueOf", "(B)Ljava/lang/Byte;"},  // static
    {"driver/TovalenPrintScalesDriver", "addBytes", "(Ljava/util/ArrayList;[B)V"},  // static
};

// Set by the most recent env constructor and cleared by any env destructor.
env* current = nullptr;

// Global references outlive every environment, as they outlive the native call that made them; and
// they outlive the exit too, where a host's other thread may still be inside a call.
std::deque<std::shared_ptr<value>>& globals() {
    // Allocated with new and never freed, so no static destructor runs at exit; a deque keeps
    // element addresses stable across push_back, which each global reference depends on.
    static auto& made = *new std::deque<std::shared_ptr<value>>();
    return made;
}

// The JNIEnv pointer is ignored; the precondition is that an env is alive.
env& self(JNIEnv*) { return *current; }

// Widens each byte to one UTF-16 unit, which matches the Java text only for ASCII names.
std::u16string u16(const char* ascii) { return std::u16string(ascii, ascii + std::strlen(ascii)); }

// Ignores the signature, so both String rows differ only by name here.
bool is(const method* m, const char* cls, const char* name) {
    return std::strcmp(m->cls, cls) == 0 && std::strcmp(m->name, name) == 0;
}

// A function the environment does not provide: the library must not call it.
template <std::size_t Slot>
void missing() {
    // Each slot gets its own instantiation, so the printed number is the slot's index in the
    // table.
    std::fprintf(stderr, "the library called JNI function slot %u, which the test environment does not provide\n",
                 static_cast<unsigned>(Slot));
    std::abort();
}

// The fold expression stores missing<i> into slot i for every index of the sequence.
template <std::size_t... Slots>
void fill_missing(void** slots, std::index_sequence<Slots...>) {
    ((slots[Slots] = reinterpret_cast<void*>(&missing<Slots>)), ...);
}

// Treats the table as an array of pointer-sized slots, reserved fields included.
constexpr std::size_t slot_count = sizeof(JNINativeInterface_) / sizeof(void*);

// The start of [start, start + length) in a byte array, or nullptr with the exception Java throws.
jbyte* region(env& e, jbyteArray array, jsize start, jsize length, const char* where) {
    // The bounds test adds in size_t, so start + length cannot overflow jsize; for a 4-byte array,
    // start 3 and length 2 give 5 > 4 and raise, while start 4 and length 0 pass and point one
    // past the end.
    if (!e.check_no_pending(where)) return nullptr;
    value* v = e.live(array, where);
    if (!v) return nullptr;
    if (start < 0 || length < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > v->bytes.size()) {
        e.raise(u"java/lang/ArrayIndexOutOfBoundsException");
        return nullptr;
    }
    return v->bytes.data() + start;
}

// Shared body of the object-method calls; arguments are read from args in signature order, so each
// branch must take them in that order.
jobject call(env& e, jobject target, jmethodID id, va_list args, const char* where) {
    const auto* m = reinterpret_cast<const method*>(id);
    if (!e.check_no_pending(where)) return nullptr;
    value* object = e.live(target, where);
    if (!object || !m) return nullptr;
    // The injection check runs before dispatch, so a planned throw also fires for methods that
    // would otherwise fault below.
    if (e.should_throw(*m)) {
        e.raise(u"java/lang/OutOfMemoryError");
        return nullptr;
    }
    if (is(m, "java/lang/String", "getBytes")) {
        value* charset = e.live(va_arg(args, jstring), where);
        // Only a charset string whose text is exactly UTF-8 is accepted; any other name, or a
        // stale reference, raises.
        if (!charset || charset->text != u"UTF-8") {
            e.raise(u"java/io/UnsupportedEncodingException");
            return nullptr;
        }
        const std::string utf8 = java_utf8(object->text);
        auto array = std::make_shared<value>(value{kind::byte_array, {}, {}, {}, 0});
        array->bytes.assign(utf8.begin(), utf8.end());
        return e.make(array);
    }
    if (is(m, "java/util/ArrayList", "add")) {
        jobject element = va_arg(args, jobject);
        // The list keeps the object, not the reference: the reference may be deleted at once.
        std::shared_ptr<value> item = element ? e.shared(element, where) : nullptr;
        // A stale or deleted element reference records a fault in shared() and the list stays
        // unchanged.
        if (element && !item) return nullptr;
        object->items.push_back(std::move(item));
        return nullptr;
    }
    if (is(m, "java/util/ArrayList", "clear")) {
        object->items.clear();
        return nullptr;
    }
    if (is(m, "java/util/ArrayList", "addAll")) {
        value* other = e.live(va_arg(args, jobject), where);
        if (!other || other->k != kind::list) {
            e.fault(std::string(where) + ": ArrayList.addAll of something not a list");
            return nullptr;
        }
        // Copies the element pointers, so both lists then share the same objects.
        object->items.insert(object->items.end(), other->items.begin(), other->items.end());
        return nullptr;
    }
    if (is(m, "java/util/ArrayList", "ensureCapacity")) {
        const jint capacity = va_arg(args, jint);
        // Only reserves storage; zero or negative capacities are ignored without an exception.
        if (capacity > 0) object->items.reserve(static_cast<std::size_t>(capacity));
        return nullptr;
    }
    // Any other row reaching here, such as size through CallObjectMethodV, is recorded as misuse.
    e.fault(std::string(where) + ": " + m->cls + "." + m->name + " called on an object");
    return nullptr;
}

}  // namespace

env::env() {
    current = this;
    // Every slot first gets an aborting stub; the assignments below replace only the functions the
    // tests emulate.
    fill_missing(reinterpret_cast<void**>(&table_), std::make_index_sequence<slot_count>());
    // The reserved slots are not functions, so they are set to null instead of stubs.
    table_.reserved0 = table_.reserved1 = table_.reserved2 = table_.reserved3 = nullptr;

    table_.FindClass = [](JNIEnv* j, const char* name) -> jclass {
        env& e = self(j);
        if (!e.check_no_pending("FindClass")) return nullptr;
        // A name of java/lang/Object matches on the first row, so it always resolves; other names
        // resolve only if some row has that class, and each success makes a fresh class object and
        // local reference.
        for (const method& m : methods)
            if (std::strcmp(m.cls, name) == 0 || std::strcmp(name, "java/lang/Object") == 0)
                return static_cast<jclass>(e.make(std::make_shared<value>(value{kind::class_ref, u16(name), {}, {}, 0})));
        e.raise(u"java/lang/NoClassDefFoundError");
        return nullptr;
    };
    table_.GetObjectClass = [](JNIEnv* j, jobject object) -> jclass {
        env& e = self(j);
        if (!e.check_no_pending("GetObjectClass")) return nullptr;
        value* v = e.live(object, "GetObjectClass");
        if (!v) return nullptr;
        // Only strings and lists get their own class; any other kind reports java/lang/Object,
        // which no row declares, so GetMethodID on it raises NoSuchMethodError.
        const char* name = v->k == kind::string ? "java/lang/String" : v->k == kind::list ? "java/util/ArrayList" : "java/lang/Object";
        return static_cast<jclass>(e.make(std::make_shared<value>(value{kind::class_ref, u16(name), {}, {}, 0})));
    };
    table_.GetMethodID = [](JNIEnv* j, jclass cls, const char* name, const char* signature) -> jmethodID {
        env& e = self(j);
        if (!e.check_no_pending("GetMethodID")) return nullptr;
        value* c = e.live(cls, "GetMethodID");
        if (!c) return nullptr;
        // On failure the null ID is returned with NoSuchMethodError pending.
        const method* m = e.find_method(*c, name, signature);
        if (!m) e.raise(u"java/lang/NoSuchMethodError");
        return reinterpret_cast<jmethodID>(const_cast<method*>(m));
    };
    table_.NewObjectV = [](JNIEnv* j, jclass cls, jmethodID id, va_list args) -> jobject {
        env& e = self(j);
        const auto* m = reinterpret_cast<const method*>(id);
        if (!e.check_no_pending("NewObjectV")) return nullptr;
        value* c = e.live(cls, "NewObjectV");
        // The class object's text must equal the constructor row's class, so a String constructor
        // ID used with the Integer class faults.
        if (!c || !m || std::strcmp(m->name, "<init>") != 0 || c->text != u16(m->cls)) {
            e.fault("NewObjectV: not a constructor of the class");
            return nullptr;
        }
        if (e.should_throw(*m)) {
            e.raise(u"java/lang/OutOfMemoryError");
            return nullptr;
        }
        if (is(m, "java/lang/String", "<init>")) {
            value* bytes = e.live(va_arg(args, jbyteArray), "new String");
            value* charset = e.live(va_arg(args, jstring), "new String");
            if (!bytes || !charset) return nullptr;
            if (charset->text != u"UTF-8") {
                e.raise(u"java/io/UnsupportedEncodingException");
                return nullptr;
            }
            return e.make(std::make_shared<value>(
                value{kind::string, java_utf16(std::string(bytes->bytes.begin(), bytes->bytes.end())), {}, {}, 0}));
        }
        // Integer(int) and Byte(byte): a byte reaches a variadic function as an int.
        const jint number = va_arg(args, jint);
        const bool boxed_byte = is(m, "java/lang/Byte", "<init>");
        return e.make(std::make_shared<value>(
            value{boxed_byte ? kind::byte : kind::integer, {}, {}, {}, boxed_byte ? static_cast<jbyte>(number) : number}));
    };
    table_.CallObjectMethodV = [](JNIEnv* j, jobject target, jmethodID id, va_list args) -> jobject {
        return call(self(j), target, id, args, "CallObjectMethodV");
    };
    table_.CallBooleanMethodV = [](JNIEnv* j, jobject target, jmethodID id, va_list args) -> jboolean {
        env& e = self(j);
        call(e, target, id, args, "CallBooleanMethodV");
        // Reports true unless an exception is pending afterwards; faults do not set one, so a
        // misused add still answers true.
        return e.exception_pending() ? JNI_FALSE : JNI_TRUE;
    };
    table_.CallVoidMethodV = [](JNIEnv* j, jobject target, jmethodID id, va_list args) {
        call(self(j), target, id, args, "CallVoidMethodV");
    };
    // The varargs are unused because size takes no arguments.
    table_.CallIntMethodV = [](JNIEnv* j, jobject target, jmethodID id, va_list) -> jint {
        env& e = self(j);
        const auto* m = reinterpret_cast<const method*>(id);
        if (!e.check_no_pending("CallIntMethodV")) return 0;
        value* object = e.live(target, "CallIntMethodV");
        if (!object || !m) return 0;
        if (!is(m, "java/util/ArrayList", "size")) {
            e.fault(std::string("CallIntMethodV: ") + m->cls + "." + m->name + " does not answer an int");
            return 0;
        }
        if (e.should_throw(*m)) {
            e.raise(u"java/lang/OutOfMemoryError");
            return 0;
        }
        return static_cast<jint>(object->items.size());
    };
    table_.GetStaticMethodID = [](JNIEnv* j, jclass cls, const char* name, const char* signature) -> jmethodID {
        env& e = self(j);
        if (!e.check_no_pending("GetStaticMethodID")) return nullptr;
        value* c = e.live(cls, "GetStaticMethodID");
        if (!c) return nullptr;
        // Same lookup as GetMethodID: nothing tells static rows from instance rows.
        const method* m = e.find_method(*c, name, signature);
        if (!m) e.raise(u"java/lang/NoSuchMethodError");
        return reinterpret_cast<jmethodID>(const_cast<method*>(m));
    };
    // The driver's addBytes(list, bytes): one Byte per byte, as its Java body adds them.
    table_.CallStaticVoidMethodV = [](JNIEnv* j, jclass cls, jmethodID id, va_list args) {
        env& e = self(j);
        const auto* m = reinterpret_cast<const method*>(id);
        // The class reference must be live, but its name is not compared with the method row.
        if (!e.check_no_pending("CallStaticVoidMethodV") || !e.live(cls, "CallStaticVoidMethodV") || !m) return;
        if (!is(m, "driver/TovalenPrintScalesDriver", "addBytes")) {
            e.fault("CallStaticVoidMethodV: not a static method of the driver");
            return;
        }
        value* list = e.live(va_arg(args, jobject), "addBytes");
        value* bytes = e.live(va_arg(args, jbyteArray), "addBytes");
        if (!list || !bytes) return;
        if (e.should_throw(*m)) {
            e.raise(u"java/lang/OutOfMemoryError");
            return;
        }
        // boxed_byte returns shared instances, so equal byte values share one Byte object across
        // lists.
        for (jbyte b : bytes->bytes) list->items.push_back(boxed_byte(b));
    };
    table_.CallStaticObjectMethodV = [](JNIEnv* j, jclass cls, jmethodID id, va_list args) -> jobject {
        env& e = self(j);
        const auto* m = reinterpret_cast<const method*>(id);
        if (!e.check_no_pending("CallStaticObjectMethodV") || !e.live(cls, "CallStaticObjectMethodV") || !m) return nullptr;
        const bool value_of = is(m, "java/lang/Byte", "valueOf");
        if (!value_of && !is(m, "java/util/Arrays", "asList")) {
            e.fault(std::string("CallStaticObjectMethodV: ") + m->cls + "." + m->name + " is not a static method");
            return nullptr;
        }
        // Counted before the injection check, so a valueOf that is made to throw is still counted.
        if (value_of) ++e.value_of_calls;
        if (e.should_throw(*m)) {
            e.raise(u"java/lang/OutOfMemoryError");
            return nullptr;
        }
        if (value_of) return e.make(boxed_byte(static_cast<jbyte>(va_arg(args, jint))));  // a byte reaches a variadic function as an int
        // Arrays.asList: a list of the array's elements as they are now (the view is read at once).
        value* array = e.live(va_arg(args, jobjectArray), "Arrays.asList");
        if (!array || array->k != kind::object_array) {
            e.fault("Arrays.asList: not an object array");
            return nullptr;
        }
        auto view = std::make_shared<value>(value{kind::list, {}, {}, {}, 0});
        // The element pointers are copied, so later writes to the array do not reach the returned
        // list.
        view->items = array->items;
        return e.make(std::move(view));
    };
    table_.NewObjectArray = [](JNIEnv* j, jsize length, jclass cls, jobject initial) -> jobjectArray {
        env& e = self(j);
        if (!e.check_no_pending("NewObjectArray") || !e.live(cls, "NewObjectArray")) return nullptr;
        if (length < 0) {
            e.raise(u"java/lang/NegativeArraySizeException");
            return nullptr;
        }
        // A stale initial reference records a fault and yields null, so the array is then filled
        // with nulls.
        std::shared_ptr<value> fill = initial ? e.shared(initial, "NewObjectArray") : nullptr;
        auto array = std::make_shared<value>(value{kind::object_array, {}, {}, {}, 0});
        // Every slot points to the same fill object.
        array->items.assign(static_cast<std::size_t>(length), fill);
        return static_cast<jobjectArray>(e.make(std::move(array)));
    };
    table_.SetObjectArrayElement = [](JNIEnv* j, jobjectArray array, jsize index, jobject element) {
        env& e = self(j);
        if (!e.check_no_pending("SetObjectArrayElement")) return;
        value* a = e.live(array, "SetObjectArrayElement");
        if (!a) return;
        if (a->k != kind::object_array) {
            e.fault("SetObjectArrayElement: not an object array");
            return;
        }
        // The index is cast only after the negative check, so a negative index cannot wrap to a
        // large size.
        if (index < 0 || static_cast<std::size_t>(index) >= a->items.size()) {
            e.raise(u"java/lang/ArrayIndexOutOfBoundsException");
            return;
        }
        std::shared_ptr<value> item = element ? e.shared(element, "SetObjectArrayElement") : nullptr;
        if (element && !item) return;
        a->items[static_cast<std::size_t>(index)] = std::move(item);
    };
    table_.NewGlobalRef = [](JNIEnv* j, jobject object) -> jobject {
        env& e = self(j);
        if (!e.check_no_pending("NewGlobalRef")) return nullptr;
        std::shared_ptr<value> target = e.shared(object, "NewGlobalRef");
        if (!target) return nullptr;
        // The globals deque is never trimmed; DeleteGlobalRef is not provided, so calling it
        // aborts.
        globals().push_back(std::move(target));
        return reinterpret_cast<jobject>(&globals().back());
    };
    table_.NewStringUTF = [](JNIEnv* j, const char* text) -> jstring {
        env& e = self(j);
        if (!e.check_no_pending("NewStringUTF")) return nullptr;
        // Modified UTF-8 and UTF-8 agree on the texts the library passes (no NUL, nothing beyond the BMP).
        return static_cast<jstring>(e.make(std::make_shared<value>(value{kind::string, java_utf16(text), {}, {}, 0})));
    };
    table_.GetArrayLength = [](JNIEnv* j, jarray array) -> jsize {
        env& e = self(j);
        if (!e.check_no_pending("GetArrayLength")) return 0;
        value* v = e.live(array, "GetArrayLength");
        // Counts the bytes of the referenced value.
        return v ? static_cast<jsize>(v->bytes.size()) : 0;
    };
    table_.NewByteArray = [](JNIEnv* j, jsize size) -> jbyteArray {
        env& e = self(j);
        if (!e.check_no_pending("NewByteArray")) return nullptr;
        auto array = std::make_shared<value>(value{kind::byte_array, {}, {}, {}, 0});
        // resize zero-fills the new array, as Java does.
        array->bytes.resize(static_cast<std::size_t>(size));
        return static_cast<jbyteArray>(e.make(array));
    };
    table_.GetByteArrayRegion = [](JNIEnv* j, jbyteArray array, jsize start, jsize length, jbyte* into) {
        // Copies only when the region checks pass; otherwise the exception or fault set by region
        // stands.
        if (jbyte* at = region(self(j), array, start, length, "GetByteArrayRegion")) std::copy_n(at, length, into);
    };
    table_.SetByteArrayRegion = [](JNIEnv* j, jbyteArray array, jsize start, jsize length, const jbyte* from) {
        if (jbyte* at = region(self(j), array, start, length, "SetByteArrayRegion")) std::copy_n(from, length, at);
    };
    // A null reference is ignored, as JNI allows.
    table_.DeleteLocalRef = [](JNIEnv* j, jobject ref) { self(j).drop(ref); };
    table_.ExceptionCheck = [](JNIEnv* j) -> jboolean { return self(j).exception_pending() ? JNI_TRUE : JNI_FALSE; };
    table_.ExceptionClear = [](JNIEnv* j) { self(j).clear_pending(); };
    // Installing the table last means env_ points to a complete table.
    env_.functions = &table_;
}

// Clears current even when a later env is still alive.
env::~env() { current = nullptr; }

jobject env::make(std::shared_ptr<value> v) {
    // Each call appends a new local reference, even for a value that already has one.
    refs_.push_back(ref{std::move(v), true});
    // peak_ records the largest alive_ since the last take_peak_refs.
    if (++alive_ > peak_) peak_ = alive_;
    return reinterpret_cast<jobject>(&refs_.back());
}

value* env::live(jobject object, const char* where) { return shared(object, where).get(); }

// Locals are searched before globals; a deleted local faults instead of falling through to the
// globals.
std::shared_ptr<value> env::shared(jobject object, const char* where) {
    if (!object) {
        fault(std::string(where) + ": null reference");
        return nullptr;
    }
    for (auto& r : refs_)
        if (reinterpret_cast<jobject>(&r) == object) {
            if (r.alive) return r.target;
            fault(std::string(where) + ": a deleted local reference");
            return nullptr;
        }
    for (auto& g : globals())
        if (reinterpret_cast<jobject>(&g) == object) return g;
    fault(std::string(where) + ": not a reference");
    return nullptr;
}

void env::drop(jobject object) {
    if (!object) return;
    for (auto& r : refs_)
        if (reinterpret_cast<jobject>(&r) == object) {
            // A second delete of the same reference records a fault.
            if (!r.alive) fault("DeleteLocalRef: deleted twice");
            r.alive = false;
            --alive_;
            return;
        }
    fault("DeleteLocalRef: not a reference");
}

bool env::check_no_pending(const char* where) {
    if (!pending_) return true;
    // Calling in with an exception pending is recorded as a fault, not raised as a Java exception.
    fault(std::string("JNI call made with exception pending: ") + where);
    return false;
}

// Replaces any earlier pending exception with a throwable named by the class.
void env::raise(const std::u16string& name) { pending_ = std::make_shared<value>(value{kind::throwable, name, {}, {}, 0}); }

const method* env::find_method(const value& cls, const char* name, const char* signature) {
    // without_helper_ is keyed by the class object's address, so only classes from
    // driver_class_without_helper hide addBytes.
    if (std::strcmp(name, "addBytes") == 0 && without_helper_.count(&cls)) return nullptr;
    for (const method& m : methods)
        if (cls.text == u16(m.cls) && std::strcmp(m.name, name) == 0 && std::strcmp(m.signature, signature) == 0) return &m;
    return nullptr;
}

// The key is class.name, e.g. java/util/ArrayList.add; a later call for the same name replaces the
// earlier plan.
void env::throw_from(const std::string& name, int skip, int count) { throws_[name] = injected{skip, count}; }

// With skip 2 and count 1, the first two calls pass, the third throws, and from then on count is 0
// so none throw.
bool env::should_throw(const method& m) {
    auto it = throws_.find(std::string(m.cls) + "." + m.name);
    if (it == throws_.end() || it->second.count == 0) return false;
    if (it->second.skip > 0) {
        --it->second.skip;
        return false;
    }
    --it->second.count;
    return true;
}

jstring env::string(const std::u16string& text) {
    return static_cast<jstring>(make(std::make_shared<value>(value{kind::string, text, {}, {}, 0})));
}

jbyteArray env::bytes(const std::vector<jbyte>& data) {
    return static_cast<jbyteArray>(make(std::make_shared<value>(value{kind::byte_array, {}, data, {}, 0})));
}

// The driver class is built directly because FindClass has no methods row that would need it.
jclass env::driver_class() {
    return static_cast<jclass>(make(std::make_shared<value>(value{kind::class_ref, u"driver/TovalenPrintScalesDriver", {}, {}, 0})));
}

// Records the new class object's address so find_method refuses addBytes on it.
jclass env::driver_class_without_helper() {
    auto cls = std::make_shared<value>(value{kind::class_ref, u"driver/TovalenPrintScalesDriver", {}, {}, 0});
    without_helper_.insert(cls.get());
    return static_cast<jclass>(make(std::move(cls)));
}

std::shared_ptr<value> boxed_byte(jbyte b) {
    // 256 boxes made once, indexed by b + 128: -128 maps to 0 and 127 to 255.
    static const std::vector<std::shared_ptr<value>> shared = [] {
        std::vector<std::shared_ptr<value>> all;
        for (int v = -128; v <= 127; ++v) all.push_back(std::make_shared<value>(value{kind::byte, {}, {}, {}, v}));
        return all;
    }();
    return shared[static_cast<std::size_t>(b + 128)];
}

jobject env::list() { return make(std::make_shared<value>(value{kind::list, {}, {}, {}, 0})); }

// Looks only at local references and answers a placeholder text for anything else, including
// globals.
std::u16string env::text_of(jobject object) const {
    for (auto& r : refs_)
        if (reinterpret_cast<jobject>(const_cast<ref*>(&r)) == object && r.target->k == kind::string) return r.target->text;
    return u"<not a string>";
}

// Returns a copy of the element pointers, without checking the value's kind.
std::vector<std::shared_ptr<value>> env::items_of(jobject object) const {
    for (auto& r : refs_)
        if (reinterpret_cast<jobject>(const_cast<ref*>(&r)) == object) return r.target->items;
    return {};
}

// Returns the recorded faults and leaves the list empty for the next check.
std::vector<std::string> env::take_faults() { return std::exchange(faults_, {}); }

// Measured from the last call: with base 2 and peak 7 it answers 5, then base and peak restart at
// the current live count.
int env::take_peak_refs() {
    const int peak = peak_ - base_;
    base_ = peak_ = alive_;
    return peak;
}

// Encodes UTF-16 as standard UTF-8, combining surrogate pairs: D83D DE00 becomes 0x1F600, written
// as F0 9F 98 80, while U+00E9 becomes C3 A9.
std::string java_utf8(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += '?';  // a lone surrogate, as Java's encoder replaces it
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string java_utf16(const std::string& bytes) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        // Counts continuation bytes from the lead byte; a continuation byte or F8 to FF as lead
        // gives -1.
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
        bool ok = extra >= 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Smallest code point per length, to reject overlong forms: C0 80 decodes to 0, below
        // 0x80, and is replaced.
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || c < least[extra < 0 ? 0 : extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += u'\uFFFD';
            // Skips only the bad byte, so decoding resyncs at the next one: C3 followed by A gives
            // U+FFFD then A.
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (c >= 0x10000) {
            // Splits a supplementary code point into a surrogate pair: 0x1F600 gives D83D then
            // DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

}  // namespace fakejni
