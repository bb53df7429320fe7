// The JSON items collection and its document. Documents are compared with golden texts written by
// hand, never with what the library's own writer produces.

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <locale>
#include <optional>
#include <random>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "core/command_ids.h"
#include "protocol/json_text.h"
#include "products/items_json.h"
#include "products/products_support.h"
#include "support/bounded_print.h"
#include "support/console_capture.h"
#include "support/input_table.h"

using namespace products_test;
using namespace fixture;

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// glibc keeps the list of locale folders it reads from LOCPATH for good: not a leak of ours.
struct locale_loading {
#if defined(__SANITIZE_ADDRESS__)
    // While a guard is alive the leak checker is off, so whatever is allocated while a locale
    // loads is not reported. The locale test puts one around each locale change, both when it sets
    // the locale up and when it puts it back.
    locale_loading() { __lsan_disable(); }
    ~locale_loading() { __lsan_enable(); }
#else
    // Without the address sanitizer the guard does nothing. It keeps a constructor so that the
    // same scoped uses compile in either build.
    locale_loading() {}
#endif
};

// Builds a three-byte date or time. The collection shows each byte as a number of at least two
// digits, joined by dashes: date(1, 2, 24) gives "01-02-24", date(23, 59, 0) gives "23-59-00" and
// date(9, 9, 200) gives "09-09-200". A buffer that does not hold exactly three bytes gives an
// empty member.
byte_buffer date(int a, int b, int c) { return bytes_of({a, b, c}); }

// Drives the collecting commands through the device's inputs and reads their shared collection.
// The command numbers are 52 for a message, 53 for a category, 54 for a product, 83 for a batch
// and 129 for a rate, as collect_everything and its document show.
class ItemsJsonTest : public products_fixture {
protected:
    // The writer as the file transfer runs it: the document it stored in parameter -1, and what it printed.
    std::string write_document(std::string* printed = nullptr) {
        // The writer is called directly on a context for the send_file command. It finds there the
        // collection that the collecting commands filled.
        command_context c(*dev, *find_command(cmd::send_file));
        // Everything the writer prints goes to the capture until stop() returns it. That is the
        // text the bounded-print checks look at.
        console_capture capture;
        const int r = products::fill_byte_array_for_json(c);
        const std::string out = capture.stop();
        EXPECT_EQ(r, 0);
        if (printed) *printed = out;
        // The document is read back from the device's inputs, where the writer stored it under
        // FileContent, and returned byte for byte.
        byte_buffer stored;
        EXPECT_EQ(dev_access::get_bytes(*dev, param::FileContent, dev_access::inputs(*dev), stored, false), 0);
        return std::string(reinterpret_cast<const char*>(stored.data()), stored.size());
    }
    // Each call makes a new context over dev. The tests read and count through the returned
    // reference, both after collecting and after writing.
    products::jsonProductData& collection() {
        command_context c(*dev, *find_command(cmd::send_file));
        return c.area_state<products::jsonProductData>();
    }
    // Sets the given inputs and runs the command. Inputs are cleared after each command, so every
    // call must name all the inputs it needs.
    int collect(int command, const inputs& in) {
        apply(*dev, in);
        return run(command);
    }
    // The last product collected.
    const products::Product& last_product() { return collection().products.back(); }

