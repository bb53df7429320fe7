// The JSON label document: items collected over several calls, the document's bytes against documents
// written by hand, what reaches the scale and standard output, the checks of the send, and the fetch.

#include <functional>
#include <regex>

#include "labels/labels_fixture.h"
#include "support/bounded_print.h"
#include "support/console_capture.h"

using labels_fixture::contains;

namespace {

// The opcodes of the document send and the fetch; frames_of picks out one command's frames by
// them.
const emu::bytes send_op{0xFF, 0x18};
const emu::bytes get_op{0xFF, 0x19};

// Expected bytes exactly as sent: four-space indentation, every value quoted as a string, and a
// newline after the closing brace.
const char* const empty_document = R"json({
    "labelFormatType": "5",
    "width": "58",
    "height": "40"
}
)json";

// Added barcode first and text last: the arrays still come as texts, images, lines, barcodes.
const char* const every_kind_document = R"json({
    "labelFormatType": "7",
    "width": "60",
    "height": "40",
    "textItems": [
        {
            "type": "Цена",
            "x": "1",
            "y": "2",
            "font": "3",
            "align": "0",
            "orientation": "180",
            "width": "120"
        },
        {
            "type": "name",
            "x": "11",
            "y": "12",
            "font": "1",
            "align": "2",
            "orientation": "0"
        }
    ],
    "imageItems": [
        {
            "imageNumber": "3",
            "x": "-4",
            "y": "7",
            "orientation": "0"
        }
    ],
    "graphicItems": [
        {
            "x": "0",
            "y": "5",
            "xEnd": "400",
            "yEnd": "5"
        }
    ],
    "barcodeItems": [
        {
            "type": "EAN13",
            "x": "10",
            "y": "20",
            "width": "2",
            "height": "15",
            "lineVerification": "true",
            "orientation": "90",
            "number": "1"
        }
    ]
}
)json";

// The slash is written as \/ and the quotes as \", while the Cyrillic stays raw UTF-8. A text
// width of 0 is still written as a member.
const char* const escaped_document = R"json({
    "labelFormatType": "0",
    "width": "1",
    "height": "1",
    "textItems": [
        {
            "type": "price\/kg \"Молоко\"",
            "x": "0",
            "y": "0",
            "font": "0",
            "align": "0",
            "orientation": "0",
            "width": "0"
        }
    ]
}
)json";

// The bytes go one to one into chars, so UTF-8 text compares equal to the literal documents above.
std::string text_of(const emu::bytes& b) { return std::string(b.begin(), b.end()); }

// Every value of `key` in the document, in order.
std::vector<std::string> values_of(const std::string& document, const std::string& key) {
    std::vector<std::string> out;
    // The pattern relies on the document's `"key": "value"` layout, with one space after the colon
    // and no quote inside the value. For every_kind_document, the key width gives 60, 120 and 2 in
    // document order.
    const std::regex member("\"" + key + "\": \"([^\"]*)\"");
    for (std::sregex_iterator it(document.begin(), document.end(), member), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
}

}  // namespace

// Each test starts with one open scale. The helpers below set only the inputs an item kind needs;
// optional ones such as Rotate, BCTestLine, Number and a text Width are set by the tests
// themselves.
class LabelDocumentTest : public labels_fixture::test {
protected:
    void SetUp() override {
        labels_fixture::test::SetUp();
        open_scales(1);
    }

    void text_item(const std::string& type, int x, int y, int font, int align) {
        set_str(param::LabelItemType, type);
        set_int(param::XCoordinate, x);
        set_int(param::YCoordinate, y);
        set_int(param::Font, font);
        set_int(param::Align, align);
    }
    void barcode_item(const std::string& type, int x, int y, int width, int height) {
        set_str(param::LabelItemType, type);
        set_int(param::XCoordinate, x);
        set_int(param::YCoordinate, y);
        set_int(param::Width, width);
        set_int(param::Height, height);
    }
    void image_item(int number, int x, int y) {
        set_int(param::PictureNumber, number);
        set_int(param::XCoordinate, x);
        set_int(param::YCoordinate, y);
    }
    void graphic_item(int x, int y, int x2, int y2) {
        set_int(param::XCoordinate, x);
        set_int(param::YCoordinate, y);
        set_int(param::X2Coordinate, x2);
        set_int(param::Y2Coordinate, y2);
    }
    // The label's height travels in LabelLength. The return value is the send command's own code.
    int send(int format, int width, int height) {
        set_int(param::LabelFormat, format);
        set_int(param::LabelWidth, width);
        set_int(param::LabelLength, height);
        return run(cmd::send_json_label_data);
    }

