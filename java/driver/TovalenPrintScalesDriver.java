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
 * <p>The driver is a parameter bag: set input parameters by number ({@link ParamType}), run a command by
 * number ({@link CommandType}), then read output parameters, the per-scale result list and error
 * descriptions. Every call that answers an int answers a result code ({@link ErrorType}): 0 for success.
 * The input parameters are cleared after each command that runs (except after the few whose
 * {@link CommandType} javadoc says they stay set); a command refused before it runs, with
 * {@link ErrorType#UNKNOWN_COMMAND} for a number the library does not know or with
 * {@link ErrorType#NOT_FOR_GROUP_MODE}, leaves them in place. The output parameters are cleared when the
 * next command starts, also when that command is refused so (the getters then answer
 * {@link ErrorType#MISSING_PARAM}): read them before running another.
 *
 * <p>A handle is like a file descriptor: once destroyed it must not be used again, since its number can
 * come back for the next driver object. Calls on one handle may come from several threads; a second
 * {@code executeCommand} while one runs is answered {@link ErrorType#BUSY} and touches no parameter,
 * but the running command clears the inputs when it ends, those set meanwhile too: set them again
 * before a retry. {@link CommandType#STOP_COMMAND} is the exception: it answers 0 at once and asks the
 * running command to stop. A request already sent is not cut short: the running command sees the stop
 * when that request's exchange ends (at the scale's reply or at the time-out), or, in a command that
 * polls, at its next poll at the latest, and then answers {@link ErrorType#STOPPED} (see
 * {@link CommandType#STOP_COMMAND} for group mode and for a {@link CommandType#CONNECT} stopped during its
 * serial-number request, which answers 0).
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

    /**
     * Creates a driver object with no scales listed and English error texts.
     *
     * @return the handle of the new driver object
     */
    public static native long create();

    /**
     * Destroys a driver object and closes its kept-open connections. The handle must not be used again.
     *
     * @param handle a handle from {@link #create}
     * @return the handle, or -1 for a handle that is not known
     */
    public static native long destroy(long handle);

    /**
     * Sets an int input parameter for the next command.
     *
     * <p>An input that the command reads as a string or a byte array (the kind the {@link CommandType}
     * javadoc gives it) makes the command answer {@link ErrorType#WRONG_TYPE} when set here, except where
     * that javadoc says the command drops it or answers another code.
     *
     * @param handle a handle from {@link #create}
     * @param param a {@link ParamType} number
     * @param value the value
     * @return 0, or {@link ErrorType#UNEXPECTED} for an unknown handle
     */
    public static native int setIntParam(long handle, int param, int value);

    /**
     * Sets a string input parameter for the next command.
     *
     * <p>The local paths ({@link ParamType#FolderPath}, {@link ParamType#FilePath},
     * {@link ParamType#FolderForSaveFile}) are byte arrays: only {@link #setBytesArrayParam} checks them
     * and places them under the driver's root folder. Set here, such a path is kept as text as given,
     * never answered {@link ErrorType#BAD_VALUE}, and its commands do not read it as a path.
     *
     * <p>An input that the command reads as an int or a byte array (the kind the {@link CommandType}
     * javadoc gives it) makes the command answer {@link ErrorType#WRONG_TYPE} when set here, except where
     * that javadoc says the command drops it or answers another code.
     *
     * @param handle a handle from {@link #create}
     * @param param a {@link ParamType} number
     * @param value the text (sent to the library as UTF-8); null is kept as an empty text
     * @return 0, or {@link ErrorType#UNEXPECTED} for an unknown handle
     */
    public static native int setStringParam(long handle, int param, String value);

    /**
     * Sets a byte-array input parameter for the next command (texts of the UTF-8 commands, file paths,
     * JSON documents).
     *
     * <p>A relative local path ({@link ParamType#FolderPath}, {@link ParamType#FilePath},
     * {@link ParamType#FolderForSaveFile}) is placed here, when it is set, under the driver's root folder:
     * the process's working folder when the driver object was created, until
     * {@link CommandType#CHANGE_DRIVER_ROOT_FOLDER} sets another. Its leading dots and separators are
     * dropped first ({@code ../../x} becomes {@code x} under the root folder); one whose {@code ..} further
     * on would still climb above the root folder ({@code x/../../y}) is refused with
     * {@link ErrorType#BAD_VALUE} and not set. An absolute path is kept as it is.
     *
     * <p>An input that the command reads as an int or a string (the kind the {@link CommandType}
     * javadoc gives it) makes the command answer {@link ErrorType#WRONG_TYPE} when set here, except where
     * that javadoc says the command drops it or answers another code.
     *
     * @param handle a handle from {@link #create}
     * @param param a {@link ParamType} number
     * @param value the bytes; null is kept as an empty array
     * @return 0; {@link ErrorType#BAD_VALUE} (-104) for a relative path that climbs above the root folder;
     *     {@link ErrorType#UNEXPECTED} for an unknown handle
     */
    public static native int setBytesArrayParam(long handle, int param, byte[] value);

    /**
     * Reads an int output parameter of the last command.
     *
     * @param handle a handle from {@link #create}
     * @param param a {@link ParamType} number
     * @param out emptied, then given the value on success; on a failure it keeps what it held
     * @return 0, {@link ErrorType#MISSING_PARAM}, {@link ErrorType#WRONG_TYPE} or {@link ErrorType#UNEXPECTED}
     */
    public static native int getIntParam(long handle, int param, ArrayList<Integer> out);

    /**
     * Reads an output parameter of the last command as text, whatever its kind: an int in decimal, a
     * string as it is, a byte array's bytes read as UTF-8 with its zero bytes left out (the bytes 12, 0, 0
     * of {@link ParamType#Time} read as one character). Read a byte array whose bytes are numbers with
     * {@link #getBytesArrayParam}.
     *
     * @param handle a handle from {@link #create}
     * @param param a {@link ParamType} number
     * @param out emptied, then given the text on success; on a failure it keeps what it held
     * @return 0, {@link ErrorType#MISSING_PARAM} or {@link ErrorType#UNEXPECTED}
     */
    public static native int getStringParam(long handle, int param, ArrayList<String> out);

    /**
     * Reads a byte-array output parameter of the last command.
     *
     * @param handle a handle from {@link #create}
     * @param param a {@link ParamType} number
     * @param out emptied, then given the bytes one element each on success; on a failure it keeps what it held
     * @return 0, {@link ErrorType#MISSING_PARAM}, {@link ErrorType#WRONG_TYPE} or {@link ErrorType#UNEXPECTED}
     */
    public static native int getBytesArrayParam(long handle, int param, ArrayList<Byte> out);

    // The native side hands a byte output over as one array: boxing here takes Byte.valueOf's shared
    // objects and a loop the JIT compiles, some four times faster than the native side's own boxing of
    // one JNI call per byte, which serves a driver class compiled without this method.
    private static void addBytes(ArrayList<Byte> out, byte[] bytes) {
        out.ensureCapacity(out.size() + bytes.length);
        for (byte b : bytes) out.add(b);
    }

    /**
     * Runs a command on the listed scales (or locally) with the input parameters set before.
     *
     * <p>The answer says how the command went as a whole; {@link #getResultList} then gives each scale's
     * own code. A few commands answer 0 while a scale's entry there holds another code:
     * {@link CommandType#GET_TOVALEN_PROTOCOL_VERSION} puts its verdict on the scale's protocol version
     * there alone ({@link ErrorType#SCALE_PROTOCOL_OLDER}, {@link ErrorType#SCALE_PROTOCOL_NEWER});
     * {@link CommandType#CONNECT} keeps the list when only its serial-number request failed, which shows
     * there alone; and {@link CommandType#GET_FILE} marks each copy received with
     * {@link ErrorType#FILE_RECEIVED}.
     *
     * @param handle a handle from {@link #create}
     * @param command a {@link CommandType} number
     * @return 0 (see above for the commands that answer 0 while a scale's result differs); with one scale
     *     listed, the status code of a scale that refused the request; {@link ErrorType#BROADCAST_ERROR}
     *     when several scales are listed and any failed; or a driver code
     */
    public static native int executeCommand(long handle, int command);

    /**
     * Sets the process locale of the C runtime and of the standard streams (not the language of the
     * error texts: that is the command {@link CommandType#CHANGE_DRIVER_LANG}).
     *
     * @param handle a handle from {@link #create}
     * @param name a locale name such as "C" or "ru_RU.UTF-8"
     * @return 0, or {@link ErrorType#UNEXPECTED} for an unknown handle or a name the system refuses
     */
    public static native int changeLocale(long handle, String name);

    /**
     * Returns the recent log of the library, kept in memory (about the last 10 MiB).
     *
     * @return the log text, or an empty text
     */
    public static native String getMemoryLogData();

    /**
     * Returns the text of a result code in the driver's current language.
     *
     * @param handle a handle from {@link #create}
     * @param code an {@link ErrorType} code
     * @return the text, or an empty text for an unknown handle
     */
    public static native String getErrorDescription(long handle, int code);

    /**
     * Gives the per-scale results of the last command that talked to scales: one text per scale,
     * "address:code:text".
     *
     * <p>A code other than 0 is not always a failure: after {@link CommandType#GET_FILE} each scale
     * whose copy arrived reads {@link ErrorType#FILE_RECEIVED} (-112, "File received.") while the command
     * itself answers 0. Count such entries as successes.
     *
     * <p>Nor does 0 always mean that a scale got the command's own request: when
     * {@link CommandType#SET_PLU_DATA_EXTENDED}, {@link CommandType#SET_PLU_DATA_EXTENDED_UTF8} or
     * {@link CommandType#ADD_PLU_TO_BLOCK} stops because a scale failed the group-code mode query it sends
     * first, the list holds that query's results, and a scale that answered it reads 0 although no record
     * went to any scale. The same holds when {@link CommandType#SET_PLU_DATA_EXTENDED} or
     * {@link CommandType#ADD_PLU_TO_BLOCK} answers {@link ErrorType#UNEXPECTED} (-1000) because
     * {@link ParamType#ROSTEST} holds a character the code page lacks, found after that query: every scale
     * that answered the query still reads "127.0.0.1:0:Command completed successful.". The command's own
     * answer is the one that counts.
     *
     * @param handle a handle from {@link #create}
     * @param out emptied, then filled; left untouched for an unknown handle
     */
    public static native void getResultList(long handle, ArrayList<String> out);
}
