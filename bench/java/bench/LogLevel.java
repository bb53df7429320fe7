package bench;

/** The log level of the benchmark's JNI library (0 trace .. 4 error); every create sets info again. */
final class LogLevel {
    private LogLevel() {}

    static native void set(int level);
}
