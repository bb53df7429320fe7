#pragma once
// The label document collected in the driver: the label's format number and size and four lists of
// items, written as the JSON document the scales read.

#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>

namespace labels {

struct TextItem {
    std::string type;  // UTF-8
    int x = 0, y = 0, font = 0, align = 0, orientation = 0;
    std::string width;  // decimal text; empty when none was given
};

struct BarcodeItem {
    std::string type;  // UTF-8
    int x = 0, y = 0, width = 0, height = 0;
    bool lineVerification = false;
    int orientation = 0, number = 0;
};

struct ImageItem {
    int imageNumber = 0, x = 0, y = 0, orientation = 0;
};

struct GraphicItem {
    int x = 0, y = 0, xEnd = 0, yEnd = 0;
};

// One per device; the three numbers keep the values of the last send that read them.
struct jsonLabelData {
    int labelFormatType = 0;
    int width = 58;
    int height = 30;
    std::vector<TextItem> textItems;
    std::vector<ImageItem> imageItems;
    std::vector<BarcodeItem> barcodeItems;
    std::vector<GraphicItem> graphicItems;

    void clear_items();
};

// The document tree: members in the order the scales expect, every value a string, empty lists left out.
boost::property_tree::ptree label_document_tree(const jsonLabelData& d);

}  // namespace labels
