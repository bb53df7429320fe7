// The JSON items collection: the five collecting commands, the product conversions and the writer.

#include "products/items_json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <boost/property_tree/ptree.hpp>

#include "core/command_context.h"
#include "core/param_ids.h"
#include "core/param_names.h"
#include "errors/error_codes.h"
#include "labels/barcode_masks.h"
#include "log/logger.h"
#include "protocol/json_text.h"
#include "utils/device_utils.h"
#include "utils/local_time.h"

namespace products {

namespace {

namespace pt = boost::property_tree;

// ---- reading optional inputs: any failure of the getter is an empty text ----

std::string decimal_text(command_context& c, ParamType p) {
    int v = 0;
    return c.get_int(p, v) == err::ok ? std::to_string(v) : std::string();
}

const char* name_of(ParamType p) {
    for (const auto& row : param_rows())
        if (row.number == p && row.logged) return row.name;
    return "?";
}

// A text that goes into the document as it is: bytes that are not UTF-8, or a zero byte, would give
// the scale a document that is no JSON. An optional text that cannot be read is empty.
int text_of(command_context& c, ParamType p, std::string& out, bool required = false) {
    byte_buffer b;
    out.clear();
    if (int r = c.get_bytes(p, b)) return required ? r : err::ok;
    if (!device_utils::is_utf8_text(b)) {
        Logger::e(std::string(c.name()) + ": " + name_of(p) + " is not UTF-8 text or holds a zero byte, refused");
        return err::bad_value;
    }
    out = device_utils::parse_string_from_byte_array(b);
    return err::ok;
}

std::string date_text(command_context& c, ParamType p) {
    byte_buffer b;
    return c.get_bytes(p, b) == err::ok ? device_utils::parse_date_string_from_byte_array(b) : std::string();
}

// Today as dd-mm-yyyy, local time.
std::string today() { return device_utils::local_time_text("%d-%m-%Y"); }

// `value` / `divisor` with six decimals, as "%f" writes it in the "C" locale. Integer arithmetic keeps
// it free of the process locale (no decimal comma, no grouping); the divisors used divide 10^6, so the
// decimals are exact, as they are through a double.
std::string fixed_six(int value, int divisor) {
    const std::int64_t v = value;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(v < 0 ? -v : v);
    const std::uint64_t d = static_cast<std::uint64_t>(divisor);
    const std::uint64_t whole = magnitude / d;
    const std::uint64_t decimals = ((magnitude % d) * 1000000u + d / 2) / d;
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu.%06llu", v < 0 ? "-" : "", static_cast<unsigned long long>(whole),
                  static_cast<unsigned long long>(decimals));
    return text;
}

// ---- the document ----

void member(pt::ptree& object, const char* key, const std::string& value) { object.push_back({key, pt::ptree(value)}); }
void member(pt::ptree& object, const char* key, int value) { member(object, key, std::to_string(value)); }
void member(pt::ptree& object, const char* key, bool value) { member(object, key, std::string(value ? "true" : "false")); }

// Product members written only when not empty, in document order.
struct optional_member {
    const char* key;
    std::string Product::*field;
};
const optional_member product_optional_members[] = {
    {"pluNumber", &Product::pluNumber},
    {"buttonNumber", &Product::buttonNumber},
    {"labelTemplate", &Product::labelTemplate},
    {"barcodeStructure", &Product::barcodeStructure},
    {"pieceWeight", &Product::pieceWeight},
    {"manufactureDate", &Product::manufactureDate},
    {"information", &Product::information},
    {"type", &Product::type},
    {"barcodePrefixType", &Product::barcodePrefixType},
    {"rostestCode", &Product::rostestCode},
    {"sellByDate", &Product::sellByDate},
    {"category", &Product::category},
    {"message", &Product::message},
    {"imageNumbers", &Product::imageNumbers},
    {"minWeight", &Product::minWeight},
    {"maxWeight", &Product::maxWeight},
    {"staticBarcodeType", &Product::staticBarcodeType},
    {"staticBarcodeValue", &Product::staticBarcodeValue},
    {"discountPrice", &Product::discountPrice},
    {"labelDiscountTemplate", &Product::labelDiscountTemplate},
    {"wrappingType", &Product::wrappingType},
    {"gtin", &Product::gtin},
    {"learningModeEnabled", &Product::learningModeEnabled},
    {"shelfLifeType", &Product::shelfLifeType},
};

pt::ptree object_of(const Message& m) {
    pt::ptree o;
    member(o, "id", m.id);
    member(o, "value", m.value);
    member(o, "deleted", m.deleted);
    return o;
}

pt::ptree object_of(const Category& c) {
    pt::ptree o;
    member(o, "idCategory", c.idCategory);
    member(o, "name", c.name);
    if (!c.number.empty()) member(o, "number", c.number);
    return o;
}

pt::ptree object_of(const ProductRate& r) {
    pt::ptree o;
    member(o, "productCode", r.productCode);
    member(o, "rate", r.rate);
    member(o, "startDate", r.startDate);
    member(o, "updateDate", r.updateDate);
    return o;
}

pt::ptree object_of(const LotOfProduct& l) {
    pt::ptree o;
    member(o, "id", l.id);
    member(o, "productCode", l.productCode);
    member(o, "manufactureDate", l.manufactureDate);
    if (!l.shelfLifeDateTime.empty()) member(o, "shelfLifeDateTime", l.shelfLifeDateTime);
    return o;
}

pt::ptree object_of(const Product& p) {
    pt::ptree o;
    member(o, "id", p.id);
    member(o, "code", p.code);
    member(o, "name", p.name);
    member(o, "price", p.price);
    member(o, "shelfLife", p.shelfLife);
    member(o, "tare", p.tare);
    member(o, "productType", p.productType);
    member(o, "deleted", p.deleted);
    for (const auto& m : product_optional_members)
        if (!(p.*m.field).empty()) member(o, m.key, p.*m.field);
    return o;
}

// One element as the document's writer puts it. Inside a root that holds it in an array, the element
// stands at the depth it has in the whole document, so its text is byte for byte the text it has
// there; the document is then joined from its elements without ever holding a tree of all records,
// which would take some 25 times the document's size.
std::string element_text(pt::ptree element) {
    static constexpr std::string_view head = "{\n    \"\": [\n", tail = "\n    ]\n}\n";
    pt::ptree list;
    list.push_back({"", std::move(element)});
    pt::ptree root;
    root.push_back({"", std::move(list)});
    const std::string text = json_text(root);
    if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
        throw std::logic_error("items document: unexpected element text");
    return text.substr(head.size(), text.size() - head.size() - tail.size());
}

// The document's text in blocks of about a megabyte, in order: few allocations, each freed as soon as
// it is copied into the content.
class document_blocks {
public:
    explicit document_blocks(const jsonProductData& data) {
        arrays_left_ = !data.messages.empty() + !data.categories.empty() + !data.productRates.empty() +
                       !data.lotsOfProduct.empty() + !data.products.empty();
        add("{\n");
        array("messages", data.messages);
        array("categories", data.categories);
        array("productRates", data.productRates);
        array("lotsOfProduct", data.lotsOfProduct);
        array("products", data.products);
        add("}\n");
    }
    std::vector<std::string>& blocks() { return blocks_; }
    std::size_t size() const {
        std::size_t n = 0;
        for (const auto& b : blocks_) n += b.size();
        return n;
    }

private:
    static constexpr std::size_t block_size = 1 << 20;