    // The document of the last send as it came on the wire: u16 count, then the bytes.
    std::string sent_document() {
        // Only the last send frame counts, so a test sending twice reads its latest document.
        const auto frames = frames_of(send_op);
        if (frames.empty()) return "<nothing sent>";
        const emu::bytes& d = frames.back().data;
        // The count is little-endian: a 300-byte document gives d[0] = 0x2C, d[1] = 0x01 and 302
        // bytes in all. Mismatches give marker strings that cannot equal a real document, so the
        // comparison fails with a readable value.
        if (d.size() < 2 || d.size() != 2u + (d[0] | d[1] << 8)) return "<bad count>";
        return std::string(d.begin() + 2, d.end());
    }
};

// Each case collects its items, sends, and the bytes on the wire are the document written by hand.
TEST_F(LabelDocumentTest, DocumentsAreByteExact) {
    struct row {
        const char* name;
        std::function<void()> collect;
        std::function<int()> send;
        const char* document;
    };
    const row rows[] = {
        {"no items", [] {}, [&] { return send(5, 58, 40); }, empty_document},
        {"every kind",
         [&] {
             // Rotate 90 and BCTestLine 1 give this barcode orientation "90" and lineVerification
             // "true". As the only barcode, it gets number "1".
             barcode_item("EAN13", 10, 20, 2, 15);
             set_int(param::Rotate, 90);
             set_int(param::BCTestLine, 1);
             ASSERT_EQ(run(cmd::add_json_label_barcode_item), 0);
             graphic_item(0, 5, 400, 5);
             ASSERT_EQ(run(cmd::add_json_label_graphic_item), 0);
             image_item(3, -4, 7);
             ASSERT_EQ(run(cmd::add_json_label_image_item), 0);
             text_item("Цена", 1, 2, 3, 0);
             // Rotate 180 and Width 120 show up on this first text item only; the second text item
             // has orientation "0" and no width member.
             set_int(param::Rotate, 180);
             set_int(param::Width, 120);
             ASSERT_EQ(run(cmd::add_json_label_text_item), 0);
             text_item("name", 11, 12, 1, 2);
             ASSERT_EQ(run(cmd::add_json_label_text_item), 0);
         },
         [&] { return send(7, 60, 40); }, every_kind_document},
        {"slash, quote, Cyrillic, width 0",
         [&] {
             text_item("price/kg \"Молоко\"", 0, 0, 0, 0);
             set_int(param::Width, 0);
             ASSERT_EQ(run(cmd::add_json_label_text_item), 0);
         },
         [&] { return send(0, 1, 1); }, escaped_document},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Frames are cleared per row so frames_of and sent_document see this row's send alone.
        emulator->at(0).clear_frames();
        r.collect();
        mark_log();
        EXPECT_EQ(r.send(), 0);
        EXPECT_EQ(sent_document(), r.document);
        const auto frames = frames_of(send_op);
        ASSERT_EQ(frames.size(), 1u);
        // The send frame carries the password bytes 1, 2, 3, 4.
        EXPECT_EQ(frames[0].password, (emu::bytes{'1', '2', '3', '4'}));
        const std::string log = log_since_mark();
        EXPECT_TRUE(contains(log, "'set_json_label_data' start"));
        // Sending logs under the name set_json_label_data, not send_json_label_data.
        EXPECT_FALSE(contains(log, "'send_json_label_data' start"));
    }
    // The scale keeps each document under its format number; the lists were emptied by each send.
    EXPECT_EQ(text_of(labels().documents.at(5)), empty_document);
    EXPECT_EQ(text_of(labels().documents.at(7)), every_kind_document);
    // The items of "every kind" are not sent again with format 5, which shows the lists were
    // emptied by the earlier send.
    EXPECT_EQ(send(5, 58, 40), 0);
    EXPECT_EQ(sent_document(), empty_document);
}

TEST_F(LabelDocumentTest, PrintsTheDocumentToStandardOutput) {
    // The document is printed to standard output after a "json data: " line, with a newline after
    // it.
    console_capture small;
    const int result = send(5, 58, 40);
    const std::string out = small.stop();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(contains(out, std::string("json data: \n") + empty_document + "\n")) << out;

    // A document longer than a log record shows as much as a record does: no 60 KB line.
    std::string wide;
    // 2000 two-byte letters make 4000 bytes, plus "x" for a 4001-byte type. The printed text must
    // be bounded as a log record is, and cut only between whole letters.
    for (int k = 0; k < 2000; ++k) wide += "\xD0\x96";  // two bytes a letter: the cut must not split one
    text_item("x" + wide, 0, 0, 0, 0);
    ASSERT_EQ(run(59), 0);
    console_capture large;
    const int big = send(1, 58, 30);
    const std::string printed = large.stop();
    ASSERT_EQ(big, 0);
    fixture::expect_bounded_print(printed, sent_document());
}

