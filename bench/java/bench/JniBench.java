package bench;

import driver.CommandType;
import driver.ErrorType;
import driver.ParamType;
import driver.TovalenPrintScalesDriver;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.io.OutputStreamWriter;
import java.io.PrintWriter;
import java.net.DatagramPacket;
import java.net.DatagramSocket;
import java.net.InetSocketAddress;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The driver through JNI against a bare Java client doing the same exchange with the same emulated scale,
 * in alternating rounds of one run; each round gives a ratio, and the tables show their median with the
 * quartiles. Tables go to standard error: the driver's console records go to standard output.
 *
 * <pre>java -Dponderlink.library=LIB -cp ponderlink.jar:. bench.JniBench EMULATOR [requests per round]</pre>
 */
public final class JniBench {
    private static final byte[] QUERY = {0x02, 0x05, (byte) 0xAE, 0x31, 0x32, 0x33, 0x34};
    private static final byte[] QUERY_TCP = {0x07, 0x00, 0x00, 0x00, 0x02, 0x05, (byte) 0xAE, 0x31, 0x32, 0x33, 0x34};
    private static final int ROUNDS = 20;
    private static final int LOG_INFO = 2;
    private static final int LOG_ERROR = 4;
    private static final int TIMEOUT_MS = 1000;

    private enum Mode {
        ONE_SHOT("one-shot TCP", 1, 0), KEPT_OPEN("kept-open TCP", 1, 1), UDP("UDP", 0, 0);

        final String label;
        final int protocol;
        final int connectionType;

        Mode(String label, int protocol, int connectionType) {
            this.label = label;
            this.protocol = protocol;
            this.connectionType = connectionType;
        }
    }

    /** One emulated scale in a process of its own, so that scales of several threads do not share one serving thread. */
    private static final class Scale implements AutoCloseable {
        final Process process;
        String address;
        int port;
        int controlPort = -1;

        Scale(String program, boolean control) throws IOException {
            List<String> command = new ArrayList<>(List.of(program, "--scales", "1"));
            if (control) command.addAll(List.of("--control-port", "0"));
            process = new ProcessBuilder(command).redirectErrorStream(true).start();
            BufferedReader out = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
            for (String line; (line = out.readLine()) != null && !line.equals("ready"); ) {
                String[] w = line.split(" ");
                if (w[0].equals("scale")) {
                    address = w[1];
                    port = Integer.parseInt(w[2]);
                }
                if (w[0].equals("control")) controlPort = Integer.parseInt(w[2]);
            }
            if (address == null) throw new IOException("the emulator did not start");
        }

        String ask(String line) throws IOException {
            try (Socket s = new Socket("127.0.0.1", controlPort)) {
                s.setSoTimeout(5000);
                PrintWriter w = new PrintWriter(new OutputStreamWriter(s.getOutputStream(), StandardCharsets.UTF_8), true);
                w.println(line);
                return new BufferedReader(new InputStreamReader(s.getInputStream(), StandardCharsets.UTF_8)).readLine();
            }
        }

        @Override
        public void close() throws Exception {
            process.getOutputStream().close();
            if (!process.waitFor(5, TimeUnit.SECONDS)) process.destroyForcibly();
        }
    }

    /** The least a Java client does for the exchange; the UDP socket is reused across requests. */
    private static final class Bare implements AutoCloseable {
        final InetSocketAddress target;
        final byte[] reply = new byte[1024];
        Socket kept;
        DatagramSocket datagrams;

        Bare(Scale s) {
            target = new InetSocketAddress(s.address, s.port);
        }

        boolean request(Mode m) throws IOException {
            switch (m) {
                case ONE_SHOT:
                    try (Socket s = open()) {
                        return exchange(s);
                    }
                case KEPT_OPEN:
                    if (kept == null) kept = open();
                    return exchange(kept);
                default:
                    if (datagrams == null) {
                        datagrams = new DatagramSocket();
                        datagrams.connect(target);
                        datagrams.setSoTimeout(TIMEOUT_MS);
                    }
                    datagrams.send(new DatagramPacket(QUERY, QUERY.length));
                    DatagramPacket in = new DatagramPacket(reply, reply.length);
                    datagrams.receive(in);
                    return good(in.getLength());
            }
        }

        private Socket open() throws IOException {
            Socket s = new Socket();
            s.setTcpNoDelay(true);
            s.connect(target, TIMEOUT_MS);
            s.setSoTimeout(TIMEOUT_MS);
            return s;
        }

