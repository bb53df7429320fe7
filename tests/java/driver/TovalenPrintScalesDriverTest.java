package driver;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** The thirteen native methods, driven from a real JVM that loads the built library. */
class TovalenPrintScalesDriverTest {

    long handle;

    @BeforeEach
    void create() {
        handle = TovalenPrintScalesDriver.create();
        assertNotEquals(0L, handle);
    }

    @AfterEach
    void destroy() {
        TovalenPrintScalesDriver.destroy(handle);
    }

    static <T> ArrayList<T> listOf(T sentinel) {
        ArrayList<T> list = new ArrayList<>();
        list.add(sentinel);
        return list;
    }

    @Test
    void handlesAreDistinctAndDeadAfterDestroy() {
        long second = TovalenPrintScalesDriver.create();
        assertNotEquals(handle, second);
        assertEquals(second, TovalenPrintScalesDriver.destroy(second));
        assertEquals(-1L, TovalenPrintScalesDriver.destroy(second));
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.setIntParam(second, 1, 1));
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.setStringParam(second, 1, "x"));
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.setBytesArrayParam(second, 1, new byte[] {1}));
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.getIntParam(second, 1, new ArrayList<>()));
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.executeCommand(second, CommandType.GET_DRIVER_VERSION));
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.changeLocale(second, "C"));
        assertEquals("", TovalenPrintScalesDriver.getErrorDescription(second, 0));
        ArrayList<String> untouched = listOf("keep");
        TovalenPrintScalesDriver.getResultList(second, untouched);
        assertEquals(List.of("keep"), untouched);
        // The first driver is not affected.
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(handle, CommandType.GET_DRIVER_VERSION));
    }

    @Test
    void oneHandleCalledFromSeveralThreadsAtOnce() throws Exception {
        java.util.concurrent.atomic.AtomicBoolean done = new java.util.concurrent.atomic.AtomicBoolean(false);
        java.util.concurrent.atomic.AtomicInteger refused = new java.util.concurrent.atomic.AtomicInteger();
        Thread runner = new Thread(() -> {
            for (int i = 0; i < 2000; ++i) {
                int r = TovalenPrintScalesDriver.executeCommand(handle, i % 2 == 0 ? CommandType.GET_DRIVER_VERSION : CommandType.GET_DB_SCHEMA_VERSION);
                if (r != ErrorType.OK) refused.incrementAndGet();
            }
            done.set(true);
        });
        List<Thread> callers = new ArrayList<>();
        for (int t = 0; t < 3; ++t) {
            final int seed = t;
            callers.add(new Thread(() -> {
                while (!done.get()) {
                    TovalenPrintScalesDriver.setIntParam(handle, ParamType.Tare, seed);
                    TovalenPrintScalesDriver.setStringParam(handle, ParamType.ShopName, "shop " + seed);
                    TovalenPrintScalesDriver.setBytesArrayParam(handle, ParamType.LineData, new byte[256]);
                    TovalenPrintScalesDriver.getStringParam(handle, ParamType.DriverVersion, new ArrayList<>());
                    TovalenPrintScalesDriver.getIntParam(handle, ParamType.Tare, new ArrayList<>());
                    TovalenPrintScalesDriver.getBytesArrayParam(handle, ParamType.LineData, new ArrayList<>());
                    TovalenPrintScalesDriver.getResultList(handle, new ArrayList<>());
                }
            }));
        }
        runner.start();
        callers.forEach(Thread::start);
        runner.join(60_000);
        for (Thread c : callers) c.join(60_000);
        assertEquals(0, refused.get());
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(handle, CommandType.GET_DRIVER_VERSION));
    }

    @Test
    void gettersFillTheListOnlyOnSuccess() {
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(handle, CommandType.GET_DRIVER_VERSION));
        ArrayList<String> text = listOf("old");
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.getStringParam(handle, ParamType.DriverVersion, text));
        assertEquals(List.of("1.3.4527 06.06.25"), text);

        ArrayList<Integer> number = listOf(42);
        assertEquals(ErrorType.WRONG_TYPE, TovalenPrintScalesDriver.getIntParam(handle, ParamType.DriverVersion, number));
        assertEquals(List.of(42), number);
        assertEquals(ErrorType.MISSING_PARAM, TovalenPrintScalesDriver.getIntParam(handle, 999, number));
        assertEquals(List.of(42), number);
        ArrayList<String> absent = listOf("old");
        assertEquals(ErrorType.MISSING_PARAM, TovalenPrintScalesDriver.getStringParam(handle, 999, absent));
        assertEquals(List.of("old"), absent);
    }

    @Test
    void byteArraysAndTheirTextReading() {
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setIntParam(handle, ParamType.ErrorCode, -110));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(handle, CommandType.GET_ERROR_DESCRIPTION));
        ArrayList<Byte> bytes = listOf((byte) 7);
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.getBytesArrayParam(handle, ParamType.ErrorDescription, bytes));
        StringBuilder fromBytes = new StringBuilder();
        for (Byte b : bytes) fromBytes.append((char) (b & 0xFF));
        assertEquals("Functionality not for group mode.", fromBytes.toString());
        ArrayList<String> text = new ArrayList<>();
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.getStringParam(handle, ParamType.ErrorDescription, text));
        assertEquals(List.of("Functionality not for group mode."), text);
    }

    @Test
    void nullInputsGetResultsNotCrashes() {
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setStringParam(handle, ParamType.Ip, null));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setBytesArrayParam(handle, 209, null));
        assertEquals(ErrorType.MISSING_PARAM, TovalenPrintScalesDriver.executeCommand(handle, CommandType.ADD_IP_TO_LIST));  // Port and password missing
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(handle, CommandType.GET_DRIVER_VERSION));
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.getStringParam(handle, ParamType.DriverVersion, null));
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.getIntParam(handle, ParamType.DriverVersion, null));
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.getBytesArrayParam(handle, ParamType.DriverVersion, null));
        TovalenPrintScalesDriver.getResultList(handle, null);
    }

    @Test
    void languagesAndDescriptions() {
        assertEquals("Command completed successful.", TovalenPrintScalesDriver.getErrorDescription(handle, 0));
        assertEquals("Unknown error (150)", TovalenPrintScalesDriver.getErrorDescription(handle, 150));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setStringParam(handle, ParamType.Localization, "geo"));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(handle, CommandType.CHANGE_DRIVER_LANG));
        assertEquals("შეერთება არ არის.", TovalenPrintScalesDriver.getErrorDescription(handle, -1));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setStringParam(handle, ParamType.Localization, "zho"));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(handle, CommandType.CHANGE_DRIVER_LANG));
        assertEquals("命令成功完成", TovalenPrintScalesDriver.getErrorDescription(handle, 0));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setStringParam(handle, ParamType.Localization, "Rus"));
        assertEquals(ErrorType.BAD_VALUE, TovalenPrintScalesDriver.executeCommand(handle, CommandType.CHANGE_DRIVER_LANG));
        assertEquals("命令成功完成", TovalenPrintScalesDriver.getErrorDescription(handle, 0));
    }

    @Test
    void localeChangeIsAllOrNothing() {
        assertEquals(ErrorType.UNEXPECTED, TovalenPrintScalesDriver.changeLocale(handle, "xx_NOWHERE.bad"));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.changeLocale(handle, "C"));
    }

    @Test
    void memoryLogCarriesEveryCharacterIntact() {
        String beyondBmp = "scale \uD83D\uDE00 Ωмега";
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setStringParam(handle, ParamType.Localization, beyondBmp));
        assertEquals(ErrorType.BAD_VALUE, TovalenPrintScalesDriver.executeCommand(handle, CommandType.CHANGE_DRIVER_LANG));
        String log = TovalenPrintScalesDriver.getMemoryLogData();
        assertTrue(log.contains("Localization\": " + beyondBmp), "log holds the text as given");
        assertTrue(log.contains("do_command 90"));
    }

    @Test
    void resultListIsEmptiedOnAFreshDriver() {
        ArrayList<String> results = listOf("stale");
        TovalenPrintScalesDriver.getResultList(handle, results);
        assertTrue(results.isEmpty());
    }
}
