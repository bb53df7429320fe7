// What each parameter means, its unit and its values: written once, read by the generated Java
// documentation for every command that uses the parameter.

#include <memory>
#include <string>
#include <unordered_map>

#include "core/param_ids.h"
#include "core/param_names.h"
#include "core/param_values.h"

namespace values {

// Values of FileType for a file sent to the scale, keyed by the number as text; the FileType row
// of docs() points at this table. The same number can mean a different file in the other
// direction: 2, 9, 11 and 14 appear only here, while 3, 12 and 13 appear only in
// file_types_fetched. Where an entry names another parameter (FolderOnScale, BackupParams,
// PictureNumber), that parameter goes with that value.
const value_table file_types_sent = {
    {"0", "any file, stored under FolderOnScale"},
    {"1", "the scale's service configuration (JSON)"},
    {"2", "a software update"},
    {"4", "products (CSV)"},
    {"5", "a recognition backup"},
    {"6", "categories (CSV)"},
    {"7", "a scale backup (BackupParams first when given)"},
    {"8", "messages (CSV)"},
    {"9", "marking codes of one ItemCode"},
    {"10", "the items document (JSON): products, categories and messages in one file"},
    {"11", "products in the quick-load CSV form"},
    {"14", "a label image (PictureNumber when given)"},
};

// Values of FileType for a file fetched from the scale, each with the name the received file is
// given. Entries marked "made by the scale first" are kinds the scale prepares before it sends
// them. Keys 2, 9, 11 and 14 have no meaning in this direction, and key 12 is the one that
// StatisticsKind documents.
const value_table file_types_fetched = {
    {"0", "the file FileOnScale names"},
    {"1", "ScaleServiceConfig.json, the service configuration"},
    {"3", "ServiceLog_<time>.zip, the service log"},
    {"4", "Products_<time>.csv (FileDataSeparator when given)"},
    {"5", "VistrelBackup_<time>.evo, or .evom with VistrelBackupType 1"},
    {"6", "Categories_<time>.csv (FileDataSeparator when given)"},
    {"7", "ScaleBackup_<time>.zip; a new backup is made first when BackupParams is given"},
    {"8", "Messages_<time>.csv"},
    {"10", "JSON_Items_<time>.json, made by the scale first"},
    {"12", "JSON_Prediction_Statistic_<time>.json, made by the scale first"},
    {"13", "Archive_Prediction_Statistic_<time>.zip, made by the scale first"},
};

// Values of Protocol. Key 1 of connection_types depends on this choice, since a UDP scale never
// gets a kept connection.
const value_table protocols = {{"0", "UDP"}, {"1", "TCP"}};

// Values of ConnectionType. Its docs() entry ties the mode to the next CONNECT only, and key 1
// pairs with the TCP value of protocols.
const value_table connection_types = {
    {"0", "a connection per request"},
    {"1", "one TCP connection per scale, opened by CONNECT and kept until DISCONNECT; with a UDP scale listed, CONNECT "
          "opens none and answers -1"},
};

// Values of Localization, keyed by three-letter language codes rather than numbers. The chosen
// language sets the text of ErrorDescription and of the result texts.
const value_table localizations = {
    {"eng", "English"}, {"rus", "Russian"}, {"zho", "Chinese"},   {"kaz", "Kazakh"},   {"kir", "Kyrgyz"},
    {"arm", "Armenian"}, {"uzb", "Uzbek"}, {"aze", "Azerbaijani"}, {"geo", "Georgian"},
};

// Values of PrefixBC: each key picks which of the three prefix parameters a prefix write uses, the
// one named in brackets.
const value_table prefix_choice = {
    {"0", "the prefix of weighed goods (PrefixBCWeightGoods)"},
    {"1", "the prefix of piece goods (PrefixBCPieceGoods)"},
    {"2", "the prefix of the total label (PrefixBCTotalLabel)"},
};

// Values of TypeDBClearData. Only key 3 uses ItemCode, where 0 widens the clear to the marking
// codes of every product. Key 0 covers what keys 1 and 2 clear separately.
const value_table db_clear_types = {
    {"0", "the whole database: products and messages"},
    {"1", "the products"},
    {"2", "the messages"},
    {"3", "the marking codes of ItemCode (0: of every product)"},
};

// Values of CategoryDeleteType. There is no key 1, and only key 2 uses CategoryIdForRebinding.
const value_table category_delete_types = {
    {"0", "delete the category"},
    {"2", "delete the category and move its products to CategoryIdForRebinding"},
};

// Values of GoodsType. In docs() no other parameter points at this table.
const value_table goods_types = {{"0", "weighed goods"}, {"1", "piece goods"}};

// The generic 0/1 table. In docs() only LearningModeEnabled points at it, while other flag fields
// spell out "0 or 1" in their own text.
const value_table yes_no = {{"0", "no"}, {"1", "yes"}};

// Values of UseGroupCodeAsProp: the same field of an extended PLU record holds either GroupCode or
// ManufacturedDate, chosen by this value.
const value_table group_modes = {
    {"0", "the field holds the group code (GroupCode)"},
    {"1", "the field holds the manufacture date (ManufacturedDate)"},
};

// Values of DeleteFileAfterPrint; key 0 leaves the file on the scale after printing.
const value_table delete_after_print = {{"0", "keep the file"}, {"1", "delete the file once printed"}};

// The scale takes the flags as one byte, the first flag in its highest bit.
const value_table backup_params = {
    {"byte 0", "sets bit 7 (the highest) of the flags byte sent when its lowest bit is 1"},
    {"byte 1", "sets bit 6 when its lowest bit is 1"},
    {"byte 2", "sets bit 5 when its lowest bit is 1"},
    {"byte 3", "sets bit 4 when its lowest bit is 1"},
    {"byte 4", "sets bit 3 when its lowest bit is 1"},
    {"byte 5", "sets bit 2 when its lowest bit is 1"},
    {"byte 6", "sets bit 1 when its lowest bit is 1"},
    {"byte 7", "sets bit 0 (the lowest) when its lowest bit is 1"},
};

// Values of VistrelBackupType. The fetched-file table gives the matching names, .evo for 0 and
// .evom for 1.
const value_table vistrel_backup_types = {{"0", "the backup file .evo"}, {"1", "the backup file .evom"}};

// Values of ScaleUpdateType. With key 1 the transfer ends the command, and no status is read back.
const value_table scale_update_types = {
    {"0", "the update is polled until the scale has applied it"},
    {"1", "no status polling after the transfer"},
};

// Values of BCTestLine. The keys are 1 and -1, and 0 is not one of them.
const value_table barcode_test_line = {{"1", "the barcode gets a verification line"}, {"-1", "none"}};

// LabelItemType takes a field name of the scale's label layout rather than a number. The single
// entry is an example, not the full set.
const value_table label_item_types = {
    {"goodsName", "the product name (any field name the scale's label layout knows)"},
};

// Compared as written: "days" is refused like any other text.
const value_table statistics_kinds = {{"DAYS", "by days"}, {"MONTHS", "by months"}, {"YEARS", "by years"}};

// P prefix, N item code, Q quantity (weight or pieces), C check digit.
const value_table barcode_structures = {
    {"6", "PPNNNNNNQQQQC"}, {"7", "PPNNNNNQQQQQC"}, {"8", "PPNNNNQQQQQQC"}, {"9", "PNNNNNNQQQQQC"}, {"15", "NNNNNNNQQQQQC"},
};

}  // namespace values

