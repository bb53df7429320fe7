import driver.CommandType;
import driver.ErrorType;
import driver.ParamType;
import driver.TovalenPrintScalesDriver;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;

/**
 * Drives one scale: connect, identity and versions, the state record, a beep, a few products loaded
 * and read back, a small label document with the default label format, the live weight, the shop
 * name and a label layout, the product database, and a file sent to the scale and a backup fetched
 * from it. Run by scripts/demo.sh against the bundled scale emulator.
 *
 * <p>The library writes its log records to standard output; this program reports on standard error.
 */
public final class Demo {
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
        TovalenPrintScalesDriver.setStringParam(h, ParamType.LabelItemType, "goodsName");
        set(ParamType.XCoordinate, 8, ParamType.YCoordinate, 8, ParamType.Font, 2, ParamType.Align, 0);
        run("add text item", CommandType.ADD_JSON_LABEL_TEXT_ITEM);
        set(ParamType.XCoordinate, 8, ParamType.YCoordinate, 40, ParamType.X2Coordinate, 440, ParamType.Y2Coordinate, 40);
        run("add line", CommandType.ADD_JSON_LABEL_GRAPHIC_ITEM);
        TovalenPrintScalesDriver.setStringParam(h, ParamType.LabelItemType, "EAN13");
        set(ParamType.XCoordinate, 8, ParamType.YCoordinate, 60, ParamType.Width, 2, ParamType.Height, 60);
        run("add barcode item", CommandType.ADD_JSON_LABEL_BARCODE_ITEM);
        set(ParamType.LabelFormat, 3, ParamType.LabelWidth, 58, ParamType.LabelLength, 40);
        if (run("send label document", CommandType.SEND_JSON_LABEL_DATA) == 0) say("  label document       format 3, 58 x 40, 3 items sent");
        set(ParamType.LabelFormat, 3);
        run("set default label format", CommandType.SET_DEFAULT_FORMAT_LABEL);
        if (run("get default label format", CommandType.GET_DEFAULT_FORMAT_LABEL) == 0) say("  default label format " + number(ParamType.LabelFormat));
    }

    // A small products file to the scale, then a fresh backup of the scale into a local folder; both
    // are local copies the demo made, so it removes them again.
    static void files() throws java.io.IOException {
        say("files");
        java.nio.file.Path csv = java.nio.file.Files.createTempFile("demo-products", ".csv");
        try {
            java.nio.file.Files.write(csv, "code;name;price\n1001;Milk 3.2%;89.90\n2001;Apples;159.50\n".getBytes(StandardCharsets.UTF_8));
            TovalenPrintScalesDriver.setIntParam(h, ParamType.FileType, 4);  // a products file
            TovalenPrintScalesDriver.setBytesArrayParam(h, ParamType.FilePath, csv.toString().getBytes(StandardCharsets.UTF_8));
            if (run("send products file", CommandType.SEND_FILE) == 0) say("  sent                 " + csv.getFileName());
        } finally {
            java.nio.file.Files.deleteIfExists(csv);
        }

        java.nio.file.Path folder = java.nio.file.Files.createTempDirectory("demo-backup");
        try {
            TovalenPrintScalesDriver.setIntParam(h, ParamType.FileType, 7);  // the scale's backup
            TovalenPrintScalesDriver.setBytesArrayParam(h, ParamType.BackupParams, new byte[] {1});
            TovalenPrintScalesDriver.setBytesArrayParam(h, ParamType.FolderForSaveFile, folder.toString().getBytes(StandardCharsets.UTF_8));
            if (run("fetch a backup", CommandType.GET_FILE) == 0) {
                java.nio.file.Path copy = java.nio.file.Paths.get(text(ParamType.FilePath));
                String size = java.nio.file.Files.isRegularFile(copy) ? java.nio.file.Files.size(copy) + " bytes, " : "";
                say("  backup saved as      " + copy + " (" + size + "removed when the demo ends)");
            }
        } finally {
            removeTree(folder);
        }
    }

    static void removeTree(java.nio.file.Path root) throws java.io.IOException {
        try (java.util.stream.Stream<java.nio.file.Path> walk = java.nio.file.Files.walk(root)) {
            for (java.nio.file.Path p : (Iterable<java.nio.file.Path>) walk.sorted(java.util.Comparator.reverseOrder())::iterator)
                java.nio.file.Files.deleteIfExists(p);
        }
    }

    /** Streams the weight for a second, zeroes the scale, streams on, and shows the readings the log received. */
    static void weightStream() throws InterruptedException {
        say("live weight");
        int from = TovalenPrintScalesDriver.getMemoryLogData().length();
        if (run("start weight stream", CommandType.START_GET_WEIGHT) != 0) return;
        Thread.sleep(1000);
        run("zero", CommandType.SET_ZERO);
        Thread.sleep(1000);
        run("stop weight stream", CommandType.STOP_GET_WEIGHT);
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

    // Shop name line 1 and the layout of label format 1.
    static void shopAndLabel() {
        say("shop and label");
        TovalenPrintScalesDriver.setIntParam(h, ParamType.StringNumber, 1);
        TovalenPrintScalesDriver.setStringParam(h, ParamType.ShopName, "Гастроном №1");
        run("set shop name", CommandType.SET_NAME_SHOP);
        TovalenPrintScalesDriver.setIntParam(h, ParamType.StringNumber, 1);
        if (run("read shop name", CommandType.GET_NAME_SHOP) == 0) say("  shop name            " + text(ParamType.ShopName));
        TovalenPrintScalesDriver.setIntParam(h, ParamType.LabelFormat, 1);
        if (run("read label layout 1", CommandType.GET_PARAMS_LABEL) == 0) {
            say("  label 1 length       " + number(ParamType.LabelLength));
            say(String.format("  goods name / price / barcode at (%d,%d) (%d,%d) (%d,%d)", number(ParamType.GoodsNameXPos),
                    number(ParamType.GoodsNameYPos), number(ParamType.PriceXPos), number(ParamType.PriceYPos),
                    number(ParamType.BCXPos), number(ParamType.BCYPos)));
        }
    }

    static void productDatabase() {
        say("product database");
        TovalenPrintScalesDriver.setIntParam(h, ParamType.ItemCode, 1002);
        if (run("PLU by item code", CommandType.GET_PLU_BY_CODE) == 0) say("  item 1002 is PLU     " + number(ParamType.PLUNumber));
        TovalenPrintScalesDriver.setIntParam(h, ParamType.BCFormat, 7);
        if (run("set barcode structure", CommandType.SET_BARCODE_STRUCTURE) == 0 && run("barcode structure", CommandType.GET_BARCODE_STRUCTURE) == 0)
            say("  barcode structure    " + number(ParamType.BCFormat));
        if (run("build items file", CommandType.CREATE_JSON_ITEMS_FILE) != 0) return;
        int status = ErrorType.IN_PROGRESS, polls = 0;
        while (status == ErrorType.IN_PROGRESS && polls++ < 50) status = TovalenPrintScalesDriver.executeCommand(h, CommandType.GET_JSON_ITEMS_FILE_STATUS);
        say("  items file built     result " + status + " after " + polls + " status requests");
    }

    /** Sets the scale's clock to the computer's (no Date given), reads it back, and greets on the scale's screen. */
    static void clockAndScreen() {
        say("clock and screen");
        if (run("set date and time", CommandType.SET_DATE) == 0 && run("get date", CommandType.GET_DATE) == 0) {
            // Every command empties the outputs: take the date before asking for the time.
            String day = date(ParamType.Date);
            if (run("get time", CommandType.GET_TIME) == 0) say("  scale clock          " + day + " " + date(ParamType.Time).replace('.', ':'));
        }
        TovalenPrintScalesDriver.setIntParam(h, ParamType.ScreenMessageDuration, 5);
        TovalenPrintScalesDriver.setBytesArrayParam(h, ParamType.ScreenMessageTitle, "ponderlink".getBytes(StandardCharsets.UTF_8));
        TovalenPrintScalesDriver.setBytesArrayParam(h, ParamType.ScreenMessageText, "Hello from the demo".getBytes(StandardCharsets.UTF_8));
        if (run("screen message", CommandType.SHOW_MESSAGE_ON_SCALE) == 0) say("  screen message       shown for 5 s");
    }

    public static void main(String[] args) throws java.io.IOException, InterruptedException {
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
            files();
        } finally {
            TovalenPrintScalesDriver.destroy(h);
        }
    }
}
