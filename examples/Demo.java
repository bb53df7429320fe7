import driver.CommandType;
import driver.ErrorType;
import driver.ParamType;
import driver.TovalenPrintScalesDriver;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;

/**
 * Drives one scale: connect, identity and versions, the state record, a beep, a few products loaded
 * and read back, a small label document with the default label format, the live weight, the shop
 * name and a label layout. Run by scripts/demo.sh against the bundled scale emulator.
 *
 * <p>The library writes its log records to standard output; this program reports on standard error.
 */
public final class Demo {

    // Label document and formats.
    static final int LABEL_FORMAT = 51, LABEL_LENGTH = 52, LABEL_WIDTH = 193, LABEL_ITEM_TYPE = 278;
    static final int X = 279, Y = 281, X2 = 280, Y2 = 282, FONT = 283, ALIGN = 284, BC_WIDTH = 285, BC_HEIGHT = 286;
    static final int ADD_TEXT_ITEM = 59, ADD_BARCODE_ITEM = 60, ADD_GRAPHIC_ITEM = 62, SEND_LABEL = 63;
    static final int GET_DEFAULT_FORMAT = 14, SET_DEFAULT_FORMAT = 15;

    // The live weight stream and the zero action that changes the emulated weight.
    static final int START_GET_WEIGHT = -33, STOP_GET_WEIGHT = -34, SET_ZERO = 124;
    // Parameter numbers.
    static final int IP = 1, PORT = 2, ADMIN_PASSWORD = 3, PROTOCOL = 5, VERSION_LP = 14, DATE = 27, TIME = 28;
    static final int WEIGHT = 39, TARE = 40, PRICE = 41, ITEM_CODE = 182, PLU_NUMBER = 183, NAME_FIRST = 184;
    static final int NAME_SECOND = 185, SHELF_LIFE = 186, GROUP_CODE = 187, MESSAGE_NUMBER = 189, ROSTEST = 190;
    static final int PLU_COUNT = 17, PAPER_PRESENCE = 267, PRINT_HEAD = 270, SCALE_PROTOCOL_VERSION = 202;
    static final int FRONT_APP_VERSION = 203, MODEL_SCALE_VERSION = 204, SERIAL_NUMBER = 205, CONNECT_TIMEOUT = 291;
    // Commands.
    static final int CONNECT = 0, BEEP = 1, SET_PLU = 22, GET_PLU = 23, PLU_COUNT_CMD = 29, STATE = 43;
    static final int PROTOCOL_VERSION = 44, FRONT_APP = 45, MODEL = 46, SET_TARE = 125;
    static final int BC_FORMAT = 191, GET_PLU_BY_CODE = 21, GET_BARCODE_STRUCTURE = 37, SET_BARCODE_STRUCTURE = 38;
    static final int CREATE_ITEMS_FILE = 87, ITEMS_FILE_STATUS = 88, IN_PROGRESS = 172;
    static final int SET_DATE = 3, GET_TIME = 67, GET_DATE = 68, SHOW_MESSAGE = 107;
    static final int SCREEN_MESSAGE_DURATION = 300, SCREEN_MESSAGE_TITLE = 301, SCREEN_MESSAGE_TEXT = 302;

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
        TovalenPrintScalesDriver.setIntParam(h, ParamType.PLUNumber, plu);
        TovalenPrintScalesDriver.setIntParam(h, ParamType.ItemCode, code);
        TovalenPrintScalesDriver.setStringParam(h, ParamType.NameFirst, name);
        TovalenPrintScalesDriver.setStringParam(h, ParamType.NameSecond, second);
        TovalenPrintScalesDriver.setIntParam(h, ParamType.Price, price);
        TovalenPrintScalesDriver.setIntParam(h, ParamType.ShelfLife, 5);
        TovalenPrintScalesDriver.setIntParam(h, ParamType.Tare, 0);
        TovalenPrintScalesDriver.setIntParam(h, ParamType.GroupCode, 1);
        TovalenPrintScalesDriver.setIntParam(h, ParamType.MessageNumber, 0);
        TovalenPrintScalesDriver.setStringParam(h, ParamType.ROSTEST, "AB12");
        if (run("load PLU " + plu, CommandType.SET_PLU_DATA) == 0) say(String.format("  PLU %-5d %-22s %7.2f", plu, name, price / 100.0));
    }

    static void set(int... pairs) {
        for (int i = 0; i + 1 < pairs.length; i += 2) TovalenPrintScalesDriver.setIntParam(h, pairs[i], pairs[i + 1]);
    }

    // A label of format 3: the product name, a line under it and the barcode; then format 3 as the default.
    static void label() {
        TovalenPrintScalesDriver.setStringParam(h, LABEL_ITEM_TYPE, "goodsName");
        set(X, 8, Y, 8, FONT, 2, ALIGN, 0);
        run("add text item", ADD_TEXT_ITEM);
        set(X, 8, Y, 40, X2, 440, Y2, 40);
        run("add line", ADD_GRAPHIC_ITEM);
        TovalenPrintScalesDriver.setStringParam(h, LABEL_ITEM_TYPE, "EAN13");
        set(X, 8, Y, 60, BC_WIDTH, 2, BC_HEIGHT, 60);
        run("add barcode item", ADD_BARCODE_ITEM);
        set(LABEL_FORMAT, 3, LABEL_WIDTH, 58, LABEL_LENGTH, 40);
        if (run("send label document", SEND_LABEL) == 0) say("  label document       format 3, 58 x 40, 3 items sent");
        set(LABEL_FORMAT, 3);
        run("set default label format", SET_DEFAULT_FORMAT);
        if (run("get default label format", GET_DEFAULT_FORMAT) == 0) say("  default label format " + number(LABEL_FORMAT));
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

    public static void main(String[] args) throws InterruptedException {
    // Shop name line 1 and the layout of label format 1.
    static void shopAndLabel() {
        final int stringNumber = 180, shopName = 181, labelFormat = 51, labelLength = 52;
        final int goodsNameX = 53, goodsNameY = 54, priceX = 67, priceY = 68, barcodeX = 79, barcodeY = 80;
        final int setNameShop = 19, getNameShop = 18, getParamsLabel = 6;
        say("shop and label");
        TovalenPrintScalesDriver.setIntParam(h, stringNumber, 1);
        TovalenPrintScalesDriver.setStringParam(h, shopName, "Гастроном №1");
        run("set shop name", setNameShop);
        TovalenPrintScalesDriver.setIntParam(h, stringNumber, 1);
        if (run("read shop name", getNameShop) == 0) say("  shop name            " + text(shopName));
        TovalenPrintScalesDriver.setIntParam(h, labelFormat, 1);
        if (run("read label layout 1", getParamsLabel) == 0) {
            say("  label 1 length       " + number(labelLength));
            say(String.format("  goods name / price / barcode at (%d,%d) (%d,%d) (%d,%d)", number(goodsNameX),
                    number(goodsNameY), number(priceX), number(priceY), number(barcodeX), number(barcodeY)));
        }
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

    /** Sets the scale's clock to the computer's (no Date given), reads it back, and greets on the scale's screen. */
    static void clockAndScreen() {
        say("clock and screen");
        if (run("set date and time", SET_DATE) == 0 && run("get date", GET_DATE) == 0) {
            // Every command empties the outputs: take the date before asking for the time.
            String day = date(DATE);
            if (run("get time", GET_TIME) == 0) say("  scale clock          " + day + " " + date(TIME).replace('.', ':'));
        }
        TovalenPrintScalesDriver.setIntParam(h, SCREEN_MESSAGE_DURATION, 5);
        TovalenPrintScalesDriver.setBytesArrayParam(h, SCREEN_MESSAGE_TITLE, "ponderlink".getBytes(StandardCharsets.UTF_8));
        TovalenPrintScalesDriver.setBytesArrayParam(h, SCREEN_MESSAGE_TEXT, "Hello from the demo".getBytes(StandardCharsets.UTF_8));
        if (run("screen message", SHOW_MESSAGE) == 0) say("  screen message       shown for 5 s");
    }

    public static void main(String[] args) {
        if (args.length < 2) {
            say("usage: Demo <scale address> <port> [password]");
            System.exit(2);
        }
        h = TovalenPrintScalesDriver.create();
        try {
            say("ponderlink demo: scale " + args[0] + ":" + args[1] + " over TCP");
            TovalenPrintScalesDriver.setStringParam(h, ParamType.Ip, args[0]);
            TovalenPrintScalesDriver.setStringParam(h, ParamType.Port, args[1]);
            TovalenPrintScalesDriver.setStringParam(h, ParamType.AdminPassword, args.length > 2 ? args[2] : "1234");
            TovalenPrintScalesDriver.setIntParam(h, ParamType.Protocol, 1);
            TovalenPrintScalesDriver.setIntParam(h, ParamType.ConnectTimeout, 2);
            if (run("connect", CommandType.CONNECT) != 0) System.exit(1);
            ArrayList<String> results = new ArrayList<>();
            TovalenPrintScalesDriver.getResultList(h, results);
            say("connected: " + String.join(", ", results));

            say("identity");
            run("serial number", CommandType.GET_SERIAL_NUMBER);
            say("  serial number        " + text(ParamType.SerialNumber));
            if (run("protocol version", CommandType.GET_TOVALEN_PROTOCOL_VERSION) == 0) say("  protocol version     " + text(ParamType.ScaleProtocolVersion));
            if (run("front application", CommandType.GET_FRONT_APP_VERSION) == 0) say("  front application    " + text(ParamType.FrontAppVersion));
            if (run("model", CommandType.GET_MODEL_SCALE_VERSION) == 0) say("  model version        " + number(ParamType.ModelScaleVersion));

            say("state");
            TovalenPrintScalesDriver.setIntParam(h, ParamType.Tare, 150);
            run("set tare", CommandType.SET_TARE);
            if (run("state record", CommandType.QUERY_STATE_SCALE) == 0) {
                say("  software version     " + text(ParamType.VersionLP));
                say("  weight / tare        " + number(ParamType.Weight) + " / " + number(ParamType.Tare));
                say("  date / time          " + date(ParamType.Date) + " / " + date(ParamType.Time).replace('.', ':'));
                say("  paper / print head   " + number(ParamType.PaperPresence) + " / " + number(ParamType.PrintHead));
            }
            if (run("beep", CommandType.BEEP) == 0) say("  beep                 sent");

            clockAndScreen();

            say("products");
            product(1, 1001, "Молоко 3,2%", "пастеризованное", 8990);
            product(2, 1002, "Сыр Российский", "весовой", 74900);
            product(3, 2001, "Apples Golden", "per kg", 15950);
            if (run("PLU count", CommandType.GET_PLU_COUNT) == 0) say("  products on the scale " + number(ParamType.PLUCount));
            TovalenPrintScalesDriver.setIntParam(h, ParamType.PLUNumber, 2);
            if (run("read PLU 2", CommandType.GET_PLU_DATA) == 0) {
                say("  read back PLU 2:     " + text(ParamType.NameFirst) + " / " + text(ParamType.NameSecond) + ", price "
                        + number(ParamType.Price) + ", item " + number(ParamType.ItemCode));
            }

            say("labels");
            label();
            weightStream();
            shopAndLabel();
            productDatabase();
        } finally {
            TovalenPrintScalesDriver.destroy(h);
        }
    }
}
