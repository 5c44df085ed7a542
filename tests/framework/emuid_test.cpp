/* Tests of the emulator-identification area at $DFA0-$DFFF. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>

#include "framework/emuid.h"

namespace {

/* Ends the process with 0 when the toggling byte reads 0xAA, 0x55, ... */
[[noreturn]] void emuid_check_fresh_toggle()
{
    const BYTE want[] = {0xAA, 0x55, 0xAA, 0x55, 0xAA};
    for (BYTE w : want) {
        if (emuid_read(0xDFFF - 0xDFA0) != w)
            _exit(1);
    }
    _exit(0);
}

TEST(EmuidTest, LastByteTogglesOnEveryRead)
{
    /* The first read after the program starts gives 0xAA; other tests read
       the byte too, so the sequence is checked in a fresh process. */
    EXPECT_EXIT(emuid_check_fresh_toggle(), ::testing::ExitedWithCode(0), "");
}

TEST(EmuidTest, BlockLayout)
{
    /* An upper-case text ending in zero bytes up to offset 91. */
    int i = 0;
    for (; i < 92 && emuid_read((WORD)i) != 0; i++) {
        BYTE c = emuid_read((WORD)i);
        EXPECT_TRUE(c >= 0x20 && c < 0x7F && !islower(c)) << i;
    }
    EXPECT_GT(i, 0);
    for (; i < 92; i++) {
        EXPECT_EQ(emuid_read((WORD)i), 0) << i;
    }
    EXPECT_EQ(emuid_read(92), 0x01);
    EXPECT_EQ(emuid_read(93), 0x01);
    EXPECT_TRUE(isupper(emuid_read(94)));
    /* The address is taken modulo the block size. */
    EXPECT_EQ(emuid_read(96 + 92), 0x01);
    EXPECT_EQ(emuid_read(0), emuid_read(96));
}

} // namespace