    // Messages, categories, a rate, two batches and three products: every kind of member and every
    // kind of escape.
    void collect_everything() {
        ASSERT_EQ(collect(52, {int_in(param::MessageNumber, 1), bytes_in(param::MessageString, bytes_of("Свежий хлеб"))}), 0);
        // The newline, tab and quotes come out as \n, \t and \" in the document.
        ASSERT_EQ(collect(52, {int_in(param::MessageNumber, 0),
                               bytes_in(param::MessageString, bytes_of(std::string("Line1\nLine2\t\"q\"!")))}),
                  0);
        // Category 12 carries a number, so its "number" member is written. Category 13 has none,
        // and its slash shows the writer's "\/" escape.
        ASSERT_EQ(collect(53, {int_in(param::GroupCode, 12), bytes_in(param::CategoryName, bytes_of("Молочное")),
                               int_in(param::CategoryNumber, 3)}),
                  0);
        ASSERT_EQ(collect(53, {int_in(param::GroupCode, 13), bytes_in(param::CategoryName, bytes_of("1/2 kg"))}), 0);
        // The rate, given as text, is copied unchanged. The two byte dates become "01-02-24" and
        // "31-12-99".
        ASSERT_EQ(collect(129, {int_in(param::ItemCode, 777), str_in(param::Rate, "4.5"), bytes_in(param::RateStartDate, date(1, 2, 24)),
                                bytes_in(param::UpdateDate, date(31, 12, 99))}),
                  0);
        // The shelf-life date and time are joined into one member, "31-12-24 23-59-00". Batch ids
        // count 1, 2 in the order the batches are collected.
        ASSERT_EQ(collect(83, {int_in(param::ItemCode, 777), bytes_in(param::ManufacturedDate, date(5, 3, 24)),
                               bytes_in(param::ShelfLifeDate, date(31, 12, 24)), bytes_in(param::ShelfLifeTime, date(23, 59, 0))}),
                  0);
        // A batch with only an item code still writes manufactureDate, as an empty string, while
        // shelfLifeDateTime is left out.
        ASSERT_EQ(collect(83, {int_in(param::ItemCode, 778)}), 0);
        // Every product input at once. Price and discount are divided by 100 (12345 gives
        // "123.450000"), and tare and the weights by 1000 (150 gives "0.150000", 15000 gives
        // "15.000000"). GoodsType 1 gives productType "PIECE" and type "1". BCFormat 7 gives the
        // mask "PPNNNNNQQQQQC". The two name lines are joined by "\n", and learning mode 1 gives
        // "true".
        ASSERT_EQ(collect(54, {int_in(param::ItemCode, 1234567),
                               int_in(param::PLUNumber, 5),
                               int_in(param::ButtonNumber, 12),
                               bytes_in(param::NameFirst, bytes_of("Молоко")),
                               bytes_in(param::NameSecond, bytes_of("2,5% 1/2 л")),
                               bytes_in(param::ROSTEST, bytes_of("AB12")),
                               int_in(param::Price, 12345),
                               int_in(param::DiscountPrice, 123456789),
                               int_in(param::Tare, 150),
                               int_in(param::GoodsType, 1),
                               int_in(param::PieceWeight, 1234567),
                               int_in(param::GroupCode, 12),
                               int_in(param::MessageNumber, 1),
                               int_in(param::ShelfLife, 30),
                               bytes_in(param::ShelfLifeDate, date(10, 3, 24)),
                               bytes_in(param::ManufacturedDate, date(1, 3, 24)),
                               int_in(param::LabelFormat, 3),
                               int_in(param::LabelFormatForDiscount, 4),
                               int_in(param::BCFormat, 7),
                               bytes_in(param::PrefixBCType, bytes_of("2")),
                               int_in(param::StaticBarcodeType, 1),
                               bytes_in(param::StaticBarcodeValue, bytes_of("4600000000000")),
                               int_in(param::MinWeight, 20),
                               int_in(param::MaxWeight, 15000),
                               int_in(param::WrappingType, 2),
                               bytes_in(param::Gtin, bytes_of("04600000000001")),
                               int_in(param::LearningModeEnabled, 1),
                               bytes_in(param::ShelfLifeType, bytes_of("DAYS"))}),
                  0);
        ASSERT_EQ(collect(54, {int_in(param::ItemCode, -2),
                               bytes_in(param::NameFirst, bytes_of("Сыр \"Российский\"\x01\x1F\r\b\f\\A\x7F")),
                               int_in(param::Price, -5),
                               int_in(param::GoodsType, 0),
                               int_in(param::BCFormat, 255),
                               bytes_in(param::JsonBarcodeStructures, bytes_of("{\"s\":1}")),
                               int_in(param::LearningModeEnabled, 0)}),
                  0);
        // With only a code, a product writes just its fixed members, with their defaults: empty
        // name, price "0.0", shelfLife "0", tare "0.0", "WEIGHT" and "false".
        ASSERT_EQ(collect(54, {int_in(param::ItemCode, 7)}), 0);
    }
};

// Written by hand from the document's definition: member order, members only when not empty, four
// blanks per level, every value a string, the escapes.
const std::string everything_document = std::string(R"({
    "messages": [
        {
            "id": "1",
            "value": "Свежий хлеб",
            "deleted": "false"
        },
        {
            "id": "0",
            "value": "Line1\nLine2\t\"q\"!",
            "deleted": "false"
        }
    ],
    "categories": [
        {
            "idCategory": "12",
            "name": "Молочное",
            "number": "3"
        },
        {
            "idCategory": "13",
            "name": "1\/2 kg"
        }
    ],
    "productRates": [
        {
            "productCode": "777",
            "rate": "4.5",
            "startDate": "01-02-24",
            "updateDate": "31-12-99"
        }
    ],
    "lotsOfProduct": [
        {
            "id": "1",
            "productCode": "777",
            "manufactureDate": "05-03-24",
            "shelfLifeDateTime": "31-12-24 23-59-00"
        },
        {
            "id": "2",
            "productCode": "778",
            "manufactureDate": ""
        }
    ],
    "products": [
        {
            "id": "1",
            "code": "1234567",
            "name": "Молоко\n2,5% 1\/2 л",
            "price": "123.450000",
            "shelfLife": "30",
            "tare": "0.150000",
            "productType": "PIECE",
            "deleted": "false",
            "pluNumber": "5",
            "buttonNumber": "12",
            "labelTemplate": "3",
            "barcodeStructure": "PPNNNNNQQQQQC",
            "pieceWeight": "1234.567000",
            "manufactureDate": "01-03-24",
            "type": "1",
            "barcodePrefixType": "2",
            "rostestCode": "AB12",
            "sellByDate": "10-03-24",
            "category": "12",
            "message": "1",
            "minWeight": "0.020000",
            "maxWeight": "15.000000",
            "staticBarcodeType": "1",
            "staticBarcodeValue": "4600000000000",
            "discountPrice": "1234567.890000",
            "labelDiscountTemplate": "4",
            "wrappingType": "2",
            "gtin": "04600000000001",
            "learningModeEnabled": "true",
            "shelfLifeType": "DAYS"
        },
        {
            "id": "2",
            "code": "-2",
            "name": "Сыр \"Российский\"\u0001\u001F\r\b\f\\A)") + "\x7F" + R"(",
            "price": "-0.050000",
            "shelfLife": "0",
            "tare": "0.0",
            "productType": "WEIGHT",
            "deleted": "false",
            "barcodeStructure": "{\"s\":1}",
            "type": "0",
            "learningModeEnabled": "false"
        },
        {
            "id": "3",
            "code": "7",
            "name": "",
            "price": "0.0",
            "shelfLife": "0",
            "tare": "0.0",
            "productType": "WEIGHT",
            "deleted": "false"
        }
    ]
}
)";

