package driver;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The library's platform: where the jar keeps it for each JVM, and handles on a 32-bit JVM. */
class PlatformTest {
    static final int PORT = 2, LOCALIZATION = 296;

    @Test
    void jarFolderForEachJvm() {
        String[][] cases = {
            {"Linux", "amd64", "linux-x86-64"},
            {"Linux", "x86_64", "linux-x86-64"},
            {"Linux", "i386", "linux-x86"},
            {"Linux", "i686", "linux-x86"},
            {"Linux", "x86", "linux-x86"},
            {"Windows 10", "amd64", "windows-x86-64"},
            {"Windows Server 2019", "AMD64", "windows-x86-64"},
            {"Windows 10", "x86", null},
            {"Linux", "aarch64", null},
            {"Mac OS X", "x86_64", null},
        };
        for (String[] c : cases) {
            assertEquals(c[2], TovalenPrintScalesDriver.platformFolder(c[0], c[1]), c[0] + " " + c[1]);
        }
    }

    // A 32-bit address with its top bit set reaches Java sign-extended, as a negative long; it must
    // come back to the same driver. Drivers are created until the allocator hands out such an address.
    @Test
    void negativeHandlesOnA32BitJvm() {
        assumeTrue("32".equals(System.getProperty("sun.arch.data.model")), "only a 32-bit JVM has such handles");
        List<Long> created = new ArrayList<>();
        long negative = 0;
        try {
            for (int i = 0; i < 2000 && negative == 0; i++) {
                long h = TovalenPrintScalesDriver.create();
                created.add(h);
                assertTrue(h >= Integer.MIN_VALUE && h <= 0xFFFFFFFFL, "not a 32-bit address: " + h);
                if (h < 0) {
                    negative = h;
                }
            }
            assertTrue(negative < 0, "no address with the top bit set in " + created.size() + " drivers");

            assertEquals(0, TovalenPrintScalesDriver.setIntParam(negative, PORT, 5001));
            assertEquals(0, TovalenPrintScalesDriver.setStringParam(negative, LOCALIZATION, "rus"));
            assertEquals(0, TovalenPrintScalesDriver.executeCommand(negative, 90));
            assertEquals("Всё прошло успешно.", TovalenPrintScalesDriver.getErrorDescription(negative, 0));
            // An incoming handle is truncated to the 32-bit address: without the sign extension it
            // names the same driver.
            assertEquals(0, TovalenPrintScalesDriver.setIntParam(negative & 0xFFFFFFFFL, PORT, 1));
            assertEquals(negative, TovalenPrintScalesDriver.destroy(negative));
            created.remove(Long.valueOf(negative));
            assertEquals(-1L, TovalenPrintScalesDriver.destroy(negative));
        } finally {
            for (long h : created) {
                TovalenPrintScalesDriver.destroy(h);
            }
        }
    }
}