TEST_F(LabelDocumentTest, BarcodeNumbersCountTheListAtTheTimeOfAdding) {
    // The Number input is set only when a nonzero number is given; otherwise the item gets the
    // default numbering.
    auto add = [&](int number) {
        barcode_item("CODE128", 0, 0, 1, 1);
        if (number) set_int(param::Number, number);
        ASSERT_EQ(run(cmd::add_json_label_barcode_item), 0);
    };
    for (int i = 0; i < 3; ++i) add(0);
    ASSERT_EQ(send(1, 58, 30), 0);
    EXPECT_EQ(values_of(sent_document(), "number"), (std::vector<std::string>{"1", "2", "3"}));

    add(0);
    ASSERT_EQ(send(1, 58, 30), 0);
    EXPECT_EQ(values_of(sent_document(), "number"), (std::vector<std::string>{"1"}));

    // Trace: the list is empty after the last send. Add gives 1, add gives 2, and 7 is given
    // explicitly. The last add finds three items already listed and gets 4, so explicit numbers
    // still take a place in the count.
    add(0);
    add(0);
    add(7);
    add(0);
    ASSERT_EQ(send(1, 58, 30), 0);
    EXPECT_EQ(values_of(sent_document(), "number"), (std::vector<std::string>{"1", "2", "7", "4"}));
}

// Only 1 verifies the lines; an optional parameter of the wrong kind keeps its default.
TEST_F(LabelDocumentTest, OptionalFieldsAndTheirDefaults) {
    // BCTestLine as 1, 0, 2, -1, absent, and the text "1". Only the integer 1 yields "true".
    const std::function<void()> test_lines[] = {
        [&] { set_int(param::BCTestLine, 1); }, [&] { set_int(param::BCTestLine, 0); },
        [&] { set_int(param::BCTestLine, 2); }, [&] { set_int(param::BCTestLine, -1); },
        [] {},                                  [&] { set_str(param::BCTestLine, "1"); },
    };
    for (const auto& set_test_line : test_lines) {
        barcode_item("EAN8", 1, 1, 1, 1);
        set_test_line();
        // Rotate given as text keeps each barcode's default orientation of 0.
        set_str(param::Rotate, "90");
        ASSERT_EQ(run(cmd::add_json_label_barcode_item), 0);
    }
    text_item("t", 0, 0, 0, 0);
    // A text Width given as text leaves the text item with no width member at all.
    set_str(param::Width, "5");
    ASSERT_EQ(run(cmd::add_json_label_text_item), 0);
    image_item(1, 0, 0);
    set_int(param::Rotate, -90);
    ASSERT_EQ(run(cmd::add_json_label_image_item), 0);
    ASSERT_EQ(send(1, 58, 30), 0);
    const std::string doc = sent_document();
    EXPECT_EQ(values_of(doc, "lineVerification"),
              (std::vector<std::string>{"true", "false", "false", "false", "false", "false"}));
    // Arrays come as texts, images, lines, barcodes: the text's 0, the image's -90, then six
    // barcode zeros.
    EXPECT_EQ(values_of(doc, "orientation"), (std::vector<std::string>{"0", "-90", "0", "0", "0", "0", "0", "0"}));
    // The text item has no width member: only the label's own and the barcodes' widths are there.
    EXPECT_EQ(values_of(doc, "width"), (std::vector<std::string>{"58", "1", "1", "1", "1", "1", "1"}));
}