// One write of everything must match the hand-written golden text byte for byte, and it must also
// leave all five lists empty.
TEST_F(ItemsJsonTest, EverythingCollectedIsWrittenByteForByte) {
    collect_everything();
    std::string printed;
    EXPECT_EQ(write_document(&printed), everything_document);
    // Printed after its header line; longer than a log record, so bounded like one.
    ASSERT_GT(everything_document.size(), 1024u);
    expect_bounded_print(printed, everything_document);
    // Writing empties the collection: a second write would start from nothing.
    EXPECT_TRUE(collection().products.empty());
    EXPECT_TRUE(collection().messages.empty());
    EXPECT_TRUE(collection().categories.empty());
    EXPECT_TRUE(collection().lotsOfProduct.empty());
    EXPECT_TRUE(collection().productRates.empty());
}

// A document longer than a log record is printed as a record is: its first kilobyte and its size.
TEST_F(ItemsJsonTest, PrintedDocumentIsBoundedLikeALogRecord) {
    // One hundred products, each with a 1000-byte name, push the document past 100000 bytes. Only
    // its first kilobyte and its size may be printed.
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(collect(54, {int_in(param::ItemCode, k), bytes_in(param::NameFirst, bytes_of(std::string(1000, 'n')))}), 0);
    std::string printed;
    const std::string document = write_document(&printed);
    ASSERT_GT(document.size(), 100000u);
    expect_bounded_print(printed, document);
}

// Text that is not UTF-8, or holds a zero byte, never reaches the document: the command is refused
// before it collects anything, with a line that names the parameter.
TEST_F(ItemsJsonTest, TextsThatAreNoUtf8AreRefused) {
    // Each case gives a command, inputs holding one bad text, and the parameter name the refusal
    // must report.
    const struct {
        const char* name;
        int command;
        inputs in;
        const char* parameter;
    } cases[] = {
        {"name first, broken sequence", 54, {int_in(param::ItemCode, 1), bytes_in(param::NameFirst, bytes_of({0xC3, 0x28}))}, "NameFirst"},
        {"name second, zero byte", 54, {int_in(param::ItemCode, 1), bytes_in(param::NameSecond, bytes_of({'a', 0, 'b'}))}, "NameSecond"},
        {"rostest, lone continuation byte", 54, {int_in(param::ItemCode, 1), bytes_in(param::ROSTEST, bytes_of({0x80}))}, "ROSTEST"},
        {"gtin, overlong slash", 54, {int_in(param::ItemCode, 1), bytes_in(param::Gtin, bytes_of({0xC0, 0xAF}))}, "Gtin"},
        {"barcode structure, surrogate", 54,
         {int_in(param::ItemCode, 1), bytes_in(param::JsonBarcodeStructures, bytes_of({0xED, 0xA0, 0x80}))}, "JsonBarcodeStructures"},
        {"shelf life type, cut short", 54, {int_in(param::ItemCode, 1), bytes_in(param::ShelfLifeType, bytes_of({0xE2, 0x82}))}, "ShelfLifeType"},
        {"message, zero byte", 52, {int_in(param::MessageNumber, 1), bytes_in(param::MessageString, bytes_of({'a', 0}))}, "MessageString"},
        {"category, byte FF", 53, {int_in(param::GroupCode, 1), bytes_in(param::CategoryName, bytes_of({0xFF}))}, "CategoryName"},
    };
    // Every case must be refused with -104, and the log must name the parameter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mark_log();
        EXPECT_EQ(collect(c.command, c.in), -104);
        EXPECT_NE(log_since_mark().find(std::string(c.parameter) + " is not UTF-8 text or holds a zero byte, refused"), std::string::npos)
            << log_since_mark();
    }
    // All the cases were refused, so nothing was collected and the document is the empty object.
    EXPECT_EQ(write_document(), "{\n}\n");
    // Valid texts of several bytes a letter still pass.
    EXPECT_EQ(collect(54, {int_in(param::ItemCode, 1), bytes_in(param::NameFirst, bytes_of("Молоко \xF0\x9F\xA5\x9B"))}), 0);
}

