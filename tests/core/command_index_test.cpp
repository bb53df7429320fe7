// The command index over the registered areas: registering again changes nothing, and a table that
// comes after the index was built stops the process instead of going missing without a sign.

#include <gtest/gtest.h>

#include "areas/areas.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "services/services_rows.h"

TEST(CommandIndexTest, RegisteringAgainChangesNothing) {
    ASSERT_NE(find_command(cmd::set_date_format), nullptr);
    const std::size_t rows = all_commands().size();
    register_areas();
    register_commands(settings_commands());
    EXPECT_EQ(all_commands().size(), rows);
    EXPECT_EQ(find_command(cmd::set_date_format)->number, cmd::set_date_format);
}

#if GTEST_HAS_DEATH_TEST
TEST(CommandIndexTest, ATableAfterTheFirstLookupStopsTheProcess) {
#ifdef GTEST_FLAG_SET
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#else  // older GoogleTest (Debian 11's, in the roots the shipped libraries are built in)
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
#endif
    ASSERT_NE(find_command(cmd::connect), nullptr);
    static const command_table late = {{cmd::beep, nullptr, op(0x01), password::yes, group::allowed}};
    EXPECT_DEATH(register_commands(late), "registered after the first lookup");
}
#endif
