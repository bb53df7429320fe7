import driver.TovalenPrintScalesDriver;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;

/**
 * Drives one scale: connect, identity and versions, the state record, a beep, a few products
 * loaded and read back, and a file sent to the scale and a backup fetched from it. Run by
 * scripts/demo.sh against the bundled scale emulator.
 *
 * <p>The library writes its log records to standard output; this program reports on standard error.
 */
public final class Demo {
    // Parameter numbers.
    static final int IP = 1, PORT = 2, ADMIN_PASSWORD = 3, PROTOCOL = 5, VERSION_LP = 14, DATE = 27, TIME = 28;
    static final int WEIGHT = 39, TARE = 40, PRICE = 41, ITEM_CODE = 182, PLU_NUMBER = 183, NAME_FIRST = 184;
    static final int NAME_SECOND = 185, SHELF_LIFE = 186, GROUP_CODE = 187, MESSAGE_NUMBER = 189, ROSTEST = 190;
    static final int PLU_COUNT = 17, PAPER_PRESENCE = 267, PRINT_HEAD = 270, SCALE_PROTOCOL_VERSION = 202;
    static final int FRONT_APP_VERSION = 203, MODEL_SCALE_VERSION = 204, SERIAL_NUMBER = 205, CONNECT_TIMEOUT = 291;
    // Commands.
    static final int CONNECT = 0, BEEP = 1, SET_PLU = 22, GET_PLU = 23, PLU_COUNT_CMD = 29, STATE = 43;
    static final int PROTOCOL_VERSION = 44, FRONT_APP = 45, MODEL = 46, SET_TARE = 125;
    static final int FILE_PATH = 207, FILE_TYPE = 208, FOLDER_FOR_SAVE_FILE = 213, BACKUP_PARAMS = 294;
    static final int SEND_FILE = 48, GET_FILE = 49, PRODUCTS_FILE = 4, SCALE_BACKUP = 7;
    static final int BC_FORMAT = 191, GET_PLU_BY_CODE = 21, GET_BARCODE_STRUCTURE = 37, SET_BARCODE_STRUCTURE = 38;
    static final int CREATE_ITEMS_FILE = 87, ITEMS_FILE_STATUS = 88, IN_PROGRESS = 172;

    // The live weight stream and the zero action that changes the emulated weight.
    static final int START_GET_WEIGHT = -33, STOP_GET_WEIGHT = -34, SET_ZERO = 124;

    static long h;

    static void say(String line) {
        System.err.println(line);
    }

    static int run(String what, int command) {
        int code = TovalenPrintScalesDriver.executeCommand(h, command);
        if (code != 0) say(String.format("  %-28s -> %d %s", what, code, TovalenPrintScalesDriver.getErrorDescription(h, code)));
        return code;
    }

    static String text(int param) {
        ArrayList<String> out = new ArrayList<>();
        return TovalenPrintScalesDriver.getStringParam(h, param, out) == 0 ? out.get(0) : "?";
    }

    static int number(int param) {
        ArrayList<Integer> out = new ArrayList<>();
        return TovalenPrintScalesDriver.getIntParam(h, param, out) == 0 ? out.get(0) : Integer.MIN_VALUE;
    }

    static String date(int param) {
        ArrayList<Byte> out = new ArrayList<>();
        if (TovalenPrintScalesDriver.getBytesArrayParam(h, param, out) != 0 || out.size() != 3) return "?";
        return String.format("%02d.%02d.%02d", out.get(0) & 0xFF, out.get(1) & 0xFF, out.get(2) & 0xFF);
    }

    static void product(int plu, int code, String name, String second, int price) {
        TovalenPrintScalesDriver.setIntParam(h, PLU_NUMBER, plu);
        TovalenPrintScalesDriver.setIntParam(h, ITEM_CODE, code);
        TovalenPrintScalesDriver.setStringParam(h, NAME_FIRST, name);
        TovalenPrintScalesDriver.setStringParam(h, NAME_SECOND, second);
        TovalenPrintScalesDriver.setIntParam(h, PRICE, price);
        TovalenPrintScalesDriver.setIntParam(h, SHELF_LIFE, 5);
        TovalenPrintScalesDriver.setIntParam(h, TARE, 0);
        TovalenPrintScalesDriver.setIntParam(h, GROUP_CODE, 1);
        TovalenPrintScalesDriver.setIntParam(h, MESSAGE_NUMBER, 0);
        TovalenPrintScalesDriver.setStringParam(h, ROSTEST, "AB12");
        if (run("load PLU " + plu, SET_PLU) == 0) say(String.format("  PLU %-5d %-22s %7.2f", plu, name, price / 100.0));
    }

    static void productDatabase() {
        say("product database");
        TovalenPrintScalesDriver.setIntParam(h, ITEM_CODE, 1002);
        if (run("PLU by item code", GET_PLU_BY_CODE) == 0) say("  item 1002 is PLU     " + number(PLU_NUMBER));
        TovalenPrintScalesDriver.setIntParam(h, BC_FORMAT, 7);
        if (run("set barcode structure", SET_BARCODE_STRUCTURE) == 0 && run("barcode structure", GET_BARCODE_STRUCTURE) == 0)
            say("  barcode structure    " + number(BC_FORMAT));
        if (run("build items file", CREATE_ITEMS_FILE) != 0) return;
        int status = IN_PROGRESS, polls = 0;
        while (status == IN_PROGRESS && polls++ < 50) status = TovalenPrintScalesDriver.executeCommand(h, ITEMS_FILE_STATUS);
        say("  items file built     result " + status + " after " + polls + " status requests");
    }

