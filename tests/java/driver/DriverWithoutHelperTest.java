package driver;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.PrintWriter;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.net.Socket;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/**
 * Byte outputs reach a driver class that declares only the native methods, as an application compiles
 * it from the interface, element for element as they reach the shipped class.
 */
@Timeout(value = 120, unit = TimeUnit.SECONDS)
class DriverWithoutHelperTest {

    /** The static methods of one driver class, called by reflection. */
    static final class Driver {
        final Class<?> cls;
        final Method create, destroy, setIntParam, setStringParam, setBytesArrayParam, executeCommand, getBytesArrayParam;

        Driver(Class<?> cls) throws NoSuchMethodException {
            this.cls = cls;
            create = cls.getMethod("create");
            destroy = cls.getMethod("destroy", long.class);
            setIntParam = cls.getMethod("setIntParam", long.class, int.class, int.class);
            setStringParam = cls.getMethod("setStringParam", long.class, int.class, String.class);
            setBytesArrayParam = cls.getMethod("setBytesArrayParam", long.class, int.class, byte[].class);
            executeCommand = cls.getMethod("executeCommand", long.class, int.class);
            getBytesArrayParam = cls.getMethod("getBytesArrayParam", long.class, int.class, ArrayList.class);
        }

        static Object call(Method m, Object... args) throws Exception {
            try {
                return m.invoke(null, args);
            } catch (InvocationTargetException e) {
                throw e.getCause() instanceof Exception ? (Exception) e.getCause() : e;
            }
        }

        long create() throws Exception { return (Long) call(create); }
        void destroy(long h) throws Exception { call(destroy, h); }
        void setInt(long h, int p, int v) throws Exception { assertEquals(ErrorType.OK, call(setIntParam, h, p, v)); }
        void setString(long h, int p, String v) throws Exception { assertEquals(ErrorType.OK, call(setStringParam, h, p, v)); }
        void setBytes(long h, int p, byte[] v) throws Exception { assertEquals(ErrorType.OK, call(setBytesArrayParam, h, p, v)); }
        int run(long h, int command) throws Exception { return (Integer) call(executeCommand, h, command); }
        int getBytes(long h, int p, ArrayList<Byte> out) throws Exception { return (Integer) call(getBytesArrayParam, h, p, out); }
    }

    static URLClassLoader loader;
    static Driver shipped;
    static Driver plain;

    // The class loader that holds the plain class must load a library file no other loader holds: it
    // gets a copy, which can go as soon as it is loaded (Linux keeps a loaded library mapped).
    @BeforeAll
    static void loadThePlainClass() throws Exception {
        shipped = new Driver(TovalenPrintScalesDriver.class);
        TovalenPrintScalesDriver.getMemoryLogData();  // its library loaded before the property points at the copy
        String library = System.getProperty("ponderlink.library");
        String variant = System.getProperty("ponderlink.variant.jar");
        assertNotNull(variant, "ponderlink.variant.jar names the jar of the driver class without addBytes");
        Path folder = Files.createTempDirectory("ponderlink-plain");
        Path copy = folder.resolve(System.mapLibraryName("ponderlink"));
        loader = new URLClassLoader(new URL[] {Path.of(variant).toUri().toURL()}, ClassLoader.getPlatformClassLoader());
        try {
            if (library != null) {
                Files.copy(Path.of(library), copy);
            } else {
                // The shipped jar alone: the copy comes out of the jar, as the shipped class unpacked its own.
                try (InputStream in = TovalenPrintScalesDriver.class.getResourceAsStream(TovalenPrintScalesDriver.libraryResource())) {
                    assertNotNull(in, "the jar carries no library for this JVM");
                    Files.copy(in, copy);
                }
            }
            System.setProperty("ponderlink.library", copy.toString());
            plain = new Driver(Class.forName("driver.TovalenPrintScalesDriver", true, loader));
        } finally {
            if (library != null) {
                System.setProperty("ponderlink.library", library);
            } else {
                System.clearProperty("ponderlink.library");
            }
            Files.deleteIfExists(copy);
            Files.deleteIfExists(folder);
        }
        assertNotSame(TovalenPrintScalesDriver.class, plain.cls);
        assertThrows(NoSuchMethodException.class, () -> plain.cls.getDeclaredMethod("addBytes", ArrayList.class, byte[].class));
        TovalenPrintScalesDriver.class.getDeclaredMethod("addBytes", ArrayList.class, byte[].class);
    }

