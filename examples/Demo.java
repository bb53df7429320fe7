import driver.CommandType;
import driver.ErrorType;
import driver.ParamType;
import driver.TovalenPrintScalesDriver;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;

/**
 * Drives one scale: connect, identity and versions, the state record, a beep, and a few products
 * loaded and read back. Run by scripts/demo.sh against the bundled scale emulator.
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
        } finally {
            TovalenPrintScalesDriver.destroy(h);
        }
    }
}