        private boolean exchange(Socket s) throws IOException {
            OutputStream out = s.getOutputStream();
            out.write(QUERY_TCP);
            InputStream in = s.getInputStream();
            readFully(in, reply, 4);
            int n = (reply[0] & 0xFF) | (reply[1] & 0xFF) << 8 | (reply[2] & 0xFF) << 16 | (reply[3] & 0xFF) << 24;
            if (n < 0 || n > reply.length) return false;
            readFully(in, reply, n);
            return good(n);
        }

        private static void readFully(InputStream in, byte[] into, int n) throws IOException {
            for (int got = 0; got < n; ) {
                int r = in.read(into, got, n - got);
                if (r < 0) throw new IOException("closed");
                got += r;
            }
        }

        private boolean good(int n) {
            return n >= 4 && reply[0] == 0x02 && (reply[1] & 0xFF) == n - 2 && reply[2] == (byte) 0xAE && reply[3] == 0;
        }

        @Override
        public void close() throws IOException {
            if (kept != null) kept.close();
            if (datagrams != null) datagrams.close();
        }
    }

    private interface Request {
        boolean run() throws Exception;
    }

    private static void check(int code, String what) {
        if (code != ErrorType.OK) throw new IllegalStateException(what + " failed: " + code);
    }

    private static long driverFor(Scale s, Mode m) {
        long h = TovalenPrintScalesDriver.create();
        check(TovalenPrintScalesDriver.setStringParam(h, ParamType.Ip, s.address), "Ip");
        check(TovalenPrintScalesDriver.setStringParam(h, ParamType.Port, Integer.toString(s.port)), "Port");
        check(TovalenPrintScalesDriver.setStringParam(h, ParamType.AdminPassword, "1234"), "AdminPassword");
        check(TovalenPrintScalesDriver.setIntParam(h, ParamType.Protocol, m.protocol), "Protocol");
        check(TovalenPrintScalesDriver.executeCommand(h, CommandType.ADD_IP_TO_LIST), "ADD_IP_TO_LIST");
        check(TovalenPrintScalesDriver.setIntParam(h, ParamType.ConnectionType, m.connectionType), "ConnectionType");
        check(TovalenPrintScalesDriver.executeCommand(h, CommandType.CHANGE_DRIVER_CONNECTION_TYPE), "connection type");
        check(TovalenPrintScalesDriver.setIntParam(h, ParamType.ConnectTimeout, 1), "ConnectTimeout");
        check(TovalenPrintScalesDriver.executeCommand(h, CommandType.CONNECT), "CONNECT");
        return h;
    }

    /** Every request runs `perLane` times on each lane at once, a thread per lane; answers requests per second of all. */
    private static double together(Request[] lanes, int perLane, AtomicInteger failures) throws Exception {
        long start = System.nanoTime();
        if (lanes.length == 1) {
            runLane(lanes[0], perLane, failures);
        } else {
            Thread[] threads = new Thread[lanes.length];
            for (int k = 0; k < lanes.length; ++k) {
                Request r = lanes[k];
                threads[k] = new Thread(() -> runLane(r, perLane, failures));
                threads[k].start();
            }
            for (Thread t : threads) t.join();
        }
        double seconds = (System.nanoTime() - start) / 1e9;
        return (double) perLane * lanes.length / seconds;
    }

    private static void runLane(Request r, int count, AtomicInteger failures) {
        for (int i = 0; i < count; ++i) {
            try {
                if (!r.run()) failures.incrementAndGet();
            } catch (Exception e) {
                failures.incrementAndGet();
            }
        }
    }

    private static double quantile(List<Double> values, double q) {
        double[] v = values.stream().mapToDouble(Double::doubleValue).sorted().toArray();
        return v.length == 0 ? 0 : v[(int) (q * (v.length - 1) + 0.5)];
    }

    private static String spread(List<Double> values) {
        return String.format("%.2f (%.2f–%.2f)", quantile(values, 0.5), quantile(values, 0.25), quantile(values, 0.75));
    }

