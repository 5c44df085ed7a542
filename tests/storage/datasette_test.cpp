/* Tests of the datasette on the main CPU's scheduler, with CIA1 wired to
 * the cassette read line: the clocks at which a TAP's durations reach
 * CIA1's FLAG input (one-byte, 24-bit and version-0 entries, the speed
 * tuning, long pauses in parts, the end of the tape), the counter and the
 * reel speeds while winding, rewinding out of a long pause, recording
 * edges (the shortest gaps, the run-on after the motor stops, a read-only
 * tape), the reset, the settings' limits and the snapshot modules. TAPs
 * come from the tests' encoder; the tape layer attaches them as the
 * program does. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/event.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/traps.h"
#include "machine/c64.h"
#include "machine/c64cia1.h"
#include "machine/ciacore.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/autostart.h"
#include "storage/datasette.h"
#include "storage/tap.h"
#include "storage/tape.h"
#include "storage/tapesnapshot.h"
#include "support/cpubus.h"
#include "support/hosttools.h"
#include "support/logcapture.h"
#include "support/t64builder.h"
#include "support/tapencoder.h"
#include "support/tempdir.h"

namespace
{

const tape_init_t tape_c64 = {0xB2, 0x90, 0x93, 0x29F, 0, 0xC1, 0xAE, 0x277, 0xC6,
                              c64_tape_traps, 288, 432, 440, 584, 592, 800};

const long PAL = 985248;     /* cycles per second */
const cycle_count_t MOTOR_ON = 1000;
const cycle_count_t FIRST = MOTOR_ON + 1000; /* the first alarm after the motor starts */

/* One dispatch of the datasette's alarm: its clock and whether it pulsed. */
struct tick_t {
    cycle_count_t clk;
    bool pulse;
    bool operator==(const tick_t &o) const { return clk == o.clk && pulse == o.pulse; }
};

std::ostream &operator<<(std::ostream &os, const tick_t &t)
{
    return os << t.clk << (t.pulse ? "P" : "-");
}

class DatasetteTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        static bool made = false;
        if (made)
            return;
        made = true;
        cpubus_flat_setup();
        if (maincpu_clk_guard == nullptr)
            maincpu_clk_guard = clkguard_new(&maincpu_clk, 0xFFF00000);
        cia1_setup_context(&machine_context);
        cia1_init(machine_context.cia1);
        datasette_init();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        maincpu_clk = 100;
        ciacore_reset(machine_context.cia1);
        event_init();
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(datasette_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        /* The Kernal's bytes where the traps go. */
        for (const trap_t *t = c64_tape_traps; t->func != nullptr; t++)
            for (unsigned int i = 0; i < 3; i++)
                c64_kernal_trap_copy[(t->address + i) & 0x1FFF] = t->check[i];
        traps_set_virtual_devices(1, nullptr);
        ASSERT_EQ(tape_init(&tape_c64), 0);
        /* The CPU port as the Kernal leaves it: motor off; the tests switch
           the motor themselves. */
        c64_cpu_port.direction = 0x2F;
        c64_cpu_port.data = 0x37;
        mem_cpu_port_update(0);
        datasette_set_motor(0);
    }

    void TearDown() override
    {
        tape_image_detach_internal(1);
        datasette_set_motor(0);
        autostart_set_reset_requested(0);
        tape_deinstall();
        tape_shutdown();
        traps_set_virtual_devices(0, nullptr);
        event_shutdown();
        resources_shutdown();
    }

    /* Attaches a TAP made of the encoder's pulses. */
    void attach(const TapEncoder &enc)
    {
        path_ = dir_.write("t" + std::to_string(tapes_++) + ".tap", enc.file());
        ASSERT_EQ(tape_image_attach(1, path_.c_str()), 0);
    }
    static tap_t *tap(void) { return (tap_t *)tape_get_image()->data; }

    /* PLAY pressed, the motor switched on at MOTOR_ON. */
    static void play(void)
    {
        datasette_control(DATASETTE_CONTROL_START);
        maincpu_clk = MOTOR_ON;
        datasette_set_motor(1);
    }

    static bool is_datasette(const alarm_t *a)
    {
        return a != nullptr && std::string(a->name) == "Datasette";
    }

    /* Runs the alarms up to `until` (or `max` datasette alarms), noting the
       datasette's with the FLAG pulses they gave (ICR bit 4). */
    static std::vector<tick_t> run(cycle_count_t until, size_t max = 1000000)
    {
        std::vector<tick_t> ticks;
        while (alarm_context_next_pending_clk(maincpu_alarm_context) <= until && ticks.size() < max) {
            alarm_t *a = alarm_context_next_pending_alarm(maincpu_alarm_context);
            maincpu_clk = alarm_context_next_pending_clk(maincpu_alarm_context);
            alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
            if (!is_datasette(a))
                continue;
            bool pulse = (ciacore_peek(machine_context.cia1, 0x0D) & 0x10) != 0;
            if (pulse)
                ciacore_read(machine_context.cia1, 0x0D);
            ticks.push_back({maincpu_clk, pulse});
        }
        if (ticks.size() < max)
            maincpu_clk = until;
        return ticks;
    }
    /* The same for `span` cycles from now. */
    static std::vector<tick_t> run_on(cycle_count_t span, size_t max = 1000000)
    {
        return run(maincpu_clk + span, max);
    }
    /* The clocks of the pulses only. */
    static std::vector<cycle_count_t> pulses(const std::vector<tick_t> &ticks)
    {
        std::vector<cycle_count_t> v;
        for (const tick_t &t : ticks)
            if (t.pulse)
                v.push_back(t.clk);
        return v;
    }
    static std::string file_bytes(const std::string &path) { return TestTempDir::read(path); }

    TestTempDir dir_;
    std::string path_;
    int tapes_ = 0;
};