// A locale with a decimal comma and thousands grouping changes no byte of the document.
TEST_F(ItemsJsonTest, DocumentIsTheSameUnderADecimalCommaLocale) {
    // German formatting uses a comma for decimals and a dot for thousands. A writer that formatted
    // numbers through the locale would change "123.450000".
    const char* name = "de_DE.UTF-8";
    std::optional<platform::temp_dir> built;  // a locale built here lives as long as the test
    {
        // The locale probe and the build below run with leak reports off.
        const locale_loading quiet;
        // When the machine already has the locale, nothing is built and built stays empty.
        if (!std::setlocale(LC_ALL, name)) {
#ifdef _WIN32
            GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
#else
            // Build the locale into a folder of our own when the machine lacks it.
            const auto& folder = built.emplace("ponderlink-locale-").path();
            // localedef compiles the locale into the test's own folder, under the locale's name,
            // so LOCPATH can point there. timeout stops it after 120 seconds, and its output is
            // thrown away.
            const std::string build = "timeout 120 localedef -i de_DE -f UTF-8 '" + (folder / name).string() + "' >/dev/null 2>&1";
            // Any nonzero exit counts as failure, a timeout included.
            if (std::system(build.c_str()) != 0) {
                // CI installs the locale: there a skip would hide that this test never ran.
                if (std::getenv("PONDERLINK_REQUIRE_LOCALE")) FAIL() << "cannot build the de_DE.UTF-8 locale";
                GTEST_SKIP() << "cannot build the de_DE.UTF-8 locale";
            }
            ::setenv("LOCPATH", folder.c_str(), 1);
#endif
        }
        // The probe may have left the process in German. Going back to "C" first makes the comma
        // come only from the driver's change_locale.
        std::setlocale(LC_ALL, "C");
        // The driver changes the locale itself and returns 0 on success.
        ASSERT_EQ(dev->change_locale(L"de_DE.UTF-8"), 0);
    }
    // Checks that the locale really has a comma decimal point and dot grouping; otherwise the
    // comparison below would prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ASSERT_STREQ(std::localeconv()->thousands_sep, ".");

    // Collecting and writing both happen under the German locale, so neither the conversions nor
    // the writer may depend on it.
    collect_everything();
    const std::string written = write_document();
    {
        const locale_loading quiet;
        // The locale goes back to "C" before the comparison, with leak reports off again.
        EXPECT_EQ(dev->change_locale(L"C"), 0);
    }
    EXPECT_EQ(written, everything_document);
}

// With nothing collected, the document is "{", a newline, "}" and a newline. It is printed after
// the "json data: " header line and followed by one more blank line.
TEST_F(ItemsJsonTest, EmptyCollectionIsAnEmptyObject) {
    std::string printed;
    EXPECT_EQ(write_document(&printed), "{\n}\n");
    EXPECT_NE(printed.find("json data: \n{\n}\n\n"), std::string::npos);
}

// Ids count per list and do not follow item codes. After a write they start again at 1.
TEST_F(ItemsJsonTest, WriterEmptiesTheCollectionAndIdsStartAgain) {
    ASSERT_EQ(collect(52, {int_in(param::MessageNumber, 4), bytes_in(param::MessageString, bytes_of("m"))}), 0);
    ASSERT_EQ(collect(52, {int_in(param::MessageNumber, 5), bytes_in(param::MessageString, bytes_of("n"))}), 0);
    ASSERT_EQ(collect(54, {int_in(param::ItemCode, 9)}), 0);
    ASSERT_EQ(collect(83, {int_in(param::ItemCode, 9)}), 0);
    ASSERT_EQ(collect(54, {int_in(param::ItemCode, 10)}), 0);
    // The second product gets id 2 although its code is 10.
    EXPECT_EQ(collection().products.at(1).id, 2);
    // Batches have their own counter, so the first batch is 1 even after two products.
    EXPECT_EQ(collection().lotsOfProduct.at(0).id, 1);
    mark_log();
    const std::string first = write_document();
    // The log shows that the writer started and cleared the collection.
    EXPECT_NE(log_since_mark().find("'fill_byte_array_for_json' start"), std::string::npos);
    EXPECT_NE(log_since_mark().find("clear_json_product_data"), std::string::npos);
    // Messages first, then products; the lists without records are left out.
    EXPECT_EQ(first.find("\"categories\""), std::string::npos);
    EXPECT_EQ(first.find("\"productRates\""), std::string::npos);
    // The lists keep a fixed order, messages before batches before products, whatever order the
    // records came in.
    EXPECT_LT(first.find("\"messages\""), first.find("\"lotsOfProduct\""));
    EXPECT_LT(first.find("\"lotsOfProduct\""), first.find("\"products\""));

    // The first write emptied the collection, so a second write gives the empty object.
    EXPECT_EQ(write_document(), "{\n}\n");
    ASSERT_EQ(collect(54, {int_in(param::ItemCode, 11)}), 0);
    ASSERT_EQ(collect(83, {int_in(param::ItemCode, 11)}), 0);
    // After the write both counters start again at 1.
    EXPECT_EQ(collection().products.at(0).id, 1);
    EXPECT_EQ(collection().lotsOfProduct.at(0).id, 1);
}