    void add(const std::string& text) {
        if (blocks_.empty() || blocks_.back().size() + text.size() > blocks_.back().capacity()) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(block_size, text.size()));
        }
        blocks_.back() += text;
    }

    // Only lists with records are written; the keys need no escapes.
    template <class Record>
    void array(const char* key, const std::vector<Record>& records) {
        if (records.empty()) return;
        add(std::string("    \"") + key + "\": [\n");
        for (std::size_t i = 0; i < records.size(); ++i) {
            add(element_text(object_of(records[i])));
            add(i + 1 < records.size() ? ",\n" : "\n");
        }
        add(--arrays_left_ ? "    ],\n" : "    ]\n");
    }

    int arrays_left_ = 0;
    std::vector<std::string> blocks_;
};

}  // namespace

std::string decimal_conversion(const std::string& value, const char* name, const std::string& fallback, int divisor) {
    if (value.empty()) return fallback;
    try {
        std::string text = fixed_six(std::stoi(value), divisor);
        std::replace(text.begin(), text.end(), ',', '.');
        return text;
    } catch (const std::exception& e) {
        Logger::e(std::string(name) + "' error: " + e.what());
        return fallback;
    }
}

Product make_product(Product p) {
    p.price = decimal_conversion(p.price, "price", "0.0", 100);
    p.discountPrice = decimal_conversion(p.discountPrice, "discountPrice", "", 100);
    if (p.shelfLife.empty()) p.shelfLife = "0";
    p.tare = decimal_conversion(p.tare, "tare", "0.0", 1000);
    p.pieceWeight = decimal_conversion(p.pieceWeight, "pieceWeight", "", 1000);
    p.productType = p.productType == "1" ? "PIECE" : "WEIGHT";
    p.minWeight = decimal_conversion(p.minWeight, "minWeight", "", 1000);
    p.maxWeight = decimal_conversion(p.maxWeight, "maxWeight", "", 1000);
    p.learningModeEnabled = p.learningModeEnabled == "0" ? "false" : p.learningModeEnabled == "1" ? "true" : "";
    return p;
}