/* ------------------------------------------------------------------------
 * Playing
 * ------------------------------------------------------------------------ */

TEST_F(DatasetteTest, DurationsReachTheFlagInputAtTheirClocks)
{
    TapEncoder enc(1);
    enc.pulse(TapEncoder::SHORT); /* 0x30: 384 + 1 cycles */
    enc.overflow(10000);          /* 00 10 27 00 */
    enc.overflow(250000);         /* in parts of 100,000 */
    enc.pulse(TapEncoder::SHORT);
    attach(enc);
    ASSERT_EQ(enc.pulses().substr(1, 4), std::string("\x00\x10\x27\x00", 4));
    EXPECT_EQ(tap()->tape_length, 48 + 1250 + 31250 + 48);
    play();
    EXPECT_EQ(mem_tape_sense, 1) << "PLAY held";

    const cycle_count_t long_start = FIRST + 385 + 10000;
    std::vector<tick_t> want = {
        {FIRST, true},                    /* the motor is up to speed */
        {FIRST + 385, true},              /* 0x30 */
        {long_start, true},               /* 10,000 cycles */
        {long_start + 100000, false},     /* the long pause in parts: no pulse */
        {long_start + 200000, false},
        {long_start + 250000, true},      /* ...but at its end */
        {long_start + 250000 + 385, true} /* the last byte; then the end */
    };
    EXPECT_EQ(run(2000000), want);
    EXPECT_EQ(tap()->deck_mode, DATASETTE_CONTROL_STOP) << "the end of the tape stops the deck";
    EXPECT_EQ(mem_tape_sense, 0) << "and releases the sense line";
    EXPECT_EQ(tap()->deck_position, tap()->tape_length);
}

TEST_F(DatasetteTest, TheCycleSettingsShapeTheDurations)
{
    struct {
        int version;
        int speed_tuning, zero_gap;
        unsigned long overflow; /* the pause between two 0x30 */
        cycle_count_t short_len, pause_len;
    } cases[] = {
        {0, 1, 20000, 99999, 385, 20001}, /* version 0: a lone 0 byte, tuning added */
        {0, 0, 5000, 99999, 384, 5000},
        {1, 3, 20000, 0, 387, 20000},     /* a 24-bit count of 0: the delay, no tuning */
        {1, 3, 777, 12345, 387, 12345},   /* a 24-bit count as it stands */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " tuning " << c.speed_tuning
                                        << " zero gap " << c.zero_gap);
        ASSERT_EQ(resources_set_value("DatasetteSpeedTuning", c.speed_tuning), 0);
        ASSERT_EQ(resources_set_value("DatasetteZeroGapDelay", c.zero_gap), 0);
        TapEncoder enc(c.version);
        enc.pulse(TapEncoder::SHORT);
        enc.overflow(c.overflow);
        enc.pulse(TapEncoder::SHORT);
        attach(enc);
        play();
        std::vector<cycle_count_t> want = {FIRST, FIRST + c.short_len,
                                           FIRST + c.short_len + c.pause_len,
                                           FIRST + 2 * c.short_len + c.pause_len};
        EXPECT_EQ(pulses(run(1000000)), want);
        datasette_set_motor(0);
    }
}

