/* Tests of the keyboard buffer feeder: portions of at most one buffer
 * while the Kernal's count is 0, the start clock, unescaping, the queue
 * limit, "-keybuf", and a 6502 reader that drains the buffer the way the
 * Kernal does while the feeder runs once per frame. */
#include <gtest/gtest.h>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/cmdline.h"
#include "framework/resources.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/cpubus.h"

#include <string>

namespace {

#define BUF 0x0277
#define COUNT 0x00C6

class KbdbufTest : public ::testing::Test {
  protected:
    /* A fresh alarm context per test: the CPU runs here, and must not
       dispatch what other tests left pending. */
    alarm_context_t *saved_alarm_context = nullptr;
    cycle_count_t saved_clk = 0;
    void SetUp() override
    {
        kbdbuf_shutdown();
        saved_clk = maincpu_clk;
        saved_alarm_context = maincpu_alarm_context;
        maincpu_alarm_context = alarm_context_new("MainCPU");
        cpubus_flat_setup();
        maincpu_clk = 100;
    }
    void TearDown() override
    {
        kbdbuf_shutdown();
        alarm_context_destroy(maincpu_alarm_context);
        maincpu_alarm_context = saved_alarm_context;
        maincpu_clk = saved_clk;
    }
    static std::string typed(int n)
    {
        return std::string((const char *)&c64_ram[BUF], (size_t)n);
    }
};

TEST_F(KbdbufTest, TwentyFiveCharactersArriveInPortionsOfTen)
{
    kbdbuf_init(BUF, COUNT, 10, 50);
    ASSERT_EQ(kbdbuf_feed("ABCDEFGHIJKLMNOPQRSTUVWXY"), 0);
    EXPECT_EQ(c64_ram[COUNT], 10);
    EXPECT_EQ(typed(10), "ABCDEFGHIJ");
    kbdbuf_flush();
    EXPECT_EQ(typed(10), "ABCDEFGHIJ") << "the Kernal has not read them yet";
    c64_ram[COUNT] = 0;
    kbdbuf_flush();
    EXPECT_EQ(c64_ram[COUNT], 10);
    EXPECT_EQ(typed(10), "KLMNOPQRST");
    c64_ram[COUNT] = 0;
    kbdbuf_flush();
    EXPECT_EQ(c64_ram[COUNT], 5);
    EXPECT_EQ(typed(5), "UVWXY");
    EXPECT_EQ(kbdbuf_pending(), 0);
}

TEST_F(KbdbufTest, NothingIsTypedBeforeTheStartClock)
{
    kbdbuf_init(BUF, COUNT, 10, 5000);
    ASSERT_EQ(kbdbuf_feed("RUN"), 0);
    EXPECT_EQ(c64_ram[COUNT], 0);
    maincpu_clk = 4999;
    kbdbuf_flush();
    EXPECT_EQ(c64_ram[COUNT], 0);
    maincpu_clk = 5000;
    kbdbuf_flush();
    EXPECT_EQ(c64_ram[COUNT], 3);
    EXPECT_EQ(typed(3), "RUN");
}

TEST_F(KbdbufTest, DisabledFeederAndAFullQueueRefuseWholeTexts)
{
    EXPECT_EQ(kbdbuf_feed("X"), -1) << "before set-up";
    kbdbuf_init(BUF, COUNT, 10, 0);
    EXPECT_EQ(kbdbuf_feed("X"), -1) << "start clock 0 disables";
    kbdbuf_init(BUF, COUNT, 10, 1000000);
    std::string full(KBDBUF_QUEUE_SIZE, 'a');
    EXPECT_EQ(kbdbuf_feed(full.c_str()), 0);
    EXPECT_EQ(kbdbuf_feed("b"), -1);
    EXPECT_EQ(kbdbuf_pending(), KBDBUF_QUEUE_SIZE);
}

TEST_F(KbdbufTest, UnescapingTakesTwoHexDigitsOnly)
{
    kbdbuf_init(BUF, COUNT, 10, 1);
    ASSERT_EQ(kbdbuf_feed_string("A\\0dB\\4\\zz\\41"), 0);
    const char expect[] = {'A', 13, 'B', '\\', '4', '\\', 'z', 'z', 'A'};
    EXPECT_EQ(c64_ram[COUNT], sizeof expect);
    EXPECT_EQ(typed(sizeof expect), std::string(expect, sizeof expect));
    c64_ram[COUNT] = 0;
    ASSERT_EQ(kbdbuf_feed_string("x\\d"), 0);
    EXPECT_EQ(typed(3), "x\\d");
}

TEST_F(KbdbufTest, KeybufOptionIsTypedAfterSetUp)
{
    ASSERT_EQ(resources_init("C64"), 0);
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(kbdbuf_cmdline_options_init(), 0);
    char a0[] = "zemu", a1[] = "-keybuf", a2[] = "PRINT 1+1\\0d";
    char *argv[] = {a0, a1, a2, nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_EQ(kbdbuf_pending(), 0);
    /* One second of PAL time: 19656 cycles per frame at 50.12 frames. */
    cycle_count_t second = (cycle_count_t)(19656 * 50.124542124542124);
    kbdbuf_init(BUF, COUNT, 10, second);
    EXPECT_EQ(kbdbuf_pending(), 10);
    EXPECT_EQ(c64_ram[COUNT], 0);
    maincpu_clk = second;
    kbdbuf_flush();
    EXPECT_EQ(typed(10), "PRINT 1+1\r");
    cmdline_shutdown();
    resources_shutdown();
}

/* A reader in RAM that takes one character at a time from the buffer,
   shifts the rest down and decrements the count, like the Kernal's GETIN,
   storing what it reads from $C000 on. The feeder runs every 1000 cycles
   from an alarm, as the frame step would. */
static int max_count_seen;
static alarm_t *frame_alarm;
static void frame_step(cycle_count_t offset, void *data)
{
    kbdbuf_flush();
    if (c64_ram[COUNT] > max_count_seen)
        max_count_seen = c64_ram[COUNT];
    alarm_set(frame_alarm, maincpu_clk + 1000 - offset);
}

TEST_F(KbdbufTest, A6502ReaderReceivesEveryCharacterInOrder)
{
    static const BYTE reader[] = {
        0xA0, 0x00,       /* 1000 LDY #0 */
        0xA5, 0xC6,       /* 1002 LDA $C6 */
        0xF0, 0xFC,       /*      BEQ 1002 */
        0xAD, 0x77, 0x02, /*      LDA $0277 */
        0x99, 0x00, 0xC0, /*      STA $C000,Y */
        0xC8,             /*      INY */
        0xA2, 0x00,       /*      LDX #0 */
        0xBD, 0x78, 0x02, /* 100F LDA $0278,X */
        0x9D, 0x77, 0x02, /*      STA $0277,X */
        0xE8,             /*      INX */
        0xE0, 0x09,       /*      CPX #9 */
        0xD0, 0xF5,       /*      BNE 100F */
        0xC6, 0xC6,       /*      DEC $C6 */
        0x4C, 0x02, 0x10, /*      JMP 1002 */
    };
    cpubus_poke(0x1000, reader, sizeof reader);
    max_count_seen = 0;
    frame_alarm = alarm_new(maincpu_alarm_context, "TestFrame", frame_step, nullptr);
    alarm_set(frame_alarm, maincpu_clk + 1000);

    const char *text = "10 PRINT \"HELLO, WORLD\"\r20 GOTO 10\rRUN\r";
    kbdbuf_init(BUF, COUNT, 10, 3000);
    ASSERT_EQ(kbdbuf_feed(text), 0);
    EXPECT_EQ(c64_ram[COUNT], 0) << "nothing before the start clock";

    maincpu_bare_config_t cfg = {200000, -1, nullptr};
    maincpu_run_bare(0x1000, &cfg);
    alarm_destroy(frame_alarm);

    EXPECT_EQ(std::string((const char *)&c64_ram[0xC000], strlen(text)), text);
    EXPECT_EQ(kbdbuf_pending(), 0);
    EXPECT_LE(max_count_seen, 10);
    EXPECT_GT(max_count_seen, 0);
}

} // namespace
