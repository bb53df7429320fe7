#pragma once
// The one writer of the JSON documents the scales receive (the items file, the label document):
// the pretty form of Boost.Property_tree, whose escaping the scales read.

#include <string>

#include <boost/property_tree/ptree.hpp>

std::string json_text(const boost::property_tree::ptree& document);