std::string items_document(const jsonProductData& data) {
    document_blocks doc(data);
    std::string text;
    text.reserve(doc.size());
    for (const auto& b : doc.blocks()) text += b;
    return text;
}

void clear_json_product_data(jsonProductData& data) {
    Logger::i("clear_json_product_data");
    data.categories.clear();
    data.messages.clear();
    data.products.clear();
    data.lotsOfProduct.clear();
    data.productRates.clear();
}

int fill_byte_array_for_json(command_context& c) {
    Logger::i("'fill_byte_array_for_json' start");
    jsonProductData& data = c.area_state<jsonProductData>();
    // At most two documents' worth at any time: the blocks and the content, then the content and the
    // parameter's copy of it.
    byte_buffer content;
    {
        document_blocks doc(data);
        content.reserve(doc.size());
        for (auto& b : doc.blocks()) {
            const auto* bytes = reinterpret_cast<const std::byte*>(b.data());
            content.insert(content.end(), bytes, bytes + b.size());
            std::string().swap(b);
        }
    }
#ifdef __GLIBC__
    // Freed blocks can stay resident inside the heap; hand them back before the parameter takes its copy.
    malloc_trim(0);
#endif
    // Bounded like a log record: 100,000 products would put over 100 MB on standard output.
    Logger::console("json data: \n" + Logger::clipped(reinterpret_cast<const char*>(content.data()), content.size()) + "\n");
    c.set_input_bytes(param::FileContent, content);
    clear_json_product_data(data);
    return err::ok;
}

int add_message_to_json(command_context& c) {
    c.log_start();
    Message m;
    if (int r = c.get_int(param::MessageNumber, m.id)) return r;
    if (int r = text_of(c, param::MessageString, m.value, true)) return r;
    c.area_state<jsonProductData>().messages.push_back(std::move(m));
    return err::ok;
}

int add_category_to_json(command_context& c) {
    c.log_start();
    Category k;
    if (int r = c.get_int(param::GroupCode, k.idCategory)) return r;
    if (int r = text_of(c, param::CategoryName, k.name, true)) return r;
    k.number = decimal_text(c, param::CategoryNumber);
    c.area_state<jsonProductData>().categories.push_back(std::move(k));
    return err::ok;
}

