/* Tests of the debug module: "DoCoreDump" and the trace parameters. */
#include <gtest/gtest.h>

#include "framework/debug.h"
#include "framework/resources.h"

namespace {

// Reaches the global debug record by two routes: a resource set by name must land in its field,
// and a direct call must store the line and frame timing.
TEST(DebugTest, CoreDumpSettingAndLineTiming)
{
    ASSERT_EQ(resources_init("C64"), 0);
    ASSERT_EQ(debug_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    // Differs from the expected 0, so an untouched v fails.
    int v = -1;
    ASSERT_EQ(resources_get_value("DoCoreDump", &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(resources_set_value("DoCoreDump", 1), 0);
    EXPECT_EQ(debug.do_core_dumps, 1);
    resources_shutdown();

    debug_set_machine_parameter(63, 312);
    EXPECT_EQ(debug.cycles_per_line, 63);
    EXPECT_EQ(debug.lines_per_frame, 312);
    debug_set_machine_parameter(65, 263);
    EXPECT_EQ(debug.cycles_per_line, 65);
    EXPECT_EQ(debug.lines_per_frame, 263);
}

} // namespace