namespace {

using namespace param;

// Shared unit texts, so that every parameter measured in the same unit shows the same wording.
// Units used only once, such as days and bytes of 8 dots, are written inline in docs().
constexpr const char* dots = "dots";
constexpr const char* mm = "mm";
// Tare, Weight, PieceWeight, MinWeight and MaxWeight all carry this unit.
constexpr const char* grams = "grams";
// Money values are whole hundredths, so a price of 12.50 in the currency unit is given as 1250.
constexpr const char* hundredths = "hundredths of the currency unit";
// ScreenMessageDuration in this unit is capped at 255 by its own text. The other values in seconds
// state no bound.
constexpr const char* seconds = "seconds";

// Hand-written documentation, one entry per parameter: the parameter number, its meaning, then an
// optional unit (nullptr when there is none) and an optional value table. find_param_doc indexes
// the entries by number and keeps the first entry when a number appears twice. Pointers to the
// elements stay valid because the vector is a function-local static that is never changed after it
// is built.
const std::vector<param_doc>& docs() {
    // The vector is built on the first call, and initialisation of the local static is
    // thread-safe. Texts that describe bit fields follow the scale's packing. For BackupParams,
    // the bytes {1, 0, 1} set bits 7 and 5 of the flags byte, which gives 160. A Discreteness
    // value of 5 has bits 0 and 2 set, so it reads as Discreteness1g and Discreteness5g.
    static const std::vector<param_doc> list = {
        {Ip, "address of the scale (host name or IPv4 address)"},
        {Port, "port of the scale, as text"},
        {AdminPassword, "the scale's four-character password; never logged"},
        {Protocol, "how the scale is reached", nullptr, &values::protocols},
        {ConnectTimeout, "time-out of every network step", seconds},
        {ConnectionType, "connection mode of the next CONNECT", nullptr, &values::connection_types},
        {DriverRootFolder, "absolute local folder that CHANGE_DRIVER_ROOT_FOLDER makes the driver's root folder, under which a "
                           "relative FolderPath, FilePath or FolderForSaveFile is placed when it is set; before that command "
                           "succeeds the root folder is the process's working folder when the driver object was created"},
        {Localization, "language of the result texts", nullptr, &values::localizations},
        {ErrorCode, "a result code"},
        {ErrorDescription, "text of a result code in the current language (UTF-8)"},
        {CommandResults, "one \"address:code:text\" entry per scale of the last command"},
        {DriverVersion, "version of this library"},
        {DriverProtocolVersion, "protocol version this library speaks"},
        {ScaleProtocolVersion, "protocol version of the scale, major.minor"},
        {ScaleDBSchemaVersion, "version of the items document schema this library writes"},
        {FrontAppVersion, "version of the scale's application, a.b.c"},
        {ModelScaleVersion, "model number of the scale"},
        {SerialNumber, "serial number of the scale. With several scales listed it is one text for them all, in list order "
                       "(the order ADD_IP_TO_LIST added them, not the text order of the result list): each scale's address, "
                       "a colon and a blank, its serial number, then a semicolon and a blank, as \"127.0.0.9: SN1; "
                       "127.0.0.10: SN2; \". A scale whose request failed shows the number last read from it since it was "
                       "listed, or nothing"},
        {JsonScaleInformation, "the scale's description as a JSON document"},
        {NewPassword, "the new password: four characters; never logged"},
        {Time, "hour, minute, second (three bytes); the computer's clock when absent"},
        {Date, "day, month, year - 2000 (three bytes), then hour, minute, second on the write; the computer's clock when absent"},
        {DateFormat, "date format of the scale"},
        {LoggingType, "logging mode of the scale (its low byte is sent)"},
        {LanguageCode, "language of the scale's screen (its low byte is sent)"},
        {DataProcessingMethod, "how the scale processes its data (its low byte is sent)"},
        {Tare, "tare", grams},
        {Weight, "weight", grams},
        {Price, "price per kilogram or per piece", hundredths},
        {Cost, "cost", hundredths},
        {DiscountPrice, "discounted price", hundredths},
        {PieceWeight, "weight of one piece", grams},
        {MinWeight, "least weight", grams},
        {MaxWeight, "greatest weight", grams},
        {ShelfLife, "shelf life", "days"},
        {ShelfLifeDate, "sell-by date: day, month, year - 2000 (three bytes)"},
        {ManufacturedDate, "manufacture date: day, month, year - 2000 (three bytes)"},
        {ShelfLifeTime, "sell-by time: hour, minute (bytes)"},
        {ItemCode, "the product's item code"},
        {PLUNumber, "PLU number (the product's key on the scale)"},
        {ButtonNumber, "the scale's quick-key number"},
        {NameFirst, "first line of the product name"},
        {NameSecond, "second line of the product name"},
        {ROSTEST, "certification code printed on the label. SET_PLU_DATA_EXTENDED and ADD_PLU_TO_BLOCK encode it after "
                  "their group-code query: when a character the code page lacks makes them answer -1000 there, the result "
                  "list still reads that query's results, \"127.0.0.1:0:Command completed successful.\" for a scale that "
                  "answered it. The command's own answer is the one that counts"},
        {GroupCode, "category (group) code of a product or a category"},
        {CategoryId, "number of a category on the scale"},
        {CategoryName, "name of a category (UTF-8)"},
        {CategoryNumber, "display number of a category"},
        {CategoryDeleteType, "what happens to the category's products", nullptr, &values::category_delete_types},
        {CategoryIdForRebinding, "category that takes the products of the deleted one"},
        {MessageNumber, "number of a message (extra text printed with a product)"},
        {StringNumber, "line number"},
        {MessageString, "one line of a message"},
        {GoodsType, "kind of product", nullptr, &values::goods_types},
        {LabelFormat, "label format number"},
        {LabelFormatForDiscount, "label format number used at a discount"},
        {BCFormat, "barcode structure number", nullptr, &values::barcode_structures},
        {UseGroupCodeAsProp, "what the group field of an extended PLU record holds", nullptr, &values::group_modes},
        {TypeDBClearData, "what to clear", nullptr, &values::db_clear_types},
        {ClearProductRate, "whether product ratings are cleared as well (its low byte is sent)"},
        {PackerId, "number of a packer"},
        {PackerName, "name of a packer (UTF-8)"},
        {PrefixBCType, "barcode prefix type"},
        {PrefixBC, "which prefix to write", nullptr, &values::prefix_choice},
        {PrefixBCWeightGoods, "barcode prefix of weighed goods"},
        {PrefixBCPieceGoods, "barcode prefix of piece goods"},
        {PrefixBCTotalLabel, "barcode prefix of the total label"},
        {JsonBarcodeStructures, "the barcode structures as a JSON document"},
        {FileType, "kind of file", nullptr, &values::file_types_sent},
        {FilePath, "local file to send, or on return the absolute local path of the received file; a relative one is placed, "
                   "when it is set, under the driver's root folder (the process's working folder when the driver object was "
                   "created, until CHANGE_DRIVER_ROOT_FOLDER sets another), and one that climbs above it (x/../../y) is refused with -104 by setBytesArrayParam"},
        {FileContent, "content to send when no FilePath is given"},
        {FolderPath, "local folder whose files are sent; a relative one is placed, when it is set, under the driver's root "
                     "folder (the process's working folder when the driver object was created, until CHANGE_DRIVER_ROOT_FOLDER "
                     "sets another), and one that climbs above it (x/../../y) is refused with -104 by setBytesArrayParam"},
        {FolderOnScale, "folder (or file) path on the scale"},
        {FileOnScale, "path of a file on the scale"},
        {FolderForSaveFile, "local folder where received files are written; a relative one is placed, when it is set, under "
                            "the driver's root folder (the process's working folder when the driver object was created, until "
                            "CHANGE_DRIVER_ROOT_FOLDER sets another), and one that climbs above it (x/../../y) is refused with -104 by setBytesArrayParam"},
        {FileDataSeparator, "character code of the CSV separator (59 for ';'); -1 for the scale's own"},
        {ReceivedFiles, "the absolute local paths of every received file, one line per scale"},
        {BackupParams, "what the backup holds: one byte per flag, of which only the lowest bit counts; missing bytes count as 0 and bytes after the eighth are ignored", nullptr, &values::backup_params},
        {VistrelBackupType, "form of the recognition backup", nullptr, &values::vistrel_backup_types},
        {ScaleUpdateType, "whether a software update is polled", nullptr, &values::scale_update_types},
        {ItemsAddingType, "how the scale adds the sent items (its low byte is sent)"},
        {TovalenFolderContentPath, "folder on the scale to list; the scale's own folder when absent"},
        {FolderContent, "the folder's entries: kind digit, ':', name, '/' for each"},
        {Scenarios, "a scenario document, or the list of scenarios"},
        {ScreenMessageDuration, "how long the message shows (255 at most)", seconds},
        {ScreenMessageTitle, "title of the screen message (UTF-8)"},
        {ScreenMessageText, "text of the screen message (UTF-8)"},
        {PredictionCount, "how many candidates the camera proposes"},
        {PredictionConfirmType, "how the choice is confirmed (passed to the scale)"},
        {PredictionConfirmTimeout, "time to confirm", seconds},
        {PredictionWaitTimeout, "time to wait for a recognition", seconds},
        {JsonPredictionItems, "the recognised candidates as a JSON document"},
        {StatisticsKind, "period of the recognition statistic that GET_FILE fetches with FileType 12 (the requestType of its "
                         "request); only DAYS, MONTHS and YEARS, in capitals, are taken: any other text (days, say) is refused "
                         "with -104 before anything is sent",
         nullptr, &values::statistics_kinds},
        {StatisticsEndDate, "last day of the statistic"},
        {RateStartDate, "first day of a rate (or a statistic)"},
        {UpdateDate, "date of the rate's last change"},
        {Rate, "rating of the product"},
        {ShopAddress, "shop address lines"},
        {ShopName, "shop name"},
        {StaticTextProp, "a user text line"},
        {CurrencyCode, "currency of the scale (its low byte is sent)"},
        {Rotate, "rotation of the label or of an item"},
        {JsonMessageTags, "message tags as a JSON document"},
        {ScalesNumber, "number of the scale, printed on labels"},
        {PictureNumber, "number of a picture on the scale"},
        {PictureWidth, "picture width", "bytes of 8 dots"},
        {PictureHeight, "picture height", dots},
        {LineData, "picture lines, PictureWidth bytes each"},
        {DeleteFileAfterPrint, "whether the file goes after printing", nullptr, &values::delete_after_print},
        {LabelItemType, "the field a label item shows", nullptr, &values::label_item_types},
        {XCoordinate, "left edge of an item", dots},
        {YCoordinate, "top edge of an item", dots},
        {X2Coordinate, "end of a line, across", dots},
        {Y2Coordinate, "end of a line, down", dots},
        {Font, "font number of a text item (one the scale lists, see GET_AVAILABLE_FONTS)"},
        {Align, "alignment number of a text item (the scale's numbering)"},
        {Width, "width of an item", dots},
        {Height, "height of an item", dots},
        {Number, "number of the barcode item; the next free one when absent"},
        {BCTestLine, "verification line of a barcode", nullptr, &values::barcode_test_line},
        {LabelWidth, "label width", mm},
        {LabelLength, "label length", mm},
        {JsonLabelData, "the label layout as a JSON document"},
        {AvailableFontsProp, "the scale's font set (one byte)"},
        {Gtin, "GTIN of the product"},
        {WrappingType, "wrapping type number"},
        {StaticBarcodeType, "type of a fixed barcode"},
        {StaticBarcodeValue, "value of a fixed barcode"},
        {LearningModeEnabled, "whether the camera learns this product", nullptr, &values::yes_no},
        {ShelfLifeType, "kind of shelf life"},
        // The state record's fields, each as the scale reports it; the library reads none of them itself.
        {VersionLP, "version in the state record: three numbers joined by dots"},
        {Embodiment, "model variant of the scale (state record)"},
        {DateLP, "date bytes of the state record (three), as the scale reports them"},
        {WeightLimit, "weight limit of the scale (state record)"},
        {Discreteness, "weighing division of the scale, one byte: bits 0 to 3 are Discreteness1g to Discreteness10g"},
        {Discreteness1g, "bit 0 of Discreteness: the division is 1 g (0 or 1)"},
        {Discreteness2g, "bit 1 of Discreteness: the division is 2 g (0 or 1)"},
        {Discreteness5g, "bit 2 of Discreteness: the division is 5 g (0 or 1)"},
        {Discreteness10g, "bit 3 of Discreteness: the division is 10 g (0 or 1)"},
        {LabelNumber, "label number of the scale (state record)"},
        {Mode, "operating mode of the scale (state record)"},
        {AdvancedMode, "extended operating mode of the scale (state record)"},
        {KeyboardMode, "keyboard mode of the scale (state record)"},
        {TimeFormat, "time format of the scale"},
        {PointPosition, "position of the decimal point on the scale's display (state record)"},
        {PackagingON, "whether packaging mode is on (state record)"},
        {SoundON, "whether the scale's sound is on (state record)"},
        {PrintMode, "print mode of the scale (state record)"},
        {AutoPrintWeight, "automatic printing weight of the scale (state record)"},
        {PrinterMode, "printer status, one byte: bits 0 to 4 are PaperPresence to PrintCopyAbility"},
        {PaperPresence, "bit 0 of PrinterMode: paper present (0 or 1)"},
        {PrintedLabelPresence, "bit 1 of PrinterMode: a printed label is present (0 or 1)"},
        {LabelPositioning, "bit 2 of PrinterMode: label positioning (0 or 1)"},
        {PrintHead, "bit 3 of PrinterMode: print head (0 or 1)"},
        {PrintCopyAbility, "bit 4 of PrinterMode: a copy can be printed (0 or 1)"},
        {WeightDeviceMode, "weighing unit status, one byte: bits 0 to 7 are WeightFixationSign to ReceivingMeasurementError"},
        {WeightFixationSign, "bit 0 of WeightDeviceMode: weight fixation (0 or 1)"},
        {AutoZeroingSign, "bit 1 of WeightDeviceMode: automatic zeroing (0 or 1)"},
        {AutoZeroInitialInstallationSign, "bit 2 of WeightDeviceMode: initial zero setting (0 or 1)"},
        {TareSign, "bit 3 of WeightDeviceMode: a tare is taken (0 or 1)"},
        {CalmingWeightSign, "bit 4 of WeightDeviceMode: the weight has settled (0 or 1)"},
        {AutoZeroError, "bit 5 of WeightDeviceMode: automatic zeroing failed (0 or 1)"},
        {OverloadByWeight, "bit 6 of WeightDeviceMode: overload (0 or 1)"},
        {ReceivingMeasurementError, "bit 7 of WeightDeviceMode: measurement error (0 or 1)"},
        {CurPLU, "PLU number currently chosen on the scale (state record)"},
        {CurrEquivOn, "whether the second-currency equivalent is shown (state record)"},
        {CurrencyCourse, "exchange rate of the second currency (state record; 2,147,483,648 and up read as negative)"},
        {CurrEquiv, "cost in the second currency (state record; 2,147,483,648 and up read as negative)"},
        {sSum, "sum field of the state record, seven bytes as the scale reports them"},
        {EthernetStatus, "network status of the scale (state record)"},
        {DisplayType, "display type of the scale (state record)"},
        {BCHeight, "height of the barcode on the label (legacy layout)"},
        {RectUpPos, "top edge of the frame printed on the label (legacy layout)", dots},
        {RectLeftPos, "left edge of the frame printed on the label (legacy layout)", dots},
        {RectBottomPos, "bottom edge of the frame printed on the label (legacy layout)", dots},
        {RectRightPos, "right edge of the frame printed on the label (legacy layout)", dots},
        {DataMatrixWidth, "width of the DataMatrix code on the label (legacy layout)"},
        {DataMatrixHeight, "height of the DataMatrix code on the label (legacy layout)"},
        {PredictionSessionId, "number of a recognition session (reserved)"},
        {ArchiveStatisticsArg1, "first byte of the request that prepares the recognition statistic archive (its low byte is sent)"},
        {ArchiveStatisticsArg2, "second byte of the request that prepares the recognition statistic archive (its low byte is sent)"},
        {PluBlockForm, "text form of the collected PLU records: 0 Windows-1251, 1 UTF-8"},
        {MessageBlockForm, "text form of the collected message lines: 0 Windows-1251, 1 UTF-8"},
        {PLUCount, "number of PLU records on the scale"},
        {MessagesCount, "number of messages on the scale"},
        {StringsCountInMessage, "number of lines of the message"},
        {ReservedSlot, "reserved byte of a block"},
        {PluBlock, "the PLU records collected so far"},
        {MessageBlock, "the message lines collected so far"},
    };
    // Returns a reference to the static, so every caller shares the one vector and none copies it.
    return list;
}


// The elements of the legacy label layout have one parameter per element and property, named by rule:
// <element>XPos / <element>YPos, Font<element>, Align<element>.
struct generated_doc {
    // Owns the characters of a generated description. doc.doc points into this string, so the
    // string must not change after layout_doc sets that pointer.
    std::string text;
    // The entry that find_param_doc hands out. It lives as long as the generated_doc that holds
    // it.
    param_doc doc;
};

// True only when s is strictly longer than tail. A bare XPos or YPos, with no element name in
// front, therefore does not match and never yields an empty element name.
bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
// Strict in the same way as ends_with: the head alone does not match, so Font and Align by
// themselves are never taken as element properties.
bool starts_with(const std::string& s, const std::string& head) { return s.size() > head.size() && s.compare(0, head.size(), head) == 0; }

// Builds a description from the parameter's name alone, following the legacy layout naming rules.
// It returns nullptr for any other name, and that parameter then stays undocumented. The checks
// run in order, so a name ending in XPos or YPos counts as a position even if it also starts with
// Font or Align.
std::unique_ptr<generated_doc> layout_doc(const param_row& r) {
    const std::string name = r.name;
    auto made = std::make_unique<generated_doc>();
    // Example: a name PriceXPos sets x to true and gives the text "across position of the label
    // element Price", with the unit dots. PriceYPos gives the same text beginning with "down".
    if (ends_with(name, "XPos") || ends_with(name, "YPos")) {
        const bool x = ends_with(name, "XPos");
        // Dropping the last four characters removes the XPos or YPos suffix, since both are four
        // characters long.
        made->text = std::string(x ? "across" : "down") + " position of the label element " + name.substr(0, name.size() - 4);
        // The description pointer is left null here and filled in once text is final.
        made->doc = {r.number, nullptr, dots};
    } else if (starts_with(name, "Font") && name != "Font") {
        // Takes what follows the four-letter Font prefix: FontPrice documents the element Price,
        // with no unit.
        made->text = "font number of the label element " + name.substr(4);
        made->doc = {r.number, nullptr};
    } else if (starts_with(name, "Align") && name != "Align") {
        // Align is five letters long, so AlignPrice yields Price.
        made->text = "alignment of the label element " + name.substr(5);
        made->doc = {r.number, nullptr};
    } else {
        return nullptr;
    }
    // Points the entry at the string in the same heap object. The vector in find_param_doc stores
    // the unique_ptr, and moving a unique_ptr does not move the string, so the pointer stays
    // valid.
    made->doc.doc = made->text.c_str();
    return made;
}

}  // namespace