TEST_F(DatasetteTest, HalfWaveTapesPairOrDoubleTheirDurations)
{
    struct {
        int version;
        std::vector<cycle_count_t> gaps;
    } cases[] = {
        {1, {385, 385, 529, 529}}, /* every duration given twice */
        {2, {770, 1058}},          /* every duration doubled */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        TapEncoder enc(c.version, 2);
        enc.pulse(TapEncoder::SHORT);
        enc.pulse(TapEncoder::MIDDLE);
        enc.pulse(TapEncoder::SHORT); /* three bytes at least make a TAP */
        attach(enc);
        play();
        std::vector<cycle_count_t> got = pulses(run(100000));
        ASSERT_GE(got.size(), c.gaps.size() + 1);
        for (size_t i = 0; i < c.gaps.size(); i++)
            EXPECT_EQ(got[i + 1] - got[i], c.gaps[i]) << i;
        datasette_set_motor(0);
    }
}

TEST_F(DatasetteTest, MotorOffHoldsTheTapeAndOnStartsItAgain)
{
    TapEncoder enc(1);
    enc.pulse(TapEncoder::SHORT, 10);
    attach(enc);
    play();
    run(FIRST + 385);
    datasette_set_motor(0);
    EXPECT_TRUE(run(FIRST + 100000).empty()) << "no alarm while the motor is off";
    maincpu_clk = 200000;
    datasette_set_motor(1);
    /* The next duration starts 1000 cycles after the motor. */
    std::vector<cycle_count_t> want = {201000, 201385};
    EXPECT_EQ(pulses(run(201385)), want);
    /* STOP: the alarm finds nothing to do. */
    datasette_control(DATASETTE_CONTROL_STOP);
    EXPECT_EQ(pulses(run(300000)), std::vector<cycle_count_t>{});
}

/* ------------------------------------------------------------------------
 * Counter, winding and rewinding
 * ------------------------------------------------------------------------ */

/* Pauses of exactly `seconds` of tape, in 24-bit entries of whole 8-cycle
   units, behind one short pulse. */
void long_tape(TapEncoder &enc, long seconds)
{
    enc.pulse(TapEncoder::SHORT, 3);
    unsigned long left = (unsigned long)seconds * PAL;
    while (left > 0) {
        unsigned long part = left > 0xFFFFF8ul ? 0xFFFFF8ul : left;
        enc.overflow(part);
        left -= part;
    }
}

TEST_F(DatasetteTest, CounterFollowsTheTakeUpReel)
{
    struct {
        long seconds;
        int counter;
    } cases[] = {{60, 21}, {2700, 598}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        maincpu_clk = 100;
        TapEncoder enc(1);
        long_tape(enc, c.seconds);
        attach(enc);
        EXPECT_EQ(tap()->counter, 0) << "at the start";
        datasette_control(DATASETTE_CONTROL_FORWARD);
        maincpu_clk = MOTOR_ON;
        datasette_set_motor(1);
        run_on(0x40000000u);
        EXPECT_EQ(tap()->deck_mode, DATASETTE_CONTROL_STOP);
        /* The short pulses' 3 x 48 units are a fraction of a second. */
        EXPECT_EQ(tap()->deck_position, 3 * 48 + c.seconds * PAL / 8);
        EXPECT_EQ(tap()->counter, c.counter);
    }
}