    // A small products file to the scale, then a fresh backup of the scale into a local folder.
    static void files() throws java.io.IOException {
        say("files");
        java.nio.file.Path csv = java.nio.file.Files.createTempFile("demo-products", ".csv");
        java.nio.file.Files.write(csv, "code;name;price\n1001;Milk 3.2%;89.90\n2001;Apples;159.50\n".getBytes(StandardCharsets.UTF_8));
        TovalenPrintScalesDriver.setIntParam(h, FILE_TYPE, PRODUCTS_FILE);
        TovalenPrintScalesDriver.setBytesArrayParam(h, FILE_PATH, csv.toString().getBytes(StandardCharsets.UTF_8));
        if (run("send products file", SEND_FILE) == 0) say("  sent                 " + csv.getFileName());
        java.nio.file.Files.delete(csv);

        java.nio.file.Path folder = java.nio.file.Files.createTempDirectory("demo-backup");
        TovalenPrintScalesDriver.setIntParam(h, FILE_TYPE, SCALE_BACKUP);
        TovalenPrintScalesDriver.setBytesArrayParam(h, BACKUP_PARAMS, new byte[] {1});
        TovalenPrintScalesDriver.setBytesArrayParam(h, FOLDER_FOR_SAVE_FILE, folder.toString().getBytes(StandardCharsets.UTF_8));
        if (run("fetch a backup", GET_FILE) == 0) say("  backup saved as      " + text(FILE_PATH));
    }

    /** Streams the weight for a second, zeroes the scale, streams on, and shows the readings the log received. */
    static void weightStream() throws InterruptedException {
        say("live weight");
        int from = TovalenPrintScalesDriver.getMemoryLogData().length();
        if (run("start weight stream", START_GET_WEIGHT) != 0) return;
        Thread.sleep(1000);
        run("zero", SET_ZERO);
        Thread.sleep(1000);
        run("stop weight stream", STOP_GET_WEIGHT);
        String log = TovalenPrintScalesDriver.getMemoryLogData();
        String last = null;
        int repeats = 0;
        for (String line : log.substring(Math.min(from, log.length())).split("\n")) {
            int at = line.indexOf("weight = ");
            if (at < 0) continue;
            String reading = line.substring(at);
            if (reading.equals(last)) {
                repeats++;
                continue;
            }
            if (last != null) say(String.format("  %-20s x%d", last, repeats));
            last = reading;
            repeats = 1;
        }
        if (last != null) say(String.format("  %-20s x%d", last, repeats));
    }

    public static void main(String[] args) throws java.io.IOException, InterruptedException {
        if (args.length < 2) {
            say("usage: Demo <scale address> <port> [password]");
            System.exit(2);
        }
        h = TovalenPrintScalesDriver.create();
        try {
            say("ponderlink demo: scale " + args[0] + ":" + args[1] + " over TCP");
            TovalenPrintScalesDriver.setStringParam(h, IP, args[0]);
            TovalenPrintScalesDriver.setStringParam(h, PORT, args[1]);
            TovalenPrintScalesDriver.setStringParam(h, ADMIN_PASSWORD, args.length > 2 ? args[2] : "1234");
            TovalenPrintScalesDriver.setIntParam(h, PROTOCOL, 1);
            TovalenPrintScalesDriver.setIntParam(h, CONNECT_TIMEOUT, 2);
            if (run("connect", CONNECT) != 0) System.exit(1);
            ArrayList<String> results = new ArrayList<>();
            TovalenPrintScalesDriver.getResultList(h, results);
            say("connected: " + String.join(", ", results));

            say("identity");
            run("serial number", 47);
            say("  serial number        " + text(SERIAL_NUMBER));
            if (run("protocol version", PROTOCOL_VERSION) == 0) say("  protocol version     " + text(SCALE_PROTOCOL_VERSION));
            if (run("front application", FRONT_APP) == 0) say("  front application    " + text(FRONT_APP_VERSION));
            if (run("model", MODEL) == 0) say("  model version        " + number(MODEL_SCALE_VERSION));

            say("state");
            TovalenPrintScalesDriver.setIntParam(h, TARE, 150);
            run("set tare", SET_TARE);
            if (run("state record", STATE) == 0) {
                say("  software version     " + text(VERSION_LP));
                say("  weight / tare        " + number(WEIGHT) + " / " + number(TARE));
                say("  date / time          " + date(DATE) + " / " + date(TIME).replace('.', ':'));
                say("  paper / print head   " + number(PAPER_PRESENCE) + " / " + number(PRINT_HEAD));
            }
            if (run("beep", BEEP) == 0) say("  beep                 sent");

            say("products");
            product(1, 1001, "Молоко 3,2%", "пастеризованное", 8990);
            product(2, 1002, "Сыр Российский", "весовой", 74900);
            product(3, 2001, "Apples Golden", "per kg", 15950);
            if (run("PLU count", PLU_COUNT_CMD) == 0) say("  products on the scale " + number(PLU_COUNT));
            TovalenPrintScalesDriver.setIntParam(h, PLU_NUMBER, 2);
            if (run("read PLU 2", GET_PLU) == 0) {
                say("  read back PLU 2:     " + text(NAME_FIRST) + " / " + text(NAME_SECOND) + ", price "
                        + number(PRICE) + ", item " + number(ITEM_CODE));
            }
            productDatabase();

            files();
            weightStream();
        } finally {
            TovalenPrintScalesDriver.destroy(h);
        }
    }
}