// Finds the documentation of parameter p, or returns nullptr when neither docs() nor the layout
// naming rules cover it. The index is built once, on the first call, by a thread-safe static
// initialiser. Every pointer it returns stays valid for the rest of the process.
const param_doc* find_param_doc(ParamType p) {
    // Keeps the generated entries alive. It is declared before index, so it is constructed first
    // and, because statics are destroyed in reverse order, it outlives the index that points into
    // it.
    static std::vector<std::unique_ptr<generated_doc>> generated;
    static const std::unordered_map<ParamType, const param_doc*> index = [] {
        std::unordered_map<ParamType, const param_doc*> m;
        // Written entries go in first, so they win over any generated entry. emplace keeps the
        // first of two entries with the same number.
        for (const param_doc& d : docs()) m.emplace(d.p, &d);
        for (const param_row& r : param_rows()) {
            // A parameter with a written entry, such as Font or Align, is never given a generated
            // one.
            if (m.count(r.number)) continue;
            if (auto made = layout_doc(r)) {
                // The pointer is taken before the move below. Moving the unique_ptr leaves the
                // pointed-to generated_doc where it is.
                m.emplace(r.number, &made->doc);
                generated.push_back(std::move(made));
            }
        }
        return m;
    }();
    auto it = index.find(p);
    return it == index.end() ? nullptr : it->second;
}
