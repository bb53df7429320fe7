/* JNI machine types for Windows, used when cross-building the DLL with a Linux JDK's jni.h.
   Windows is LLP64: long is 32 bits there, so jint and jlong are spelled without it. */
#ifndef PONDERLINK_JNI_MD_H
#define PONDERLINK_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef int jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