TEST_F(DatasetteTest, ResetCounterShowsZeroAndCountsOnModulo1000)
{
    TapEncoder enc(1);
    long_tape(enc, 2700);
    attach(enc);
    datasette_control(DATASETTE_CONTROL_FORWARD);
    datasette_set_motor(1);
    /* Somewhere in the middle. */
    std::vector<tick_t> t = run_on(0x40000000u, 5000);
    ASSERT_EQ(t.size(), 5000u);
    datasette_control(DATASETTE_CONTROL_RESET_COUNTER);
    EXPECT_EQ(tap()->counter, 0);
    int offset_raw = 0;
    {
        double secs = (double)tap()->deck_position * 8 / PAL;
        offset_raw = (int)((std::sqrt(secs * 1193.0354789250737 + 709839.4196788392)
                            - 842.51968503937) * 0.525);
    }
    datasette_control(DATASETTE_CONTROL_FORWARD);
    run_on(0x40000000u);
    EXPECT_EQ(tap()->counter, (598 + 1000 - offset_raw) % 1000);
    /* Rewinding to the start: below 000 it shows 999 and down. */
    datasette_control(DATASETTE_CONTROL_REWIND);
    run_on(0x40000000u);
    EXPECT_EQ(tap()->deck_position, 0);
    EXPECT_EQ(tap()->counter, (1000 - offset_raw) % 1000);
}

TEST_F(DatasetteTest, WindingIsFasterThanPlayAndFasterStillLater)
{
    TapEncoder enc(1);
    long_tape(enc, 2800);
    attach(enc);
    datasette_control(DATASETTE_CONTROL_FORWARD);
    datasette_set_motor(1);
    /* Cycles of tape per machine cycle: an alarm moves the tape by the part
       it schedules and comes again when that part has passed. */
    auto speed = [](void) {
        long from = tap()->deck_position;
        cycle_count_t at = run_on(0x40000000u, 1).at(0).clk;
        long part = tap()->deck_position - from;
        cycle_count_t next = run_on(0x40000000u, 1).at(0).clk;
        return part * 8.0 / (double)(next - at);
    };
    run_on(0x40000000u, 4); /* past the short pulses */
    double early = speed();
    while (tap()->deck_position < 2700 * PAL / 8)
        run_on(0x40000000u, 1);
    double late = speed();
    EXPECT_NEAR(early, 10.76, 0.1);
    EXPECT_NEAR(late, 25.3, 0.2);
}

TEST_F(DatasetteTest, RewindInALongPauseRunsBackThePartPlayed)
{
    TapEncoder enc(1);
    enc.pulse(TapEncoder::SHORT, 3);
    enc.overflow(250000);
    enc.pulse(TapEncoder::SHORT);
    attach(enc);
    play();
    /* Three short pulses, then two parts of the pause scheduled. */
    run(FIRST + 3 * 385 + 100000);
    const long before_pause = 3 * 48;
    ASSERT_EQ(tap()->deck_position, before_pause + 2 * 12500);
    ASSERT_EQ(tap()->current_file_pos, 7);

    datasette_control(DATASETTE_CONTROL_REWIND);
    /* The 200,000 cycles played run back in two parts... */
    std::vector<tick_t> t = run_on(0x40000000u, 2);
    EXPECT_EQ(tap()->deck_position, before_pause);
    EXPECT_EQ(tap()->current_file_pos, 3) << "before the four-byte entry";
    /* ...then the short pulses, to the start. */
    run_on(0x40000000u);
    EXPECT_EQ(tap()->deck_position, 0);
    EXPECT_EQ(tap()->current_file_pos, 0);
    EXPECT_EQ(tap()->deck_mode, DATASETTE_CONTROL_STOP);

    /* Forward again from the start: the same pulses. */
    datasette_control(DATASETTE_CONTROL_START);
    cycle_count_t start = maincpu_clk + 1000;
    std::vector<cycle_count_t> want = {start, start + 385, start + 770, start + 1155,
                                       start + 1155 + 250000};
    std::vector<cycle_count_t> got = pulses(run(start + 1155 + 250000));
    EXPECT_EQ(got, want);
}

/* A snapshot may put the deck's position behind what the file position
   has left to run back: rewinding then stops the position at the start,
   and the counter stays on its wheel. */