    /** Kept-open, one-shot and UDP at one level with `threads` threads, each with a scale, a handle and a bare client of its own. */
    private static void transports(String program, int level, String levelName, int threads, int perRound) throws Exception {
        List<Scale> scales = new ArrayList<>();
        for (int k = 0; k < threads; ++k) scales.add(new Scale(program, false));
        try {
            for (Mode m : Mode.values()) {
                long[] handles = new long[threads];
                Bare[] bare = new Bare[threads];
                Request[] libraryLanes = new Request[threads];
                Request[] bareLanes = new Request[threads];
                for (int k = 0; k < threads; ++k) {
                    long h = handles[k] = driverFor(scales.get(k), m);
                    Bare b = bare[k] = new Bare(scales.get(k));
                    libraryLanes[k] = () -> TovalenPrintScalesDriver.executeCommand(h, CommandType.GET_SERIAL_NUMBER) == ErrorType.OK;
                    bareLanes[k] = () -> b.request(m);
                }
                LogLevel.set(level);  // after the creates: each sets info
                AtomicInteger libraryFailed = new AtomicInteger(), bareFailed = new AtomicInteger();
                together(libraryLanes, 200, new AtomicInteger());
                together(bareLanes, 200, new AtomicInteger());
                List<Double> ratio = new ArrayList<>(), libraryGain = new ArrayList<>(), bareGain = new ArrayList<>();
                double libraryRate = 0, bareRate = 0;
                for (int r = 0; r < ROUNDS; ++r) {
                    double lib, raw;
                    if (r % 2 == 0) {
                        raw = together(bareLanes, perRound, bareFailed);
                        lib = together(libraryLanes, perRound, libraryFailed);
                    } else {
                        lib = together(libraryLanes, perRound, libraryFailed);
                        raw = together(bareLanes, perRound, bareFailed);
                    }
                    libraryRate += lib / ROUNDS;
                    bareRate += raw / ROUNDS;
                    ratio.add(lib / raw);
                    if (threads > 1) {
                        libraryGain.add(lib / together(new Request[] {libraryLanes[0]}, perRound, libraryFailed));
                        bareGain.add(raw / together(new Request[] {bareLanes[0]}, perRound, bareFailed));
                    }
                }
                System.err.printf("| %s | %d | %s | %,.0f | %,.0f | %s | %s | %s | %d / %d |%n", levelName, threads, m.label,
                                  libraryRate, bareRate, spread(ratio), threads > 1 ? spread(libraryGain) : "",
                                  threads > 1 ? spread(bareGain) : "", libraryFailed.get(), bareFailed.get());
                for (int k = 0; k < threads; ++k) {
                    TovalenPrintScalesDriver.destroy(handles[k]);
                    bare[k].close();
                }
            }
        } finally {
            for (Scale s : scales) s.close();
        }
    }

    private static byte[] text(String s) {
        return s.getBytes(StandardCharsets.UTF_8);
    }

    private static void i(long h, int param, int value) {
        check(TovalenPrintScalesDriver.setIntParam(h, param, value), "parameter " + param);
    }

    private static void b(long h, int param, byte[] value) {
        check(TovalenPrintScalesDriver.setBytesArrayParam(h, param, value), "parameter " + param);
    }

    /** A product with every optional field set, as items_json_bench collects it. */
    private static void product(long h, int i) {
        i(h, ParamType.ItemCode, 1000000 + i);
        i(h, ParamType.PLUNumber, 1 + i % 65535);
        i(h, ParamType.ButtonNumber, i % 100);
        b(h, ParamType.NameFirst, text("Молоко пастеризованное " + i));
        b(h, ParamType.NameSecond, text("2,5% 1/2 л \"Домашнее\""));
        b(h, ParamType.ROSTEST, text("AB12"));
        i(h, ParamType.Price, 12345 + i);
        i(h, ParamType.DiscountPrice, 9999 + i);
        i(h, ParamType.Tare, 150);
        i(h, ParamType.GoodsType, i % 2);
        i(h, ParamType.PieceWeight, 500);
        i(h, ParamType.GroupCode, i % 50);
        i(h, ParamType.MessageNumber, i % 10);
        i(h, ParamType.ShelfLife, 30);
        b(h, ParamType.ShelfLifeDate, new byte[] {10, 3, 24});
        b(h, ParamType.ManufacturedDate, new byte[] {1, 3, 24});
        i(h, ParamType.LabelFormat, 3);
        i(h, ParamType.LabelFormatForDiscount, 4);
        i(h, ParamType.BCFormat, 7);
        b(h, ParamType.JsonBarcodeStructures, text("PPNNNNNQQQQQC"));
        b(h, ParamType.PrefixBCType, text("2"));
        i(h, ParamType.StaticBarcodeType, 1);
        b(h, ParamType.StaticBarcodeValue, text("4600000000000"));
        i(h, ParamType.MinWeight, 20);
        i(h, ParamType.MaxWeight, 15000);
        i(h, ParamType.WrappingType, 2);
        b(h, ParamType.Gtin, text("04600000000001"));
        i(h, ParamType.LearningModeEnabled, 1);
        b(h, ParamType.ShelfLifeType, text("DAYS"));
        check(TovalenPrintScalesDriver.executeCommand(h, CommandType.ADD_PRODUCT_TO_JSON), "ADD_PRODUCT_TO_JSON");
    }