// A required parameter missing (-7) or of another kind (-8) appends nothing.
TEST_F(LabelDocumentTest, FailingRequiredParameterAppendsNothing) {
    struct row {
        CommandType command;
        std::function<void()> all;
        std::vector<ParamType> required;
    };
    // LabelItemType is read as a string, so its wrong kind below is an integer. Every other
    // required input is an integer, so its wrong kind is the text "1".
    const row rows[] = {
        {cmd::add_json_label_text_item, [&] { text_item("t", 1, 2, 3, 4); },
         {param::LabelItemType, param::XCoordinate, param::YCoordinate, param::Font, param::Align}},
        {cmd::add_json_label_barcode_item, [&] { barcode_item("b", 1, 2, 3, 4); },
         {param::LabelItemType, param::XCoordinate, param::YCoordinate, param::Width, param::Height}},
        {cmd::add_json_label_image_item, [&] { image_item(1, 2, 3); }, {param::PictureNumber, param::XCoordinate, param::YCoordinate}},
        {cmd::add_json_label_graphic_item, [&] { graphic_item(1, 2, 3, 4); },
         {param::XCoordinate, param::YCoordinate, param::X2Coordinate, param::Y2Coordinate}},
    };
    for (const auto& r : rows) {
        for (ParamType p : r.required) {
            SCOPED_TRACE(std::to_string(r.command) + " without " + std::to_string(p));
            // The full set of inputs is applied again before each change, so only the one
            // parameter under test is missing or of the wrong kind.
            r.all();
            // The parameter is removed from the device's input map, leaving it absent for the next
            // run.
            dev_access::inputs(*dev).erase(p);
            EXPECT_EQ(run(r.command), -7);
            r.all();
            if (p == param::LabelItemType)
                set_int(p, 1);
            else
                set_str(p, "1");
            EXPECT_EQ(run(r.command), -8);
        }
    }
    // No command here may send a frame, and the empty document sent afterwards shows no item was
    // appended.
    EXPECT_EQ(frame_count(), 0u);
    ASSERT_EQ(send(5, 58, 40), 0);
    EXPECT_EQ(sent_document(), empty_document);
}

