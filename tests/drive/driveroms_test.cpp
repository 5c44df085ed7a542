/* driveroms_test.cpp - the project's synthetic drive DOS ROMs at work: a
 * program loaded over the serial bus by the free ROMs' Kernal from the
 * synthetic 1541 DOS under every idle method, also a long one that crosses
 * tracks and speed zones. */
#include <gtest/gtest.h>

#include "drive/serialload_fixture.h"

namespace
{

/* ------------------------------------------------------------------------
 * End to end over the serial bus */

class SerialLoadDeathTest : public SerialLoadTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(SerialLoadDeathTest, LoadStarLoadsTheFirstProgramByteForByteAndRunsIt)
{
    if (IsSkipped())
        return;
    make_disk(HELLO_PRG, HELLO_OUTPUT);
    serialload.idle_method = GetParam();
    load_ok();
}

INSTANTIATE_TEST_SUITE_P(IdleMethods, SerialLoadDeathTest, ::testing::Values(0, 1, 2));

TEST_F(SerialLoadTest, AFortyBlockFileCrossesTracksAndZones)
{
    if (IsSkipped())
        return;
    bytes_t program = serialload_basic_program("FORTY BLOCKS", 40);
    ASSERT_GT(program.size(), 39u * 254);
    ASSERT_LE(program.size(), 40u * 254);
    make_disk(program, "FORTY BLOCKS", {"-r", "24"});
    serialload.idle_method = 2;
    load_ok();
}

} // namespace