    @AfterAll
    static void closeTheLoader() throws Exception {
        if (loader != null) loader.close();
    }

    long shippedHandle;
    long plainHandle;

    @BeforeEach
    void create() throws Exception {
        shippedHandle = shipped.create();
        plainHandle = plain.create();
    }

    @AfterEach
    void destroy() throws Exception {
        shipped.destroy(shippedHandle);
        plain.destroy(plainHandle);
    }

    /** Reads one byte output from both classes; both must answer `code` and give the same elements. */
    ArrayList<Byte> readBoth(int param, int code) throws Exception {
        ArrayList<Byte> fromShipped = new ArrayList<>(List.of((byte) 9));
        ArrayList<Byte> fromPlain = new ArrayList<>(List.of((byte) 9));
        assertEquals(code, shipped.getBytes(shippedHandle, param, fromShipped), "shipped class");
        assertEquals(code, plain.getBytes(plainHandle, param, fromPlain), "class without the helper");
        assertEquals(fromShipped, fromPlain);
        for (int k = 0; k < fromPlain.size(); ++k) {
            Byte b = fromPlain.get(k);
            if (b != Byte.valueOf(b)) {  // checked for every element, reported for the first one only
                assertSame(Byte.valueOf(b), b, "element " + k + " is not the shared Byte of its value");
            }
        }
        return fromPlain;
    }

    static byte[] bytesOf(List<Byte> list) {
        byte[] out = new byte[list.size()];
        for (int k = 0; k < out.length; ++k) out[k] = list.get(k);
        return out;
    }

    // Error descriptions in languages whose letters take two and three bytes of UTF-8 (negative in Java).
    @Test
    void errorDescriptionsInSeveralLanguages() throws Exception {
        Object[][] rows = {{"eng", -110}, {"rus", -1}, {"geo", -1}, {"zho", 0}};
        for (Object[] row : rows) {
            String language = (String) row[0];
            int code = (Integer) row[1];
            for (Driver d : List.of(shipped, plain)) {
                long h = d == shipped ? shippedHandle : plainHandle;
                d.setString(h, ParamType.Localization, language);
                assertEquals(ErrorType.OK, d.run(h, CommandType.CHANGE_DRIVER_LANG), language);
                d.setInt(h, ParamType.ErrorCode, code);
                assertEquals(ErrorType.OK, d.run(h, CommandType.GET_ERROR_DESCRIPTION), language);
            }
            String text = new String(bytesOf(readBoth(ParamType.ErrorDescription, ErrorType.OK)), StandardCharsets.UTF_8);
            assertEquals(TovalenPrintScalesDriver.getErrorDescription(shippedHandle, code), text, language);
        }
        // An output the command did not give: the same code, and the list keeps what it held.
        assertEquals(List.of((byte) 9), readBoth(ParamType.FolderContent, ErrorType.MISSING_PARAM));
    }

    Process emulator;
    String[] scale;
    Socket control;
    PrintWriter controlOut;
    BufferedReader controlIn;