TEST_F(DatasetteTest, RewindFromAPositionBehindTheDataStopsAtTheStart)
{
    TapEncoder enc(1);
    enc.pulse(TapEncoder::SHORT, 3);
    enc.overflow(250000);
    enc.pulse(TapEncoder::SHORT);
    attach(enc);
    play();
    run(FIRST + 3 * 385 + 100000);
    tap()->deck_position = 10;

    datasette_control(DATASETTE_CONTROL_REWIND);
    for (int i = 0; i < 8 && tap()->deck_mode == DATASETTE_CONTROL_REWIND; i++) {
        run_on(0x40000000u, 1);
        ASSERT_GE(tap()->deck_position, 0);
        ASSERT_GE(tap()->counter, 0);
        ASSERT_LT(tap()->counter, 1000);
    }
    run_on(0x40000000u);
    EXPECT_EQ(tap()->current_file_pos, 0);
    EXPECT_EQ(tap()->deck_position, 0);
    EXPECT_EQ(tap()->counter, 0);
}

TEST_F(DatasetteTest, RewindFindsFourByteEntriesAmongShortOnes)
{
    /* Entries whose bytes look like zeros four back: the backward parse
       must land on the boundaries forward reading found. */
    TapEncoder enc(1);
    enc.pulse(0x40, 5);
    enc.overflow(0x000100); /* 00 00 01 00 */
    enc.pulse(0x20);
    enc.overflow(0x010000); /* 00 00 00 01 */
    enc.overflow(3000);
    enc.pulse(0x21, 2);
    attach(enc);
    play();
    std::vector<long> forward = {0};
    while (!run_on(0x40000000u, 1).empty() && tap()->deck_mode == DATASETTE_CONTROL_START)
        forward.push_back(tap()->deck_position);
    ASSERT_EQ(forward.size(), 12u) << "eleven entries";

    /* From the end of the tape back: the same positions, last first. */
    datasette_control(DATASETTE_CONTROL_REWIND);
    std::vector<long> backward;
    while (!run_on(0x40000000u, 1).empty() && tap()->deck_mode == DATASETTE_CONTROL_REWIND)
        backward.push_back(tap()->deck_position);
    std::vector<long> want(forward.rbegin() + 1, forward.rend());
    EXPECT_EQ(backward, want);
    EXPECT_EQ(tap()->current_file_pos, 0);
}

/* ------------------------------------------------------------------------
 * Recording
 * ------------------------------------------------------------------------ */

class DatasetteRecordTest : public DatasetteTest
{
  protected:
    void blank(void)
    {
        path_ = dir_.file("rec" + std::to_string(tapes_++) + ".tap");
        ASSERT_EQ(tap_create(path_.c_str()), 0);
        ASSERT_EQ(tape_image_attach(1, path_.c_str()), 0);
    }
    static void edge_at(cycle_count_t clk)
    {
        maincpu_clk = clk;
        datasette_write_bit(8);
        datasette_write_bit(0);
    }
    std::string pulse_data(void)
    {
        tape_image_detach_internal(1);
        return file_bytes(path_).substr(TAP_HDR_SIZE);
    }
};

TEST_F(DatasetteRecordTest, EdgesAfterTheMotorStopsAreRecordedFor32000Cycles)
{
    struct {
        cycle_count_t after_stop;
        std::string want;
    } cases[] = {
        {31999, std::string("\x32\x00\xAF\x7D\x00", 5)}, /* 400, then 32,175 cycles */
        {32000, std::string("\x32", 1)},                  /* not any more */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.after_stop);
        blank();
        datasette_control(DATASETTE_CONTROL_RECORD);
        maincpu_clk = MOTOR_ON;
        datasette_set_motor(1);
        edge_at(2000); /* the first edge only starts the count */
        edge_at(2400);
        maincpu_clk = 2576;
        datasette_set_motor(0);
        edge_at(2576 + c.after_stop);
        std::string data = pulse_data();
        EXPECT_EQ(data.substr(0, c.want.size()), c.want);
        /* The size at offset 16 is the data recorded, or the blank's 4. */
        std::string header = file_bytes(path_).substr(0, TAP_HDR_SIZE);
        EXPECT_EQ((BYTE)header[16], c.want.size() > 4 ? c.want.size() : 4);
    }
}