int add_product_to_json(command_context& c) {
    c.log_start();
    auto& products = c.area_state<jsonProductData>().products;
    Product p;
    p.id = static_cast<int>(products.size() + 1);
    if (int r = c.get_int(param::ItemCode, p.code)) return r;
    p.pluNumber = decimal_text(c, param::PLUNumber);
    p.buttonNumber = decimal_text(c, param::ButtonNumber);
    std::string second, structure;
    if (int r = text_of(c, param::NameFirst, p.name)) return r;
    if (int r = text_of(c, param::NameSecond, second)) return r;
    if (!second.empty()) p.name += "\n" + second;
    if (int r = text_of(c, param::ROSTEST, p.rostestCode)) return r;
    p.price = decimal_text(c, param::Price);
    p.discountPrice = decimal_text(c, param::DiscountPrice);
    p.tare = decimal_text(c, param::Tare);
    p.type = decimal_text(c, param::GoodsType);
    p.productType = p.type;
    p.pieceWeight = decimal_text(c, param::PieceWeight);
    p.category = decimal_text(c, param::GroupCode);
    p.message = decimal_text(c, param::MessageNumber);
    p.shelfLife = decimal_text(c, param::ShelfLife);
    p.sellByDate = date_text(c, param::ShelfLifeDate);
    p.manufactureDate = date_text(c, param::ManufacturedDate);
    p.labelTemplate = decimal_text(c, param::LabelFormat);
    p.labelDiscountTemplate = decimal_text(c, param::LabelFormatForDiscount);
    int format = 0;
    if (c.get_int(param::BCFormat, format) == err::ok) {
        if (const char* mask = labels::barcode_mask(format)) p.barcodeStructure = mask;
    }
    if (int r = text_of(c, param::JsonBarcodeStructures, structure)) return r;
    if (!structure.empty()) p.barcodeStructure = structure;
    // Taken as bytes: the int form that the prefix-type command takes is not read here.
    if (int r = text_of(c, param::PrefixBCType, p.barcodePrefixType)) return r;
    p.staticBarcodeType = decimal_text(c, param::StaticBarcodeType);
    if (int r = text_of(c, param::StaticBarcodeValue, p.staticBarcodeValue)) return r;
    p.minWeight = decimal_text(c, param::MinWeight);
    p.maxWeight = decimal_text(c, param::MaxWeight);
    p.wrappingType = decimal_text(c, param::WrappingType);
    if (int r = text_of(c, param::Gtin, p.gtin)) return r;
    p.learningModeEnabled = decimal_text(c, param::LearningModeEnabled);
    if (int r = text_of(c, param::ShelfLifeType, p.shelfLifeType)) return r;
    products.push_back(make_product(std::move(p)));
    return err::ok;
}

int add_lot_of_product_to_json(command_context& c) {
    c.log_start();
    auto& lots = c.area_state<jsonProductData>().lotsOfProduct;
    LotOfProduct l;
    l.id = static_cast<int>(lots.size() + 1);
    if (int r = c.get_int(param::ItemCode, l.productCode)) return r;
    l.manufactureDate = date_text(c, param::ManufacturedDate);
    l.shelfLifeDateTime = date_text(c, param::ShelfLifeDate);
    const std::string time = date_text(c, param::ShelfLifeTime);
    if (!l.shelfLifeDateTime.empty() && !time.empty()) l.shelfLifeDateTime += " " + time;
    lots.push_back(std::move(l));
    return err::ok;
}

int add_product_rate_to_json(command_context& c) {
    c.log_start();
    const std::string now = today();
    Logger::i("current_time " + now);
    ProductRate r;
    if (int code = c.get_int(param::ItemCode, r.productCode)) return code;
    std::wstring rate;
    if (int code = c.get_string(param::Rate, rate)) return code;
    r.rate = device_utils::str(rate);
    // An absent, wrong-kind or empty date is today; any other length than three is no date.
    const auto date_or_today = [&](ParamType p) {
        byte_buffer b;
        c.get_bytes(p, b);
        return b.empty() ? now : device_utils::parse_date_string_from_byte_array(b);
    };
    r.startDate = date_or_today(param::RateStartDate);
    r.updateDate = date_or_today(param::UpdateDate);
    c.area_state<jsonProductData>().productRates.push_back(std::move(r));
    return err::ok;
}

}  // namespace products
