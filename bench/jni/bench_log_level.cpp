// The benchmarks' one addition to the JNI library: the log level, which Java cannot change, so that the
// same JNI calls can be timed at error level beside the default info level.

#include <jni.h>

#include "log/logger.h"

extern "C" JNIEXPORT void JNICALL Java_bench_LogLevel_set(JNIEnv*, jclass, jint level) { Logger::set_filter(level); }