TEST_F(DatasetteRecordTest, ShortestGapsAndLongOnes)
{
    blank();
    datasette_control(DATASETTE_CONTROL_RECORD);
    maincpu_clk = MOTOR_ON;
    datasette_set_motor(1);
    cycle_count_t t = 2000;
    edge_at(t);
    /* 6 is dropped; 7 would be a 0 byte and is the shortest pulse; beyond
       2046 a four-byte entry, its count taken modulo 2^24. */
    for (cycle_count_t gap : {6u, 7u, 8u, 2046u, 2047u, 0x1000000u + 80u}) {
        t += gap;
        edge_at(t);
    }
    EXPECT_EQ(tap()->size, 11);
    EXPECT_EQ(tap()->deck_position, 0 + 1 + 255 + 255 + 10);
    EXPECT_EQ(pulse_data(), std::string("\x01\x01\xFF\x00\xFF\x07\x00\x00\x50\x00\x00", 11));
    EXPECT_EQ((BYTE)file_bytes(path_)[16], 11);
}

TEST_F(DatasetteRecordTest, RecordOnAReadOnlyTapeChangesNothing)
{
    /* A member of a zip archive opens for reading only. */
    if (!have_tool("zip") || !have_tool("unzip"))
        GTEST_SKIP() << "zip and unzip are not installed";
    TapEncoder enc(1);
    enc.pulse(TapEncoder::SHORT, 10);
    dir_.write("ro.tap", enc.file());
    ASSERT_EQ(run_tool_in(dir_.path(), {"zip", "-q", "ro.zip", "ro.tap"}), 0);
    path_ = dir_.file("ro.zip");
    std::string zip = file_bytes(path_);
    ASSERT_EQ(tape_image_attach(1, path_.c_str()), 0);
    ASSERT_TRUE(tap()->read_only);
    datasette_control(DATASETTE_CONTROL_RECORD);
    EXPECT_EQ(tap()->deck_mode, DATASETTE_CONTROL_STOP);
    EXPECT_EQ(mem_tape_sense, 0);
    maincpu_clk = MOTOR_ON;
    datasette_set_motor(1);
    edge_at(2000);
    edge_at(2400);
    EXPECT_FALSE(tap()->changed);
    tape_image_detach_internal(1);
    EXPECT_EQ(file_bytes(path_), zip);
}

/* ------------------------------------------------------------------------
 * Reset and settings
 * ------------------------------------------------------------------------ */

TEST_F(DatasetteTest, ResetStopsAndRewindsUnlessAutostartAskedForIt)
{
    struct {
        int with_cpu;
        int by_autostart;
        bool stops;
        long file_pos; /* -1: where it was */
    } cases[] = {
        {1, 0, true, 0},
        {1, 1, true, -1}, /* autostart put the tape at its file */
        {0, 0, false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.with_cpu << c.by_autostart);
        ASSERT_EQ(resources_set_value("DatasetteResetWithCPU", c.with_cpu), 0);
        TapEncoder enc(1);
        enc.pulse(TapEncoder::SHORT, 100);
        attach(enc);
        play();
        run(FIRST + 10 * 385);
        long pos = tap()->current_file_pos, deck = tap()->deck_position;
        ASSERT_GT(pos, 0);
        autostart_set_reset_requested(c.by_autostart);
        datasette_reset();
        autostart_reset();
        EXPECT_EQ(tap()->deck_mode, c.stops ? DATASETTE_CONTROL_STOP : DATASETTE_CONTROL_START);
        EXPECT_EQ(tap()->current_file_pos, c.file_pos < 0 ? pos : c.file_pos);
        EXPECT_EQ(tap()->deck_position, c.stops ? 0 : deck);
        EXPECT_EQ(tap()->counter, 0);
        datasette_set_motor(0);
    }
}

TEST_F(DatasetteTest, NegativeCycleSettingsAreRefused)
{
    for (const char *name : {"DatasetteZeroGapDelay", "DatasetteSpeedTuning"}) {
        int before = -1, after = -1;
        ASSERT_EQ(resources_get_value(name, &before), 0);
        EXPECT_NE(resources_set_value(name, -1), 0) << name;
        ASSERT_EQ(resources_get_value(name, &after), 0);
        EXPECT_EQ(after, before);
        EXPECT_EQ(resources_set_value(name, 0), 0);
    }
}

/* ------------------------------------------------------------------------
 * Snapshots
 * ------------------------------------------------------------------------ */