    void startEmulator() throws Exception {
        String program = System.getProperty("ponderlink.emulator");
        emulator = new ProcessBuilder(program, "--scales", "1", "--control-port", "0").redirectErrorStream(true).start();
        BufferedReader out = new BufferedReader(new InputStreamReader(emulator.getInputStream(), StandardCharsets.UTF_8));
        int controlPort = -1;
        for (String line; (line = out.readLine()) != null && !line.equals("ready"); ) {
            String[] w = line.split(" ");
            if (w[0].equals("scale")) scale = new String[] {w[1], w[2]};
            if (w[0].equals("control")) controlPort = Integer.parseInt(w[2]);
        }
        control = new Socket("127.0.0.1", controlPort);
        control.setSoTimeout(5000);
        controlOut = new PrintWriter(new OutputStreamWriter(control.getOutputStream(), StandardCharsets.UTF_8), true);
        controlIn = new BufferedReader(new InputStreamReader(control.getInputStream(), StandardCharsets.UTF_8));
        for (Driver d : List.of(shipped, plain)) {
            long h = d == shipped ? shippedHandle : plainHandle;
            d.setString(h, ParamType.Ip, scale[0]);
            d.setString(h, ParamType.Port, scale[1]);
            d.setString(h, ParamType.AdminPassword, "1234");
            d.setInt(h, ParamType.Protocol, 1);
            assertEquals(ErrorType.OK, d.run(h, CommandType.ADD_IP_TO_LIST));
        }
    }

    @AfterEach
    void stopEmulator() throws Exception {
        if (control != null) control.close();
        if (emulator != null) {
            emulator.getOutputStream().close();
            if (!emulator.waitFor(5, TimeUnit.SECONDS)) emulator.destroyForcibly().waitFor(5, TimeUnit.SECONDS);
        }
    }

    void ask(String command) throws Exception {
        controlOut.println(command);
        String answer = controlIn.readLine();
        assertTrue(answer != null && answer.startsWith("ok"), command + " -> " + answer);
    }

    void runBoth(int command) throws Exception {
        assertEquals(ErrorType.OK, shipped.run(shippedHandle, command), "shipped class");
        assertEquals(ErrorType.OK, plain.run(plainHandle, command), "class without the helper");
    }

    @Test
    void stateRecordFromAScale() throws Exception {
        startEmulator();
        runBoth(CommandType.QUERY_STATE_SCALE);
        for (int param : new int[] {ParamType.DateLP, ParamType.Discreteness, ParamType.Date, ParamType.Time}) {
            assertTrue(readBoth(param, ErrorType.OK).size() > 0, "parameter " + param);
        }
    }

    // The longest listing a scale gives (65,535 names of 255 bytes, 16.9 MB) one JNI call per byte: a
    // class without the helper must still get it in reasonable time.
    @Test
    void longestListingFromAScale() throws Exception {
        startEmulator();
        ask("fill-folder 0 /big 65535 255");
        for (Driver d : List.of(shipped, plain)) {
            long h = d == shipped ? shippedHandle : plainHandle;
            d.setBytes(h, ParamType.TovalenFolderContentPath, "/big".getBytes(StandardCharsets.UTF_8));
        }
        runBoth(CommandType.GET_CONTENTS_LIST_FROM_FOLDER);

        ArrayList<Byte> fromShipped = new ArrayList<>();
        assertEquals(ErrorType.OK, shipped.getBytes(shippedHandle, ParamType.FolderContent, fromShipped));
        ArrayList<Byte> fromPlain = new ArrayList<>(List.of((byte) 9));
        long start = System.nanoTime();
        assertEquals(ErrorType.OK, plain.getBytes(plainHandle, ParamType.FolderContent, fromPlain));
        double seconds = (System.nanoTime() - start) / 1e9;
        assertTrue(seconds < 5, "the longest listing took " + seconds + " s without the helper");

        assertEquals(65535 * (2 + 255 + 1), fromPlain.size());
        assertEquals(fromShipped, fromPlain);
        assertSame(Byte.valueOf((byte) '0'), fromPlain.get(0));
        assertSame(Byte.valueOf((byte) '/'), fromPlain.get(fromPlain.size() - 1));
    }
}
