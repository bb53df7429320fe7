// The JSON label document: items collected in the driver over several calls, written and sent in one
// request, and a label format's document fetched back unparsed.

#include "labels/label_document.h"

#include <initializer_list>
#include <utility>

#include "core/command_context.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "labels/labels.h"
#include "log/logger.h"
#include "protocol/json_text.h"
#include "utils/device_utils.h"

namespace labels {

namespace pt = boost::property_tree;

void jsonLabelData::clear_items() {
    textItems.clear();
    imageItems.clear();
    barcodeItems.clear();
    graphicItems.clear();
}

namespace {

// Every value of the document is a string; numbers as their decimal text.
void put_number(pt::ptree& t, const char* key, int v) { t.put(key, std::to_string(v)); }

void put_numbers(pt::ptree& t, std::initializer_list<std::pair<const char*, int>> members) {
    for (const auto& [key, v] : members) put_number(t, key, v);
}

pt::ptree object_of(const TextItem& i) {
    pt::ptree t;
    t.put("type", i.type);
    put_numbers(t, {{"x", i.x}, {"y", i.y}, {"font", i.font}, {"align", i.align}, {"orientation", i.orientation}});
    if (!i.width.empty()) t.put("width", i.width);
    return t;
}

pt::ptree object_of(const ImageItem& i) {
    pt::ptree t;
    put_numbers(t, {{"imageNumber", i.imageNumber}, {"x", i.x}, {"y", i.y}, {"orientation", i.orientation}});
    return t;
}

pt::ptree object_of(const GraphicItem& i) {
    pt::ptree t;
    put_numbers(t, {{"x", i.x}, {"y", i.y}, {"xEnd", i.xEnd}, {"yEnd", i.yEnd}});
    return t;
}

pt::ptree object_of(const BarcodeItem& i) {
    pt::ptree t;
    t.put("type", i.type);
    put_numbers(t, {{"x", i.x}, {"y", i.y}, {"width", i.width}, {"height", i.height}});
    t.put("lineVerification", i.lineVerification ? "true" : "false");
    put_numbers(t, {{"orientation", i.orientation}, {"number", i.number}});
    return t;
}

template <class Item>
void put_list(pt::ptree& root, const char* key, const std::vector<Item>& items) {
    if (items.empty()) return;
    pt::ptree list;
    for (const Item& i : items) list.push_back({"", object_of(i)});
    root.push_back({key, list});
}

jsonLabelData& collection(command_context& c) { return c.area_state<jsonLabelData>(); }

// Required ints in reading order; the first that fails ends the reading with its code.
int read_required(command_context& c, std::initializer_list<std::pair<ParamType, int*>> fields) {
    for (const auto& [p, out] : fields)
        if (int r = c.get_int(p, *out)) return r;
    return err::ok;
}

// An optional int: absent or of another kind, the default stays. True when a value was read.
bool read_optional(command_context& c, ParamType p, int& out) {
    if (!c.has(p)) return false;
    int v = 0;
    if (c.get_int(p, v) != err::ok) return false;
    out = v;
    return true;
}

int read_type(command_context& c, std::string& out) {
    std::wstring type;
    if (int r = c.get_string(param::LabelItemType, type)) return r;
    out = device_utils::str(type);
    return err::ok;
}

// One int into a field of the collection, written only when the read succeeds.
int read_into(command_context& c, ParamType p, int& field) {
    int v = 0;
    if (int r = c.get_int(p, v)) return r;
    field = v;
    return err::ok;
}

}  // namespace

pt::ptree label_document_tree(const jsonLabelData& d) {
    pt::ptree root;
    put_numbers(root, {{"labelFormatType", d.labelFormatType}, {"width", d.width}, {"height", d.height}});
    // Images and lines go before barcodes: the order the scales read, not the order of the lists.
    put_list(root, "textItems", d.textItems);
    put_list(root, "imageItems", d.imageItems);
    put_list(root, "graphicItems", d.graphicItems);
    put_list(root, "barcodeItems", d.barcodeItems);
    return root;
}

int add_json_label_text_item(command_context& c) {
    c.log_start();
    TextItem item;
    if (int r = read_type(c, item.type)) return r;
    if (int r = read_required(c, {{param::XCoordinate, &item.x},
                                  {param::YCoordinate, &item.y},
                                  {param::Font, &item.font},
                                  {param::Align, &item.align}}))
        return r;
    read_optional(c, param::Rotate, item.orientation);
    int width = 0;
    if (read_optional(c, param::Width, width)) item.width = std::to_string(width);
    collection(c).textItems.push_back(std::move(item));
    return err::ok;
}

int add_json_label_barcode_item(command_context& c) {
    c.log_start();
    jsonLabelData& d = collection(c);
    BarcodeItem item;
    item.number = static_cast<int>(d.barcodeItems.size()) + 1;
    if (int r = read_type(c, item.type)) return r;
    if (int r = read_required(c, {{param::XCoordinate, &item.x},
                                  {param::YCoordinate, &item.y},
                                  {param::Width, &item.width},
                                  {param::Height, &item.height}}))
        return r;
    read_optional(c, param::Rotate, item.orientation);
    read_optional(c, param::Number, item.number);
    int test_line = -1;
    read_optional(c, param::BCTestLine, test_line);
    item.lineVerification = test_line == 1;
    d.barcodeItems.push_back(std::move(item));
    return err::ok;
}

int add_json_label_image_item(command_context& c) {
    c.log_start();
    ImageItem item;
    if (int r = read_required(c, {{param::PictureNumber, &item.imageNumber},
                                  {param::XCoordinate, &item.x},
                                  {param::YCoordinate, &item.y}}))
        return r;
    read_optional(c, param::Rotate, item.orientation);
    collection(c).imageItems.push_back(item);
    return err::ok;
}

int add_json_label_graphic_item(command_context& c) {
    c.log_start();
    GraphicItem item;
    if (int r = read_required(c, {{param::XCoordinate, &item.x},
                                  {param::YCoordinate, &item.y},
                                  {param::X2Coordinate, &item.xEnd},
                                  {param::Y2Coordinate, &item.yEnd}}))
        return r;
    collection(c).graphicItems.push_back(item);
    return err::ok;
}

int send_json_label_data(command_context& c) {
    Logger::i("'set_json_label_data' start");
    jsonLabelData& d = collection(c);
    int read = read_into(c, param::LabelFormat, d.labelFormatType);
    if (read == err::ok) read = read_into(c, param::LabelWidth, d.width);
    if (read == err::ok) read = read_into(c, param::LabelLength, d.height);
    // A size kept from an earlier send counts too: a label of no width or height is never sent.
    if (d.width < 1 || d.height < 1) {
        Logger::e("label size " + std::to_string(d.width) + "x" + std::to_string(d.height) + " is not a label size");
        return err::bad_value;
    }
    if (read != err::ok) return read;

    const std::string text = json_text(label_document_tree(d));
    // The items are spent once written, whatever follows: an oversized collection must not block every later send.
    d.clear_items();
    payload_builder p(c);
    if (int r = p.put_counted(device_utils::parse_byte_array_from_string(text), count_width::u16, "label document"))
        return r;
    Logger::console("json data: \n" + Logger::clipped(text) + "\n");
    return c.exchange_or_log(p.bytes(), "'send_json_label_data' error=");
}

int get_json_label_data(command_context& c) {
    c.log_start();
    payload_builder p(c);
    if (int r = put_described(c, p, param::LabelFormat)) return r;
    if (int r = c.exchange(p.bytes())) return r;
    reply_reader in = c.first_reply();
    in.add(param::JsonLabelData, in.counted(count_width::u16));
    // A document cut short is not handed to Java in part.
    return c.fail(in.finish(c), "'get_json_label_data' short reply, error=");
}

}  // namespace labels
