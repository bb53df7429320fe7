#pragma once
// Text and list conversions at the Java boundary.

#include <jni.h>

#include <string>

#include "base/types.h"

// Java String -> wide text through String.getBytes("UTF-8"); null gives empty text.
std::wstring jstring_to_wstring(JNIEnv* env, jstring text);
// Java byte[] -> bytes; null gives an empty buffer.
byte_buffer jbytes_to_buffer(JNIEnv* env, jbyteArray array);
// UTF-8 (or any bytes) -> Java String through new String(bytes, "UTF-8"): malformed input becomes
// U+FFFD instead of reaching the JVM as broken modified UTF-8. nullptr only when Java threw.
jstring utf8_to_jstring(JNIEnv* env, const std::string& text);

// Fills an ArrayList: empties it, then adds each element, dropping each local reference at once.
class java_list {
public:
    java_list(JNIEnv* env, jobject list);
    ~java_list();
    java_list(const java_list&) = delete;
    java_list& operator=(const java_list&) = delete;

    bool clear();
    bool add(jobject element);  // deletes the element's local reference
    bool add_integer(jint value);
    // One java.lang.Byte element per byte, the shared objects of Byte.valueOf; `driver` is the class
    // whose native method runs, which boxes a whole array in Java when it has the helper for it.
    bool add_bytes(jclass driver, const byte_buffer& bytes);
    bool add_string(const std::string& utf8);

private:
    bool add_bytes_without_helper(const byte_buffer& bytes);

    JNIEnv* env_;
    jobject list_;
    jclass class_ = nullptr;
    jmethodID add_ = nullptr;
    jmethodID clear_ = nullptr;
};