// A send that fails its checks sends nothing and keeps the items; the stored size is checked first.
TEST_F(LabelDocumentTest, SendChecksKeepTheItems) {
    graphic_item(1, 2, 3, 4);
    ASSERT_EQ(run(cmd::add_json_label_graphic_item), 0);

    set_int(param::LabelFormat, 1);
    set_int(param::LabelWidth, 58);
    // With LabelLength absent the send gives -7, and a width given as text gives -8.
    EXPECT_EQ(run(cmd::send_json_label_data), -7);  // no LabelLength
    set_int(param::LabelFormat, 1);
    set_str(param::LabelWidth, "58");
    set_int(param::LabelLength, 30);
    EXPECT_EQ(run(cmd::send_json_label_data), -8);
    for (int bad : {0, -1}) {
        SCOPED_TRACE(bad);
        // A width or height of 0 or -1 gives -104.
        EXPECT_EQ(send(1, bad, 30), -104);
        // The bad width is kept: without LabelFormat it still answers -104, not -7.
        set_int(param::LabelLength, 30);
        EXPECT_EQ(run(cmd::send_json_label_data), -104);
        EXPECT_EQ(send(1, 58, bad), -104);
        EXPECT_EQ(run(cmd::send_json_label_data), -104);
    }
    // None of the refused sends reached the scale.
    EXPECT_EQ(frame_count(), 0u);

    ASSERT_EQ(send(2, 1, 1), 0);
    // The graphic item added before all the refusals is still listed. Height "1" appears once
    // because a graphic item has no height member, only the label does.
    EXPECT_EQ(values_of(sent_document(), "xEnd"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(values_of(sent_document(), "height"), (std::vector<std::string>{"1"}));
}

// The items are spent once the document is written, whatever the scale answers.
TEST_F(LabelDocumentTest, RefusedSendStillEmptiesTheLists) {
    graphic_item(1, 2, 3, 4);
    ASSERT_EQ(run(cmd::add_json_label_graphic_item), 0);
    // The injected status 150 on the send comes back as the command's return code and is logged as
    // error=150.
    emulator->at(0).set_fault(send_op, {emu::fault_kind::status, 150, 1});
    mark_log();
    EXPECT_EQ(send(5, 58, 40), 150);
    EXPECT_TRUE(contains(log_since_mark(), "'send_json_label_data' error=150"));
    // Though the scale refused it, the graphic item is gone from the next document.
    EXPECT_EQ(send(5, 58, 40), 0);
    EXPECT_EQ(sent_document(), empty_document);
}

// The count in front of the document is 16 bits: a document of 65,535 bytes goes, one byte more is refused.
TEST_F(LabelDocumentTest, DocumentLengthLimit) {
    text_item("", 0, 0, 0, 0);
    ASSERT_EQ(run(cmd::add_json_label_text_item), 0);
    ASSERT_EQ(send(1, 58, 30), 0);
    // base is the size of a document holding one text item with an empty type. Each 'a' added to
    // the type adds exactly one byte, as 'a' needs no escaping.
    const std::size_t base = sent_document().size();

    text_item(std::string(65535 - base, 'a'), 0, 0, 0, 0);
    ASSERT_EQ(run(cmd::add_json_label_text_item), 0);
    EXPECT_EQ(send(1, 58, 30), 0);
    EXPECT_EQ(sent_document().size(), 65535u);
    // The scale stores the full 65,535-byte document under format 1.
    EXPECT_EQ(labels().documents.at(1).size(), 65535u);

    emulator->at(0).clear_frames();
    // One byte more than the limit: the send gives -104 and sends no frame.
    text_item(std::string(65536 - base, 'a'), 0, 0, 0, 0);
    ASSERT_EQ(run(cmd::add_json_label_text_item), 0);
    EXPECT_EQ(send(1, 58, 30), -104);
    EXPECT_EQ(frame_count(), 0u);
    // Refused, but spent: the next send is not stuck with it.
    EXPECT_EQ(send(5, 58, 40), 0);
    EXPECT_EQ(sent_document(), empty_document);
}

TEST_F(LabelDocumentTest, FetchReturnsTheStoredBytes) {
    const std::string stored = "{\"labelFormatType\": \"255\", \"t\": \"Сыр\"}";
    // The fetch returns the stored bytes unchanged, Cyrillic included.
    emulator->at(0).with_state([&](emu::scale_state& s) { s.labels.documents[255] = emu::bytes(stored.begin(), stored.end()); });
    set_int(param::LabelFormat, 255);
    ASSERT_EQ(run(cmd::get_json_label_data), 0);
    EXPECT_EQ(out_bytes(param::JsonLabelData), fixture::bytes_of(stored));
    ASSERT_EQ(frames_of(get_op).size(), 1u);
    // The fetch request carries the format as one byte, so 255 goes out as 0xFF.
    EXPECT_EQ(frames_of(get_op)[0].data, (emu::bytes{0xFF}));

    // A format with no stored document still succeeds, with an empty output.
    set_int(param::LabelFormat, 9);  // nothing stored: an empty document
    ASSERT_EQ(run(cmd::get_json_label_data), 0);
    EXPECT_TRUE(out_bytes(param::JsonLabelData).empty());

    for (int bad : {256, -1}) {
        set_int(param::LabelFormat, bad);
        // Formats 256 and -1 do not fit one byte and give -104.
        EXPECT_EQ(run(cmd::get_json_label_data), -104);
    }
    // The next run expects -7, the missing-parameter code.
    EXPECT_EQ(run(cmd::get_json_label_data), -7);
    // Only the two accepted fetches sent a frame; none of the parameter errors did.
    EXPECT_EQ(frames_of(get_op).size(), 2u);
}

// A reply shorter than its count (or than the count itself) is -101 and writes no output.
TEST_F(LabelDocumentTest, FetchRefusesShortReplies) {
    const std::string stored = "{\"labelFormatType\": \"3\"}";
    emulator->at(0).with_state([&](emu::scale_state& s) { s.labels.documents[3] = emu::bytes(stored.begin(), stored.end()); });
    // The full payload is the 2-byte count plus the stored bytes. Keeping 0 or 1 byte cuts the
    // count itself, 2 keeps a count with no document, 10 keeps part of it, and size + 1 leaves the
    // reply one byte short.
    for (int kept : {0, 1, 2, 10, static_cast<int>(stored.size()) + 1}) {
        SCOPED_TRACE(kept);
        emulator->at(0).set_fault(get_op, {emu::fault_kind::truncate_payload, kept, 1});
        set_int(param::LabelFormat, 3);
        EXPECT_EQ(run(cmd::get_json_label_data), -101);
        // A short reply leaves no JsonLabelData output at all.
        EXPECT_FALSE(has_output(param::JsonLabelData));
    }
}

TEST_F(LabelDocumentTest, GroupModeSendsToEveryScaleAndRefusesTheFetch) {
    // The IP list is cleared before opening two scales, so the group holds exactly these two.
    ASSERT_EQ(run(cmd::clear_ip_list), 0);
    open_scales(2);
    text_item("t", 1, 2, 3, 4);
    EXPECT_EQ(run(cmd::add_json_label_text_item), 0);
    EXPECT_EQ(send(5, 58, 40), 0);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(frames_of(send_op, i).size(), 1u);
    // Both scales must store the same document bytes under format 5.
    EXPECT_EQ(labels(0).documents.at(5), labels(1).documents.at(5));
    set_int(param::LabelFormat, 5);
    // The fetch is refused in group mode before any frame is sent to either scale.
    EXPECT_EQ(run(cmd::get_json_label_data), -110);
    EXPECT_TRUE(frames_of(get_op, 0).empty());
}
