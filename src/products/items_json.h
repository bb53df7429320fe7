#pragma once
// The JSON items collection: the records the collecting commands append, and the writer that turns
// them into the items document the scales receive as a file.

#include <string>
#include <vector>

class command_context;

namespace products {

struct Message {
    int id = 0;
    std::string value;
    bool deleted = false;
};

struct Category {
    int idCategory = 0;
    std::string name;
    std::string number;
};

struct ProductRate {
    int productCode = 0;
    std::string rate;
    std::string startDate;
    std::string updateDate;
};

struct LotOfProduct {
    int id = 0;
    int productCode = 0;
    std::string manufactureDate;
    std::string shelfLifeDateTime;
};

struct Product {
    int id = 0;
    int code = 0;
    std::string pluNumber;
    std::string name;
    std::string price;
    std::string discountPrice;
    std::string labelTemplate;
    std::string labelDiscountTemplate;
    std::string barcodeStructure;
    std::string shelfLife;
    std::string tare;
    std::string pieceWeight;
    std::string manufactureDate;
    std::string information;
    std::string type;
    std::string barcodePrefixType;
    std::string rostestCode;
    std::string sellByDate;
    std::string productType;
    std::string category;
    std::string message;
    std::string imageNumbers;
    std::string minWeight;
    std::string maxWeight;
    std::string wrappingType;
    std::string staticBarcodeType;
    std::string staticBarcodeValue;
    std::string gtin;
    std::string buttonNumber;
    std::string learningModeEnabled;
    std::string shelfLifeType;
    bool deleted = false;

};

// A product from its fields as collected (`productType` holding the decimal text of the goods type):
// the prices, weights and flags turned into the forms the document carries.
Product make_product(Product collected);

// The device's one collection (its area state); records keep the order they were added in.
struct jsonProductData {
    std::vector<Category> categories;
    std::vector<Message> messages;
    std::vector<Product> products;
    std::vector<LotOfProduct> lotsOfProduct;
    std::vector<ProductRate> productRates;
};

// `value` / `divisor` with six decimals and a decimal point whatever the process locale; an empty
// text gives `fallback`, a text that is no int logs "<name>' error: ..." and gives `fallback`.
std::string decimal_conversion(const std::string& value, const char* name, const std::string& fallback, int divisor);

// The document of a collection, byte for byte as the scales read it.
std::string items_document(const jsonProductData& data);

// Empties the collection.
void clear_json_product_data(jsonProductData& data);

// Writes the collection into the internal parameter -1, prints "json data: ...", empties the collection.
int fill_byte_array_for_json(command_context& c);

// The collecting commands.
int add_message_to_json(command_context& c);
int add_category_to_json(command_context& c);
int add_product_to_json(command_context& c);
int add_lot_of_product_to_json(command_context& c);
int add_product_rate_to_json(command_context& c);

}  // namespace products
