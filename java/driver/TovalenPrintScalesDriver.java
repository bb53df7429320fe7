package driver;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Locale;

/**
 * Drives networked label-printing scales through the native ponderlink library.
 *
 * <p>Set input parameters by number, run a command by number, then read output parameters, the
 * per-scale result list and error descriptions. Every call that answers an int answers a result code:
 * 0 for success.
 *
 * <p>The native library is loaded from the path in the system property {@code ponderlink.library}
 * when it is set. Otherwise the library for the running JVM is taken from this jar (folders
 * {@code native/linux-x86-64}, {@code native/linux-x86}, {@code native/windows-x86-64}), unpacked into
 * a new folder that only this user can reach; a JVM for which the jar carries none loads
 * {@code ponderlink} from {@code java.library.path}.
 */
public final class TovalenPrintScalesDriver {
    static {
        String path = System.getProperty("ponderlink.library");
        if (path != null && !path.isEmpty()) {
            System.load(path);
        } else {
            loadBundled();
        }
    }

    /** The jar folder of the library for a JVM's os.name and os.arch; null when none is built. */
    static String platformFolder(String osName, String osArch) {
        String os = osName.toLowerCase(Locale.ROOT);
        String arch = osArch.toLowerCase(Locale.ROOT);
        boolean x64 = arch.equals("amd64") || arch.equals("x86_64");
        boolean x86 = arch.equals("x86") || arch.matches("i[3-6]86");
        if (os.startsWith("linux")) {
            return x64 ? "linux-x86-64" : x86 ? "linux-x86" : null;
        }
        if (os.startsWith("windows")) {
            return x64 ? "windows-x86-64" : null;
        }
        return null;
    }

    static String libraryResource() {
        String folder = platformFolder(System.getProperty("os.name", ""), System.getProperty("os.arch", ""));
        if (folder == null) {
            return null;
        }
        return "/native/" + folder + "/" + System.mapLibraryName("ponderlink");
    }

    private static void loadBundled() {
        String resource = libraryResource();
        if (resource == null || TovalenPrintScalesDriver.class.getResource(resource) == null) {
            System.loadLibrary("ponderlink");
            return;
        }
        Path file;
        try {
            file = unpack(resource);
        } catch (IOException e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot unpack " + resource + ": " + e);
            error.initCause(e);
            throw error;
        }
        System.load(file.toString());
        // Linux keeps the loaded library mapped: the copy can go at once. Windows holds the file open.
        try {
            Files.deleteIfExists(file);
            Files.deleteIfExists(file.getParent());
        } catch (IOException ignored) {
            file.toFile().deleteOnExit();
            file.getParent().toFile().deleteOnExit();
        }
    }

    // A fresh folder of this user's only (0700 where the file system has POSIX modes; the per-user
    // temporary folder on Windows), so that no other user can swap the library before it is loaded.
    private static Path unpack(String resource) throws IOException {
        boolean posix = FileSystems.getDefault().supportedFileAttributeViews().contains("posix");
        Path folder = posix
                ? Files.createTempDirectory("ponderlink",
                        PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rwx------")))
                : Files.createTempDirectory("ponderlink");
        Path file = folder.resolve(System.mapLibraryName("ponderlink"));
        try (InputStream in = TovalenPrintScalesDriver.class.getResourceAsStream(resource)) {
            if (in == null) {
                throw new IOException("missing from the jar");
            }
            Files.copy(in, file);
        }
        return file;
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