// Each case adds one product and reads one member. Prices divide by 100: 2147483647 gives
// "21474836.470000" and the smallest int gives "-21474836.480000". An explicit 0 gives "0.000000",
// while an absent or text price gives the default "0.0". Learning mode accepts only 0 or 1.
// BCFormat 7 and 6 have masks and 255 means "STATIC", while 5 and 0 give nothing. PrefixBCType
// counts only as bytes.
TEST_F(ItemsJsonTest, ProductFieldsAreConverted) {
    const struct {
        const char* name;
        inputs in;
        std::string products::Product::*field;
        std::string expected;
    } cases[] = {
        {"price", {int_in(param::Price, 12345)}, &products::Product::price, "123.450000"},
        {"price 0 is not the default", {int_in(param::Price, 0)}, &products::Product::price, "0.000000"},
        {"negative price", {int_in(param::Price, -5)}, &products::Product::price, "-0.050000"},
        {"largest price", {int_in(param::Price, 2147483647)}, &products::Product::price, "21474836.470000"},
        {"smallest price", {int_in(param::Price, -2147483647 - 1)}, &products::Product::price, "-21474836.480000"},
        {"price as text", {str_in(param::Price, "12345")}, &products::Product::price, "0.0"},
        {"tare", {int_in(param::Tare, 150)}, &products::Product::tare, "0.150000"},
        {"min weight", {int_in(param::MinWeight, 20)}, &products::Product::minWeight, "0.020000"},
        {"piece weight absent", {}, &products::Product::pieceWeight, ""},
        {"discount absent", {}, &products::Product::discountPrice, ""},
        {"goods type 1", {int_in(param::GoodsType, 1)}, &products::Product::productType, "PIECE"},
        {"goods type 2", {int_in(param::GoodsType, 2)}, &products::Product::productType, "WEIGHT"},
        {"goods type -1", {int_in(param::GoodsType, -1)}, &products::Product::type, "-1"},
        {"goods type absent", {}, &products::Product::productType, "WEIGHT"},
        {"learning mode 0", {int_in(param::LearningModeEnabled, 0)}, &products::Product::learningModeEnabled, "false"},
        {"learning mode 1", {int_in(param::LearningModeEnabled, 1)}, &products::Product::learningModeEnabled, "true"},
        {"learning mode 2", {int_in(param::LearningModeEnabled, 2)}, &products::Product::learningModeEnabled, ""},
        {"two-line name", {bytes_in(param::NameFirst, bytes_of("Apple")), bytes_in(param::NameSecond, bytes_of("Red"))},
         &products::Product::name, "Apple\nRed"},
        {"empty second line", {bytes_in(param::NameFirst, bytes_of("Apple")), bytes_in(param::NameSecond, {})},
         &products::Product::name, "Apple"},
        {"second line alone", {bytes_in(param::NameSecond, bytes_of("Red"))}, &products::Product::name, "\nRed"},
        {"name as text", {str_in(param::NameFirst, "Apple")}, &products::Product::name, ""},
        {"structure 7", {int_in(param::BCFormat, 7)}, &products::Product::barcodeStructure, "PPNNNNNQQQQQC"},
        {"structure 255", {int_in(param::BCFormat, 255)}, &products::Product::barcodeStructure, "STATIC"},
        {"structure 5", {int_in(param::BCFormat, 5)}, &products::Product::barcodeStructure, ""},
        {"structure 0", {int_in(param::BCFormat, 0)}, &products::Product::barcodeStructure, ""},
        {"own structure wins", {int_in(param::BCFormat, 7), bytes_in(param::JsonBarcodeStructures, bytes_of("X"))},
         &products::Product::barcodeStructure, "X"},
        {"empty own structure keeps the mask", {int_in(param::BCFormat, 6), bytes_in(param::JsonBarcodeStructures, {})},
         &products::Product::barcodeStructure, "PPNNNNNNQQQQC"},
        {"prefix type as int", {int_in(param::PrefixBCType, 2)}, &products::Product::barcodePrefixType, ""},
        {"prefix type as bytes", {bytes_in(param::PrefixBCType, bytes_of("2"))}, &products::Product::barcodePrefixType, "2"},
        {"four-byte date", {bytes_in(param::ManufacturedDate, bytes_of({1, 2, 23, 4}))}, &products::Product::manufactureDate, ""},
        {"date", {bytes_in(param::ManufacturedDate, date(1, 2, 23))}, &products::Product::manufactureDate, "01-02-23"},
        {"three-digit year byte", {bytes_in(param::ShelfLifeDate, date(9, 9, 200))}, &products::Product::sellByDate, "09-09-200"},
        {"shelf life absent", {}, &products::Product::shelfLife, "0"},
        {"shelf life", {int_in(param::ShelfLife, 0)}, &products::Product::shelfLife, "0"},
        {"PLU number", {int_in(param::PLUNumber, -3)}, &products::Product::pluNumber, "-3"},
    };
    // Every case needs the item code, since a product without one is refused with -7. The member
    // is read through the case's member pointer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case table is const, so the inputs are copied before the item code is appended.
        inputs in = c.in;
        in.push_back(int_in(param::ItemCode, 7));
        ASSERT_EQ(collect(54, in), 0);
        EXPECT_EQ(last_product().*c.field, c.expected);
    }
}

