#pragma once
// The shop-data and label-layout tests share the record helpers and the fixture of the product tests:
// wire layouts written out by hand, and what the emulated scales received and keep.

#include <string>

#include "products/products_support.h"

namespace shop_layout_test {

using emu::bytes;
using products_test::ascii;
using products_test::cat;
using products_test::counted;
using products_test::padded;
using products_test::to_buffer;

using fixture::contains;

class fixture_base : public products_test::products_fixture {
protected:
    void erase_input(ParamType p) { dev_access::inputs(*dev).erase(p); }

    // Runs `command` (its inputs already set) while the scale spoils its next answer to `op`: expects
    // `code`, no output at all and the failure line, `failure` followed by the code.
    void expect_failure(CommandType command, const bytes& op, emu::fault f, int code, const std::string& failure) {
        scale().set_fault(op, f);
        mark_log();
        EXPECT_EQ(run(command), code);
        EXPECT_EQ(outputs(), 0u);
        EXPECT_TRUE(contains(log_since_mark(), failure + std::to_string(code)));
    }
};

}  // namespace shop_layout_test
