package driver;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.PrintWriter;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/** The native methods against the scale emulator program on loopback. */
@Timeout(value = 60, unit = TimeUnit.SECONDS)
class EmulatedScaleTest {

    Process emulator;
    final List<String[]> scales = new ArrayList<>();
    Socket control;
    PrintWriter controlOut;
    BufferedReader controlIn;
    long h;

    @BeforeEach
    void start() throws Exception {
        String program = System.getProperty("ponderlink.emulator");
        emulator = new ProcessBuilder(program, "--scales", "2", "--control-port", "0").redirectErrorStream(true).start();
        BufferedReader out = new BufferedReader(new InputStreamReader(emulator.getInputStream(), StandardCharsets.UTF_8));
        int controlPort = -1;
        for (String line; (line = out.readLine()) != null && !line.equals("ready"); ) {
            String[] w = line.split(" ");
            if (w[0].equals("scale")) scales.add(new String[] {w[1], w[2]});
            if (w[0].equals("control")) controlPort = Integer.parseInt(w[2]);
        }
        assertEquals(2, scales.size());
        control = new Socket("127.0.0.1", controlPort);
        control.setSoTimeout(5000);
        controlOut = new PrintWriter(new OutputStreamWriter(control.getOutputStream(), StandardCharsets.UTF_8), true);
        controlIn = new BufferedReader(new InputStreamReader(control.getInputStream(), StandardCharsets.UTF_8));
        h = TovalenPrintScalesDriver.create();
    }

    @AfterEach
    void stop() throws Exception {
        TovalenPrintScalesDriver.destroy(h);
        control.close();
        emulator.getOutputStream().close();
        if (!emulator.waitFor(5, TimeUnit.SECONDS)) emulator.destroyForcibly();
    }

    String ask(String command) throws Exception {
        controlOut.println(command);
        String answer = controlIn.readLine();
        assertTrue(answer.startsWith("ok"), command + " -> " + answer);
        return answer.substring(2).trim();
    }

    void list(int i, int protocol) {
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setStringParam(h, ParamType.Ip, scales.get(i)[0]));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setStringParam(h, ParamType.Port, scales.get(i)[1]));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setStringParam(h, ParamType.AdminPassword, "1234"));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setIntParam(h, ParamType.Protocol, protocol));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(h, CommandType.ADD_IP_TO_LIST));
    }

    @Test
    void connectReadsSerialNumbersOfTheGroup() throws Exception {
        ask("state 1 serial Весы-2");
        list(0, 1);
        list(1, 0);
        TovalenPrintScalesDriver.setIntParam(h, ParamType.ConnectTimeout, 1);
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(h, CommandType.CONNECT));
        ArrayList<String> serial = new ArrayList<>();
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.getStringParam(h, ParamType.SerialNumber, serial));
        assertEquals(List.of(scales.get(0)[0] + ": SN1; " + scales.get(1)[0] + ": Весы-2; "), serial);
        ArrayList<String> results = new ArrayList<>();
        TovalenPrintScalesDriver.getResultList(h, results);
        assertEquals(List.of(scales.get(0)[0] + ":0:Command completed successful.",
                             scales.get(1)[0] + ":0:Command completed successful."), results);
        // A single-scale command is refused while two scales are listed.
        assertEquals(ErrorType.NOT_FOR_GROUP_MODE, TovalenPrintScalesDriver.executeCommand(h, CommandType.GET_MODEL_SCALE_VERSION));
    }

    @Test
    void failingScaleShowsInTheResultList() throws Exception {
        list(0, 1);
        list(1, 1);
        ask("fault 1 AE status 122");
        assertEquals(ErrorType.BROADCAST_ERROR, TovalenPrintScalesDriver.executeCommand(h, CommandType.GET_SERIAL_NUMBER));
        ArrayList<String> results = new ArrayList<>();
        TovalenPrintScalesDriver.getResultList(h, results);
        assertEquals(scales.get(1)[0] + ":122:Invalid password.", results.get(1));
    }

    @Test
    void stopFromASecondJavaThread() throws Exception {
        list(0, 1);
        ask("clear 0");
        ask("fault 0 AE delay 1500 1");
        CompletableFuture<Integer> running = CompletableFuture.supplyAsync(() -> TovalenPrintScalesDriver.executeCommand(h, CommandType.GET_SERIAL_NUMBER));
        // Wait until the request has reached the slow scale: the command is then surely in its exchange.
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(5);
        while (ask("frames 0").equals("0") && System.nanoTime() < deadline) Thread.onSpinWait();
        assertEquals(ErrorType.BUSY, TovalenPrintScalesDriver.executeCommand(h, CommandType.GET_DRIVER_VERSION));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(h, CommandType.STOP_COMMAND));
        assertEquals(ErrorType.STOPPED, running.get(10, TimeUnit.SECONDS));
        ArrayList<String> results = new ArrayList<>();
        TovalenPrintScalesDriver.getResultList(h, results);
        assertTrue(results.get(0).endsWith(":-9:Unknown error (-9)"), results.get(0));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(h, CommandType.GET_SERIAL_NUMBER));
    }

    @Test
    void tareThenReadTheStateRecord() throws Exception {
        list(0, 0);
        ask("state 0 weight 1234");
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(h, CommandType.SET_TARE));  // tare = current weight
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(h, CommandType.QUERY_STATE_SCALE));
        ArrayList<Integer> tare = new ArrayList<>();
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.getIntParam(h, ParamType.Tare, tare));
        assertEquals(List.of(1234), tare);
        ArrayList<String> weightAsText = new ArrayList<>();
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.getStringParam(h, ParamType.Weight, weightAsText));
        assertEquals(List.of("1234"), weightAsText);
        assertEquals("1", ask("get 0 tare-calls"));
    }

    // The longest listing a scale can give (65,535 names of 255 bytes) reaches Java as one Byte element per
    // byte, each the shared Byte of its value.
    @Test
    void listingOfSeventeenMegabytesReachesJavaByteForByte() throws Exception {
        ask("fill-folder 0 /big 65535 255");
        list(0, 1);
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.setBytesArrayParam(h, ParamType.TovalenFolderContentPath,
                                                                              "/big".getBytes(StandardCharsets.UTF_8)));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.executeCommand(h, CommandType.GET_CONTENTS_LIST_FROM_FOLDER));
        ArrayList<Byte> bytes = new ArrayList<>(List.of((byte) 1, (byte) 2));
        assertEquals(ErrorType.OK, TovalenPrintScalesDriver.getBytesArrayParam(h, ParamType.FolderContent, bytes));

        final int entry = 2 + 255 + 1;  // "0:", the name, "/"
        assertEquals(65535 * entry, bytes.size());
        byte[] got = new byte[bytes.size()];
        for (int k = 0; k < got.length; ++k) got[k] = bytes.get(k);
        // The map on the scale lists names in text order; every name shows up once, whole.
        String text = new String(got, StandardCharsets.US_ASCII);
        Set<String> names = new HashSet<>();
        for (int at = 0; at < text.length(); at += entry) {
            assertEquals("0:", text.substring(at, at + 2), "entry at " + at);
            assertEquals('/', text.charAt(at + entry - 1), "entry at " + at);
            names.add(text.substring(at + 2, at + entry - 1));
        }
        assertEquals(65535, names.size());
        assertTrue(names.contains("65534" + "n".repeat(250)));
        assertTrue(names.contains("0" + "n".repeat(254)));
        assertSame(Byte.valueOf((byte) '0'), bytes.get(0));
    }
}