class DatasetteSnapshotTest : public DatasetteTest
{
  protected:
    int write_snapshot(int save_image)
    {
        snap_ = dir_.file("s.zss");
        snapshot_t *s = snapshot_create(snap_.c_str(), 1, 0, "C64");
        if (s == nullptr)
            return -1;
        if (tape_snapshot_write_module(s, save_image) < 0) {
            snapshot_abort(s);
            return -1;
        }
        return snapshot_close(s);
    }
    int read_snapshot(void)
    {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(snap_.c_str(), &major, &minor, "C64");
        if (s == nullptr)
            return -1;
        int rc = tape_snapshot_read_module(s);
        snapshot_close(s);
        return rc;
    }
    std::string snap_;
};

TEST_F(DatasetteSnapshotTest, PlayGoesOnWithTheSamePulses)
{
    TapEncoder enc(1);
    enc.pulse(TapEncoder::SHORT, 20);
    enc.overflow(250000);
    enc.pulse(TapEncoder::LONG, 20);
    attach(enc);
    play();
    run(FIRST + 20 * 385 + 150000);
    ASSERT_EQ(write_snapshot(0), 0);
    cycle_count_t at = maincpu_clk;
    int counter = tap()->counter;
    long position = tap()->deck_position;
    std::vector<tick_t> first = run(at + 300000);

    datasette_control(DATASETTE_CONTROL_FORWARD); /* away from it all */
    run(at + 400000);
    maincpu_clk = at;
    ASSERT_EQ(read_snapshot(), 0);
    EXPECT_EQ(tap()->deck_mode, DATASETTE_CONTROL_START);
    EXPECT_EQ(tap()->counter, counter);
    EXPECT_EQ(tap()->deck_position, position);
    EXPECT_EQ(run(at + 300000), first);
    EXPECT_EQ(pulses(first).size(), 1u + 20u) << "the pause's end and the long pulses";
}

TEST_F(DatasetteSnapshotTest, TheImageComesBackInATemporaryFile)
{
    TapEncoder enc(1);
    enc.pulse(TapEncoder::MIDDLE, 50);
    attach(enc);
    play();
    run(FIRST + 10 * 529);
    ASSERT_EQ(write_snapshot(1), 0);
    long pos = tap()->current_file_pos;
    tape_image_detach(1);

    ASSERT_EQ(read_snapshot(), 0);
    ASSERT_TRUE(tape_tap_attached());
    std::string restored = tape_get_file_name();
    EXPECT_NE(restored, path_);
    EXPECT_EQ(file_bytes(restored), enc.file());
    EXPECT_EQ(tap()->current_file_pos, pos);
    tape_image_detach(1);
    remove(restored.c_str());
}

/* A snapshot with one module of the given name and body. */
std::string one_module(const std::string &dir, const char *name, const std::vector<BYTE> &body)
{
    std::string path = dir + "/m.zss";
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    snapshot_module_t *m = snapshot_module_create(s, name, 1, 0);
    snapshot_module_write_byte_array(m, body.data(), (unsigned int)body.size());
    snapshot_module_close(m);
    snapshot_close(s);
    return path;
}

TEST_F(DatasetteSnapshotTest, DamagedModulesFailCleanly)
{
    /* An image claiming more than its module holds. */
    snap_ = one_module(dir_.path(), "TAPIMAGE", {0xF0, 0xFF, 0xFF, 0xFF, 'C', '6', '4'});
    {
        LogCapture log;
        EXPECT_EQ(read_snapshot(), -1);
        EXPECT_FALSE(tape_tap_attached());
    }

    /* A TAP's "TAPE" over an attached T64. */
    t64_archive_t a;
    a.entries = {{"PROGRAM", 0x0801, std::string(100, 'x')}};
    std::string t64 = dir_.write("g.t64", t64_build(a));
    ASSERT_EQ(tape_image_attach(1, t64.c_str()), 0);
    snap_ = one_module(dir_.path(), "TAPE", {0, TAPE_TYPE_TAP});
    LogCapture log;
    EXPECT_EQ(read_snapshot(), -1);
    EXPECT_NE(log.text().find("No tape image attached or type not correct."), std::string::npos)
        << log.text();
}

TEST_F(DatasetteSnapshotTest, NoTapeModuleDetaches)
{
    TapEncoder enc(1);
    enc.pulse(TapEncoder::MIDDLE, 50);
    attach(enc);
    snap_ = one_module(dir_.path(), "OTHER", {1});
    EXPECT_EQ(read_snapshot(), 0);
    EXPECT_EQ(tape_get_file_name(), nullptr);
}

} // namespace