// decimal_conversion takes the text, a name for the log, a default and a divisor. Texts that yield
// no int, such as an empty text, letters, or 99999999999 (beyond int range), give the default. A
// leading blank or a sign is accepted and trailing letters are ignored: " 12x" reads as 12, and 12
// / 100 gives "0.120000".
TEST_F(ItemsJsonTest, DecimalConversionFallsBackOnTextsThatAreNoInt) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "0.0"},          {"abc", "0.0"},           {"99999999999", "0.0"},
        {" 12x", "0.120000"}, {"+5", "0.050000"},       {"-0", "0.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(products::decimal_conversion(c.text, "price", "0.0", 100), c.expected);
    }
    // A failed conversion logs an error naming the member, here 'price'.
    mark_log();
    products::decimal_conversion("abc", "price", "0.0", 100);
    EXPECT_NE(log_since_mark().find("price' error: "), std::string::npos);
}

// A missing required input gives -7 and one of the wrong type gives -8. Either way the record is
// not appended, so the document stays empty.
TEST_F(ItemsJsonTest, RequiredInputsStopTheCommandAndAppendNothing) {
    const struct {
        const char* name;
        int command;
        inputs in;
        int code;
    } cases[] = {
        {"product without item code", cmd::add_product_to_json, {int_in(param::Price, 5)}, -7},
        {"product with item code as text", cmd::add_product_to_json, {str_in(param::ItemCode, "7")}, -8},
        {"message without text", cmd::add_message_to_json, {int_in(param::MessageNumber, 1)}, -7},
        {"message text as string", cmd::add_message_to_json, {int_in(param::MessageNumber, 1), str_in(param::MessageString, "x")}, -8},
        {"message without number", cmd::add_message_to_json, {bytes_in(param::MessageString, bytes_of("x"))}, -7},
        {"category without name", cmd::add_category_to_json, {int_in(param::GroupCode, 1)}, -7},
        {"category without code", cmd::add_category_to_json, {bytes_in(param::CategoryName, bytes_of("x"))}, -7},
        {"batch without item code", cmd::add_lot_of_product_to_json, {bytes_in(param::ManufacturedDate, date(1, 1, 24))}, -7},
        {"rate without rate", cmd::add_product_rate_to_json, {int_in(param::ItemCode, 1)}, -7},
        {"rate as bytes", cmd::add_product_rate_to_json, {int_in(param::ItemCode, 1), bytes_in(param::Rate, bytes_of("1"))}, -8},
        {"rate without item code", cmd::add_product_rate_to_json, {str_in(param::Rate, "1")}, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect(c.command, c.in), c.code);
    }
    EXPECT_EQ(write_document(), "{\n}\n");
}

// The first command cleared its inputs, so running it again finds no item code and returns -7. The
// next product gets no price and falls back to "0.0".
TEST_F(ItemsJsonTest, InputsAreClearedAfterEachCollectingCommand) {
    ASSERT_EQ(collect(54, {int_in(param::ItemCode, 7), int_in(param::Price, 100)}), 0);
    EXPECT_EQ(run(cmd::add_product_to_json), -7);
    ASSERT_EQ(collect(54, {int_in(param::ItemCode, 8)}), 0);
    EXPECT_EQ(last_product().price, "0.0");
}

// Optional members are written only in the forms their rules allow; anything else leaves them
// empty.
TEST_F(ItemsJsonTest, OptionalRecordFieldsFollowTheirRules) {
    // Category number: an int or nothing.
    ASSERT_EQ(collect(53, {int_in(param::GroupCode, 0), bytes_in(param::CategoryName, bytes_of("c")),
                           str_in(param::CategoryNumber, "3")}),
              0);
    // A category number given as text is dropped, not converted, so the member is left out.
    EXPECT_EQ(collection().categories.back().number, "");
    // Batch: a time without a date is dropped; a date alone stands.
    ASSERT_EQ(collect(83, {int_in(param::ItemCode, 1), bytes_in(param::ShelfLifeTime, date(23, 59, 0))}), 0);
    // A time needs a date: alone it gives no shelfLifeDateTime at all.
    EXPECT_EQ(collection().lotsOfProduct.back().shelfLifeDateTime, "");
    ASSERT_EQ(collect(83, {int_in(param::ItemCode, 1), bytes_in(param::ShelfLifeDate, date(31, 12, 24))}), 0);
    // A date alone is written without a time part. This is the second batch, so its id is 2.
    EXPECT_EQ(collection().lotsOfProduct.back().shelfLifeDateTime, "31-12-24");
    EXPECT_EQ(collection().lotsOfProduct.back().id, 2);
    // Message number 0 and a negative item code are taken as they are.
    ASSERT_EQ(collect(52, {int_in(param::MessageNumber, 0), bytes_in(param::MessageString, {})}), 0);
    ASSERT_EQ(collect(54, {int_in(param::ItemCode, -1)}), 0);
    // A negative item code is stored as it stands.
    EXPECT_EQ(last_product().code, -1);
}

