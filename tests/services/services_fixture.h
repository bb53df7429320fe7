#pragma once
// Emulated scales ready for a command in any of the three connection modes.

#include "support/driver_fixture.h"

namespace services_fixture {
using test = fixture::driver_test;
using fixture::contains;
using fixture::transport_name;
}  // namespace services_fixture