    /** Products collected one command each: µs per product at info and at error. */
    private static void products(int perRound) {
        long info = TovalenPrintScalesDriver.create();
        long error = TovalenPrintScalesDriver.create();
        int[] next = {0};
        Runnable infoRound = () -> {
            LogLevel.set(LOG_INFO);
            for (int i = 0; i < perRound; ++i) product(info, next[0]++);
        };
        Runnable errorRound = () -> {
            LogLevel.set(LOG_ERROR);
            for (int i = 0; i < perRound; ++i) product(error, next[0]++);
        };
        infoRound.run();
        errorRound.run();
        List<Double> infoUs = new ArrayList<>(), errorUs = new ArrayList<>(), ratio = new ArrayList<>();
        for (int r = 0; r < ROUNDS; ++r) {
            Runnable first = r % 2 == 0 ? infoRound : errorRound, second = r % 2 == 0 ? errorRound : infoRound;
            long t0 = System.nanoTime();
            first.run();
            long t1 = System.nanoTime();
            second.run();
            long t2 = System.nanoTime();
            double a = (t1 - t0) / 1e3 / perRound, b = (t2 - t1) / 1e3 / perRound;
            infoUs.add(r % 2 == 0 ? a : b);
            errorUs.add(r % 2 == 0 ? b : a);
            ratio.add(infoUs.get(r) / errorUs.get(r));
        }
        System.err.printf("%nProducts collected through JNI (command 54 and every field set, 29 parameters each), %d per round and level in %d rounds%n",
                          perRound, ROUNDS);
        System.err.printf("| µs per product at info | at error | info / error |%n|---|---|---|%n");
        System.err.printf("| %.1f | %.1f | %s |%n", quantile(infoUs, 0.5), quantile(errorUs, 0.5), spread(ratio));
        LogLevel.set(LOG_ERROR);
        TovalenPrintScalesDriver.destroy(info);
        TovalenPrintScalesDriver.destroy(error);
    }

    private static long residentKb() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status")))
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
        return -1;
    }

    private static long heapUsed() {
        Runtime rt = Runtime.getRuntime();
        System.gc();
        return rt.totalMemory() - rt.freeMemory();
    }

    /** The longest listing a scale gives (65,535 names of 255 bytes, about 17 MB) read as a byte output. */
    private static void byteOutput(String program) throws Exception {
        try (Scale s = new Scale(program, true)) {
            String answer = s.ask("fill-folder 0 /big 65535 255");
            if (!answer.startsWith("ok")) throw new IllegalStateException("fill-folder: " + answer);
            long h = driverFor(s, Mode.KEPT_OPEN);
            LogLevel.set(LOG_ERROR);
            check(TovalenPrintScalesDriver.setBytesArrayParam(h, ParamType.TovalenFolderContentPath, "/big".getBytes(StandardCharsets.UTF_8)), "path");
            check(TovalenPrintScalesDriver.executeCommand(h, CommandType.GET_CONTENTS_LIST_FROM_FOLDER), "listing");
            System.err.printf("%nA byte output of the longest folder listing, read three times, each into a fresh list%n");
            System.err.printf("| bytes | seconds | heap growth MB | resident growth MB |%n|---|---|---|---|%n");
            for (int k = 0; k < 3; ++k) {
                long heapBefore = heapUsed();
                long rssBefore = residentKb();
                ArrayList<Byte> out = new ArrayList<>();
                long t0 = System.nanoTime();
                check(TovalenPrintScalesDriver.getBytesArrayParam(h, ParamType.FolderContent, out), "getBytesArrayParam");
                double seconds = (System.nanoTime() - t0) / 1e9;
                long rssAfter = residentKb();
                long heapAfter = heapUsed();
                System.err.printf("| %,d | %.3f | %.0f | %.0f |%n", out.size(), seconds, (heapAfter - heapBefore) / 1048576.0,
                                  (rssAfter - rssBefore) / 1024.0);
                out.clear();
            }
            TovalenPrintScalesDriver.destroy(h);
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length < 1) {
            System.err.println("usage: bench.JniBench EMULATOR [requests per round]");
            System.exit(2);
        }
        String program = args[0];
        int perRound = args.length > 1 ? Integer.parseInt(args[1]) : 1000;
        System.err.printf("%nJNI: command 47 (serial number) through the Java class against a bare Java client, %d requests per%n"
                              + "round, thread and client, %d alternating rounds; ratios are medians of the rounds (quartiles).%n",
                          perRound, ROUNDS);
        System.err.printf("| level | threads | transport | library req/s | bare req/s | library / bare | library threads / 1 | bare threads / 1 | failed |%n");
        System.err.printf("|---|---|---|---|---|---|---|---|---|%n");
        for (int level : new int[] {LOG_ERROR, LOG_INFO})
            for (int threads : new int[] {1, 3})
                transports(program, level, level == LOG_INFO ? "info" : "error", threads, perRound);
        products(Math.max(50, perRound / 4));
        byteOutput(program);
    }
}