// A rate without dates gets today, written as dd-mm-yyyy with a four-digit year: 10 characters
// where the given dates have 8.
TEST_F(ItemsJsonTest, RateDatesDefaultToTodayWithAFourDigitYear) {
    const std::time_t now = std::time(nullptr);
    const std::tm local = *std::localtime(&now);
    char text[16];
    std::strftime(text, sizeof text, "%d-%m-%Y", &local);
    const std::string today = text;

    mark_log();
    // The rate text is copied as given. Its slash is escaped only when the document is written,
    // not in the collection.
    ASSERT_EQ(collect(129, {int_in(param::ItemCode, 1), str_in(param::Rate, "Курс 1/2")}), 0);
    const std::string log = log_since_mark();
    const auto& rate = collection().productRates.back();
    // The day may turn between the two readings of the clock; the log line says which one the command saw.
    const std::string seen = log.substr(log.find("current_time ") + 13, 10);
    // Either the command saw the test's date, or the day turned within a few seconds between the
    // two clock readings.
    EXPECT_TRUE(seen == today || std::difftime(std::time(nullptr), now) < 5);
    EXPECT_EQ(rate.startDate, seen);
    EXPECT_EQ(rate.updateDate, seen);
    EXPECT_EQ(rate.startDate.size(), 10u);
    EXPECT_EQ(rate.rate, "Курс 1/2");

    // A two-byte start date is not a date and gives an empty member, whereas an empty update date
    // falls back to today.
    ASSERT_EQ(collect(129, {int_in(param::ItemCode, 1), str_in(param::Rate, "1"), bytes_in(param::RateStartDate, bytes_of({1, 2})),
                            bytes_in(param::UpdateDate, {})}),
              0);
    EXPECT_EQ(collection().productRates.back().startDate, "");
    EXPECT_EQ(collection().productRates.back().updateDate.size(), 10u);
}

// The collecting commands talk to no scale and run with several listed.
TEST_F(ItemsJsonTest, CollectingSendsNothingAndRunsInGroupMode) {
    // Two scales are listed, yet every collecting command succeeds, and neither scale receives a
    // single frame.
    open_scales(2);
    ASSERT_EQ(collect(54, {int_in(param::ItemCode, 7)}), 0);
    ASSERT_EQ(collect(52, {int_in(param::MessageNumber, 7), bytes_in(param::MessageString, bytes_of("x"))}), 0);
    ASSERT_EQ(collect(53, {int_in(param::GroupCode, 7), bytes_in(param::CategoryName, bytes_of("x"))}), 0);
    ASSERT_EQ(collect(83, {int_in(param::ItemCode, 7)}), 0);
    ASSERT_EQ(collect(129, {int_in(param::ItemCode, 7), str_in(param::Rate, "1")}), 0);
    EXPECT_TRUE(scale(0).frames().empty());
    EXPECT_TRUE(scale(1).frames().empty());
}

// The document is joined from its elements; Boost.Property_tree's writer over one tree of the whole
// collection, built here member by member as the document is defined, must give the same bytes for
// any collection and any bytes in its texts.
namespace pt = boost::property_tree;

