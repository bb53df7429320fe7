package driver;

import java.util.ArrayList;

/**
 * Drives networked label-printing scales through the native ponderlink library.
 *
 * <p>Set input parameters by number, run a command by number, then read output parameters, the
 * per-scale result list and error descriptions. Every call that answers an int answers a result code:
 * 0 for success.
 *
 * <p>The native library is loaded from the path in the system property {@code ponderlink.library}
 * when it is set, else from {@code java.library.path} under the name {@code ponderlink}.
 */
public final class TovalenPrintScalesDriver {
    static {
        String path = System.getProperty("ponderlink.library");
        if (path != null && !path.isEmpty()) {
            System.load(path);
        } else {
            System.loadLibrary("ponderlink");
        }
    }

    private TovalenPrintScalesDriver() {}

    public static native long create();

    public static native long destroy(long handle);

    public static native int setIntParam(long handle, int param, int value);

    public static native int setStringParam(long handle, int param, String value);

    public static native int setBytesArrayParam(long handle, int param, byte[] value);

    public static native int getIntParam(long handle, int param, ArrayList<Integer> out);

    public static native int getStringParam(long handle, int param, ArrayList<String> out);

    public static native int getBytesArrayParam(long handle, int param, ArrayList<Byte> out);

    public static native int executeCommand(long handle, int command);

    public static native int changeLocale(long handle, String name);

    public static native String getMemoryLogData();

    public static native String getErrorDescription(long handle, int code);

    public static native void getResultList(long handle, ArrayList<String> out);
}
