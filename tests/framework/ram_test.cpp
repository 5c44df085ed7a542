/* Tests of the RAM power-up pattern, its settings and its preview text. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ram.h"
#include "framework/resources.h"

namespace {

class RamTest : public ::testing::Test {
  public:
    void SetUp() override
    {
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(ram_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }
    void TearDown() override
    {
        resources_set_defaults();
        resources_shutdown();
    }

    static int get(const char *name)
    {
        int v = -12345;
        resources_get_value(name, &v);
        return v;
    }

    static std::vector<BYTE> fill(unsigned int size)
    {
        std::vector<BYTE> mem(size, 0x5A);
        ram_init(mem.data(), size);
        return mem;
    }
};

TEST_F(RamTest, FactoryPatternIsBlocksOf64)
{
    std::vector<BYTE> mem = fill(0x10000);
    for (unsigned int i = 0; i < 0x10000; i++) {
        ASSERT_EQ(mem[i], ((i / 64) & 1) ? 0xFF : 0x00) << i;
    }
}

TEST_F(RamTest, PatternFollowsTheSettings)
{
    struct Case {
        int start, value_invert, pattern_invert;
        std::vector<BYTE> first; /* the first bytes written */
    };
    const Case cases[] = {
        /* Every byte alternates. */
        {0, 1, 0, {0x00, 0xFF, 0x00, 0xFF}},
        /* No inversion at all: the start value everywhere. */
        {0x12, 0, 0, {0x12, 0x12, 0x12, 0x12, 0x12}},
        /* Blocks of 2, the whole pattern flipped every 4 bytes. */
        {0x0F, 2, 4, {0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}},
        /* Negative lengths switch inversion off. */
        {0xAA, -3, -1, {0xAA, 0xAA, 0xAA}},
    };
    for (const Case &k : cases) {
        resources_set_value("RAMInitStartValue", k.start);
        resources_set_value("RAMInitValueInvert", k.value_invert);
        resources_set_value("RAMInitPatternInvert", k.pattern_invert);
        std::vector<BYTE> mem = fill((unsigned int)k.first.size());
        EXPECT_EQ(mem, k.first) << k.start << "/" << k.value_invert << "/" << k.pattern_invert;
    }
}

/* Both inversions at every 64th byte cancel: the start value everywhere. */
TEST_F(RamTest, EqualLengthsCancel)
{
    resources_set_value("RAMInitStartValue", 0x33);
    resources_set_value("RAMInitPatternInvert", 64);
    std::vector<BYTE> mem = fill(0x10000);
    for (unsigned int i = 0; i < 0x10000; i++) {
        ASSERT_EQ(mem[i], 0x33) << i;
    }
}

TEST_F(RamTest, StartValueIsClamped)
{
    struct Case {
        int in, stored;
    };
    for (const Case &k : {Case{300, 255}, Case{-5, 0}, Case{128, 128}}) {
        EXPECT_EQ(resources_set_value("RAMInitStartValue", k.in), 0);
        EXPECT_EQ(get("RAMInitStartValue"), k.stored) << k.in;
    }
    EXPECT_EQ(resources_set_value("RAMInitValueInvert", -7), 0);
    EXPECT_EQ(get("RAMInitValueInvert"), -7);
}

TEST_F(RamTest, FactoryPreviewText)
{
    EXPECT_STREQ(ram_init_print_pattern(),
                 "0000  00 00 00 00 00 00 00 00\n"
                 "...\n"
                 "0040  ff ff ff ff ff ff ff ff\n"
                 "...\n");
}

TEST_F(RamTest, PreviewShowsBlockStarts)
{
    struct Case {
        int start, value_invert, pattern_invert;
        const char *text;
    };
    const Case cases[] = {
        /* Both blocks and their sum. */
        {0, 16, 32,
         "0000  00 00 00 00 00 00 00 00\n"
         "...\n"
         "0010  ff ff ff ff ff ff ff ff\n"
         "...\n"
         "0020  ff ff ff ff ff ff ff ff\n"
         "...\n"
         "0030  00 00 00 00 00 00 00 00\n"
         "...\n"},
        /* Adjacent shown rows have no "..." between them. */
        {0x5A, 8, 0,
         "0000  5a 5a 5a 5a 5a 5a 5a 5a\n"
         "0008  a5 a5 a5 a5 a5 a5 a5 a5\n"
         "...\n"},
        /* No inversion: a single row. */
        {0x01, 0, 0, "0000  01 01 01 01 01 01 01 01\n...\n"},
        /* Short blocks inside a row. */
        {0, 2, 0, "0000  00 00 ff ff 00 00 ff ff\n...\n"},
    };
    for (const Case &k : cases) {
        resources_set_value("RAMInitStartValue", k.start);
        resources_set_value("RAMInitValueInvert", k.value_invert);
        resources_set_value("RAMInitPatternInvert", k.pattern_invert);
        EXPECT_STREQ(ram_init_print_pattern(), k.text) << k.value_invert << "/" << k.pattern_invert;
    }
}

/* A huge block length is previewed without walking every row. */
TEST_F(RamTest, PreviewOfAHugeBlockIsQuick)
{
    resources_set_value("RAMInitValueInvert", 0x7FFFFFF8);
    std::string text = ram_init_print_pattern();
    EXPECT_EQ(text, "0000  00 00 00 00 00 00 00 00\n...\n7ffffff8  ff ff ff ff ff ff ff ff\n...\n");
}

} // namespace