// Builds one tree of the whole collection, member by member, in the document's order. Each list is
// added only when it has records, and each optional member only when its text is not empty.
pt::ptree oracle_tree(const products::jsonProductData& d) {
    pt::ptree root;
    // An empty list is skipped, matching the document, which leaves out lists without records.
    const auto add_array = [&root](const char* key, pt::ptree list) {
        if (!list.empty()) root.push_back({key, std::move(list)});
    };
    // Children with empty keys make Boost's JSON writer print the node as an array.
    const auto element = [](pt::ptree& list, const pt::ptree& object) { list.push_back({"", object}); };
    pt::ptree messages, categories, rates, lots, items;
    for (const auto& m : d.messages) {
        pt::ptree o;
        o.put("id", std::to_string(m.id));
        o.put("value", m.value);
        // Flags are stored as the strings "true" and "false", because every value in the document
        // is a string.
        o.put("deleted", std::string(m.deleted ? "true" : "false"));
        element(messages, o);
    }
    for (const auto& c : d.categories) {
        pt::ptree o;
        o.put("idCategory", std::to_string(c.idCategory));
        o.put("name", c.name);
        // The category number is optional, unlike the id and the name.
        if (!c.number.empty()) o.put("number", c.number);
        element(categories, o);
    }
    for (const auto& r : d.productRates) {
        pt::ptree o;
        o.put("productCode", std::to_string(r.productCode));
        o.put("rate", r.rate);
        // Rate dates are always written, even when empty.
        o.put("startDate", r.startDate);
        o.put("updateDate", r.updateDate);
        element(rates, o);
    }
    for (const auto& l : d.lotsOfProduct) {
        pt::ptree o;
        o.put("id", std::to_string(l.id));
        o.put("productCode", std::to_string(l.productCode));
        o.put("manufactureDate", l.manufactureDate);
        // The batch's manufactureDate is always present, while shelfLifeDateTime is present only
        // when not empty.
        if (!l.shelfLifeDateTime.empty()) o.put("shelfLifeDateTime", l.shelfLifeDateTime);
        element(lots, o);
    }
    for (const auto& p : d.products) {
        pt::ptree o;
        // These eight product members are always written, in this order.
        o.put("id", std::to_string(p.id));
        o.put("code", std::to_string(p.code));
        o.put("name", p.name);
        o.put("price", p.price);
        o.put("shelfLife", p.shelfLife);
        o.put("tare", p.tare);
        o.put("productType", p.productType);
        o.put("deleted", std::string(p.deleted ? "true" : "false"));
        // The remaining members, in document order, are written only when not empty. They include
        // information and imageNumbers, which the commands above never fill.
        const std::pair<const char*, const std::string*> optional[] = {
            {"pluNumber", &p.pluNumber},       {"buttonNumber", &p.buttonNumber},
            {"labelTemplate", &p.labelTemplate}, {"barcodeStructure", &p.barcodeStructure},
            {"pieceWeight", &p.pieceWeight},   {"manufactureDate", &p.manufactureDate},
            {"information", &p.information},   {"type", &p.type},
            {"barcodePrefixType", &p.barcodePrefixType}, {"rostestCode", &p.rostestCode},
            {"sellByDate", &p.sellByDate},     {"category", &p.category},
            {"message", &p.message},           {"imageNumbers", &p.imageNumbers},
            {"minWeight", &p.minWeight},       {"maxWeight", &p.maxWeight},
            {"staticBarcodeType", &p.staticBarcodeType}, {"staticBarcodeValue", &p.staticBarcodeValue},
            {"discountPrice", &p.discountPrice}, {"labelDiscountTemplate", &p.labelDiscountTemplate},
            {"wrappingType", &p.wrappingType}, {"gtin", &p.gtin},
            {"learningModeEnabled", &p.learningModeEnabled}, {"shelfLifeType", &p.shelfLifeType},
        };
        for (const auto& [key, value] : optional)
            if (!value->empty()) o.put(key, *value);
        element(items, o);
    }
    // The arrays are added in the document's order: messages, categories, rates, batches,
    // products.
    add_array("messages", std::move(messages));
    add_array("categories", std::move(categories));
    add_array("productRates", std::move(rates));
    add_array("lotsOfProduct", std::move(lots));
    add_array("products", std::move(items));
    return root;
}

TEST(ItemsJsonDifferential, JoinedDocumentEqualsTheWholeTreeWriter) {
    // A fixed seed makes all 300 rounds the same on every run, so a failing round can be found
    // again by its number.
    std::mt19937 random(20261212);
    // Ints cover the whole range, negatives included, to exercise the writing of ids and codes.
    const auto any_int = [&] { return static_cast<int>(random()); };
    // Empty a third of the time, so that optional members come and go; any byte, escapes and NUL included.
    const auto any_text = [&] {
        std::string t;
        if (random() % 3 == 0) return t;
        // A non-empty text holds 1 to 24 bytes.
        const std::size_t n = 1 + random() % 24;
        for (std::size_t i = 0; i < n; ++i) t.push_back(static_cast<char>(random() % 256));
        return t;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        products::jsonProductData d;
        // Each list gets 0 to 2 records, so whole arrays also come and go.
        for (unsigned i = random() % 3; i > 0; --i) d.messages.push_back({any_int(), any_text(), random() % 2 == 0});
        for (unsigned i = random() % 3; i > 0; --i) d.categories.push_back({any_int(), any_text(), any_text()});
        for (unsigned i = random() % 3; i > 0; --i) d.productRates.push_back({any_int(), any_text(), any_text(), any_text()});
        for (unsigned i = random() % 3; i > 0; --i) d.lotsOfProduct.push_back({any_int(), any_int(), any_text(), any_text()});
        // Products get 0 to 3 records, and every string member is filled at random.
        for (unsigned i = random() % 4; i > 0; --i) {
            products::Product p;
            p.id = any_int();
            p.code = any_int();
            for (std::string* field :
                 {&p.pluNumber, &p.name, &p.price, &p.discountPrice, &p.labelTemplate, &p.labelDiscountTemplate,
                  &p.barcodeStructure, &p.shelfLife, &p.tare, &p.pieceWeight, &p.manufactureDate, &p.information, &p.type,
                  &p.barcodePrefixType, &p.rostestCode, &p.sellByDate, &p.productType, &p.category, &p.message,
                  &p.imageNumbers, &p.minWeight, &p.maxWeight, &p.wrappingType, &p.staticBarcodeType, &p.staticBarcodeValue,
                  &p.gtin, &p.buttonNumber, &p.learningModeEnabled, &p.shelfLifeType})
                *field = any_text();
            p.deleted = random() % 2 == 0;
            d.products.push_back(std::move(p));
        }
        // The joined document must equal the whole-tree writer's text exactly, for every round.
        ASSERT_EQ(products::items_document(d), json_text(oracle_tree(d)));
    }
}

}  // namespace
