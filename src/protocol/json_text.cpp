/*
 * Serializes a property tree to indented JSON text through Boost's write_json, with
 * pretty-printing turned on.
 */
#include "protocol/json_text.h"

#include <sstream>

#include <boost/property_tree/json_parser.hpp>

std::string json_text(const boost::property_tree::ptree& document) {
    std::ostringstream out;
    boost::property_tree::write_json(out, document, true);
    return out.str();
}
