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
    static final int IP = 1, PORT = 2, ADMIN_PASSWORD = 3, PROTOCOL = 5, MODEL_SCALE_VERSION = 204;
    static final int SERIAL_NUMBER = 205, DRIVER_VERSION = 215, ERROR_CODE = 293, LOCALIZATION = 296;
    static final int ERROR_DESCRIPTION = 297, CONNECT_TIMEOUT = 291, JSON_SCALE_INFORMATION = 31;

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
        assertEquals(-1000, TovalenPrintScalesDriver.setIntParam(second, 1, 1));
        assertEquals(-1000, TovalenPrintScalesDriver.setStringParam(second, 1, "x"));
        assertEquals(-1000, TovalenPrintScalesDriver.setBytesArrayParam(second, 1, new byte[] {1}));
        assertEquals(-1000, TovalenPrintScalesDriver.getIntParam(second, 1, new ArrayList<>()));
        assertEquals(-1000, TovalenPrintScalesDriver.executeCommand(second, 51));
        assertEquals(-1000, TovalenPrintScalesDriver.changeLocale(second, "C"));
        assertEquals("", TovalenPrintScalesDriver.getErrorDescription(second, 0));
        ArrayList<String> untouched = listOf("keep");
        TovalenPrintScalesDriver.getResultList(second, untouched);
        assertEquals(List.of("keep"), untouched);
        // The first driver is not affected.
        assertEquals(0, TovalenPrintScalesDriver.executeCommand(handle, 51));
    }

    @Test
    void gettersFillTheListOnlyOnSuccess() {
        assertEquals(0, TovalenPrintScalesDriver.executeCommand(handle, 51));
        ArrayList<String> text = listOf("old");
        assertEquals(0, TovalenPrintScalesDriver.getStringParam(handle, DRIVER_VERSION, text));
        assertEquals(List.of("1.3.4527 06.06.25"), text);

        ArrayList<Integer> number = listOf(42);
        assertEquals(-8, TovalenPrintScalesDriver.getIntParam(handle, DRIVER_VERSION, number));
        assertEquals(List.of(42), number);
        assertEquals(-7, TovalenPrintScalesDriver.getIntParam(handle, 999, number));
        assertEquals(List.of(42), number);
        ArrayList<String> absent = listOf("old");
        assertEquals(-7, TovalenPrintScalesDriver.getStringParam(handle, 999, absent));
        assertEquals(List.of("old"), absent);
    }

    @Test
    void byteArraysAndTheirTextReading() {
        assertEquals(0, TovalenPrintScalesDriver.setIntParam(handle, ERROR_CODE, -110));
        assertEquals(0, TovalenPrintScalesDriver.executeCommand(handle, 81));
        ArrayList<Byte> bytes = listOf((byte) 7);
        assertEquals(0, TovalenPrintScalesDriver.getBytesArrayParam(handle, ERROR_DESCRIPTION, bytes));
        StringBuilder fromBytes = new StringBuilder();
        for (Byte b : bytes) fromBytes.append((char) (b & 0xFF));
        assertEquals("Functionality not for group mode.", fromBytes.toString());
        ArrayList<String> text = new ArrayList<>();
        assertEquals(0, TovalenPrintScalesDriver.getStringParam(handle, ERROR_DESCRIPTION, text));
        assertEquals(List.of("Functionality not for group mode."), text);
    }

    @Test
    void nullInputsGetResultsNotCrashes() {
        assertEquals(0, TovalenPrintScalesDriver.setStringParam(handle, IP, null));
        assertEquals(0, TovalenPrintScalesDriver.setBytesArrayParam(handle, 209, null));
        assertEquals(-7, TovalenPrintScalesDriver.executeCommand(handle, 79));  // Port and password missing
        assertEquals(0, TovalenPrintScalesDriver.executeCommand(handle, 51));
        assertEquals(-1000, TovalenPrintScalesDriver.getStringParam(handle, DRIVER_VERSION, null));
        assertEquals(-1000, TovalenPrintScalesDriver.getIntParam(handle, DRIVER_VERSION, null));
        assertEquals(-1000, TovalenPrintScalesDriver.getBytesArrayParam(handle, DRIVER_VERSION, null));
        TovalenPrintScalesDriver.getResultList(handle, null);
    }

    @Test
    void languagesAndDescriptions() {
        assertEquals("Command completed successful.", TovalenPrintScalesDriver.getErrorDescription(handle, 0));
        assertEquals("Unknown error (150)", TovalenPrintScalesDriver.getErrorDescription(handle, 150));
        assertEquals(0, TovalenPrintScalesDriver.setStringParam(handle, LOCALIZATION, "geo"));
        assertEquals(0, TovalenPrintScalesDriver.executeCommand(handle, 90));
        assertEquals("შეერთება არ არის.", TovalenPrintScalesDriver.getErrorDescription(handle, -1));
        assertEquals(0, TovalenPrintScalesDriver.setStringParam(handle, LOCALIZATION, "zho"));
        assertEquals(0, TovalenPrintScalesDriver.executeCommand(handle, 90));
        assertEquals("命令成功完成", TovalenPrintScalesDriver.getErrorDescription(handle, 0));
        assertEquals(0, TovalenPrintScalesDriver.setStringParam(handle, LOCALIZATION, "Rus"));
        assertEquals(-104, TovalenPrintScalesDriver.executeCommand(handle, 90));
        assertEquals("命令成功完成", TovalenPrintScalesDriver.getErrorDescription(handle, 0));
    }

    @Test
    void localeChangeIsAllOrNothing() {
        assertEquals(-1000, TovalenPrintScalesDriver.changeLocale(handle, "xx_NOWHERE.bad"));
        assertEquals(0, TovalenPrintScalesDriver.changeLocale(handle, "C"));
    }

    @Test
    void memoryLogCarriesEveryCharacterIntact() {
        String beyondBmp = "scale \uD83D\uDE00 Ωмега";
        assertEquals(0, TovalenPrintScalesDriver.setStringParam(handle, LOCALIZATION, beyondBmp));
        assertEquals(-104, TovalenPrintScalesDriver.executeCommand(handle, 90));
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
