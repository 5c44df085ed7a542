/* Tests of the PETSCII, ASCII and screen-code conversions. */
#include <gtest/gtest.h>

#include <string>

#include "framework/lib.h"
#include "storage/charset.h"

namespace
{

// Pins down the conversions between PETSCII, ASCII and screen codes, first for single bytes and
// then for whole strings. String conversion overwrites its argument, so the inputs are writable
// arrays, while the screen-code version returns a separate buffer and its length, to be freed by
// the caller.
TEST(CharsetTest, SingleCharacters)
{
    // With show set, a control code becomes the letter 0x40 above it: 0x0D gives 0x4D, 'M'.
    // Without it, 0x0D turns into a newline and 0x05 into a dot.
    struct {
        BYTE in;
        int show;
        BYTE out;
    } to_ascii[] = {
        {0xC1, 0, 'A'},  {0x41, 0, 'a'},  {0x0D, 0, 0x0A}, {0x0D, 1, 'M'},
        {0x0A, 1, 'J'},  {0x40, 0, 0x40}, {0x60, 0, 0x60}, {0xA0, 0, ' '},
        {0xE0, 0, ' '},  {0x5F, 0, 0x7F}, {0x7F, 0, 0x5F}, {0xDF, 0, 0x5F},
        {0x05, 1, 'E'},  {0x05, 0, '.'},  {0x31, 0, '1'},  {0x90, 0, '.'},
    };
    for (auto &c : to_ascii)
        EXPECT_EQ(charset_petscii_to_ascii(c.in, c.show), c.out) << (int)c.in << "/" << c.show;

    EXPECT_EQ(charset_ascii_to_petscii('a'), 0x41);
    EXPECT_EQ(charset_ascii_to_petscii('A'), 0xC1);
    EXPECT_EQ(charset_ascii_to_petscii('['), 0x7B);
    EXPECT_EQ(charset_ascii_to_petscii('~'), 0x5E);
    EXPECT_EQ(charset_ascii_to_petscii('1'), '1');

    EXPECT_EQ(charset_screencode_to_petscii(0x01), 0x41);
    EXPECT_EQ(charset_screencode_to_petscii(0x41), 0x61);
    EXPECT_EQ(charset_screencode_to_petscii(0x20), 0x20);
    EXPECT_EQ(charset_petscii_to_screencode(0x41), 0x01);
    EXPECT_EQ(charset_petscii_to_screencode(0x61), 0x41);
    EXPECT_EQ(charset_petscii_to_screencode(0xA1), 0x61);
    // 0x61 and 0xC1 share screen code 0x41, so the way back can return only one of them, 0x61.
    EXPECT_EQ(charset_petscii_to_screencode(0xC1), 0x41);
    EXPECT_EQ(charset_petscii_to_screencode(0xFF), 0x5E);
    EXPECT_EQ(charset_petscii_to_screencode(0x31), 0x31);
}

TEST(CharsetTest, StringsConvertInPlaceAndUnknownRulesLeaveThem)
{
    char name[] = "Game [1]";
    EXPECT_EQ(charset_convert_string(name, CHARSET_ASCII_TO_PETSCII), name);
    // The literal is split because "\xC7A" would be read as one hex escape.
    EXPECT_EQ(std::string(name), "\xC7"
                                 "AME {1}");
    charset_convert_string(name, CHARSET_PETSCII_TO_ASCII);
    EXPECT_EQ(std::string(name), "Game [1]");

    char ctl[] = "A\rB";
    charset_convert_string(ctl, CHARSET_PETSCII_TO_ASCII_SHOW_CONTROL);
    EXPECT_EQ(std::string(ctl), "aMb");

    char same[] = "keep";
    // 7 is no known rule, so the text must stay unchanged.
    charset_convert_string(same, 7);
    EXPECT_EQ(std::string(same), "keep");

    unsigned int len = 0;
    BYTE *codes = charset_petscii_to_screencodes("AB1", &len);
    ASSERT_EQ(len, 3u);
    EXPECT_EQ(codes[0], 0x01);
    EXPECT_EQ(codes[1], 0x02);
    EXPECT_EQ(codes[2], 0x31);
    lib_free(codes);
}

} // namespace
