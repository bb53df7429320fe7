#pragma once
// What a document printed to standard output must look like once it is larger than a log record.

#include <gtest/gtest.h>

#include <string>

namespace fixture {

// The header line, then the document's first kilobyte (cut on a character boundary) and its size.
inline void expect_bounded_print(const std::string& out, const std::string& document) {
    const std::string head = "json data: \n";
    const std::size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos) << out.substr(0, 200);
    const std::string tail = "\xE2\x80\xA6 (" + std::to_string(document.size()) + " bytes)\n";
    const std::size_t end = out.find(tail, at);
    ASSERT_NE(end, std::string::npos) << out.substr(at, 1200);
    const std::string shown = out.substr(at + head.size(), end - at - head.size());
    EXPECT_LE(shown.size(), 1024u);
    EXPECT_GE(shown.size(), 1021u);
    EXPECT_EQ(document.compare(0, shown.size(), shown), 0);
}

}  // namespace fixture
