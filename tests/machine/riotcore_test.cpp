/* Tests of the RIOT 6532 core, driven directly with a test-owned clock and
 * alarm context: the prescaled timer and its expiry, the timer interrupt,
 * the interrupt flag register, PA7 edge detection, the reads after reset,
 * a clock rebase and snapshot round trips. */

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/lib.h"
#include "framework/snapshot.h"
#include "machine/riotcore.h"
#include "support/tempdir.h"

namespace {

/* Address bits of the timer and edge-control registers. */
constexpr WORD RIOT_A_TIMER_WRITE = 0x14; /* + prescale index, + 8 for the interrupt */
constexpr WORD RIOT_A_TIMER_READ = 0x04;  /* + 8 for the interrupt */
constexpr WORD RIOT_A_FLAGS = 0x05;
// Same address as the timer read: a load gives the timer, a store sets the edge control. Bit 4 of
// the address, present in RIOT_A_TIMER_WRITE, is what turns a store into a timer write.
constexpr WORD RIOT_A_EDGE = 0x04;        /* + bit 0 edge, bit 1 interrupt (store) */
constexpr WORD RIOT_A_IRQ = 0x08;

// Stands in for the machine around the chip. The core reaches the outside through function
// pointers, and these hooks record its port stores, interrupt changes and resets for the tests to
// compare. The ports read as fixed values, so what a test sees from them comes from the hook and
// not from a register.
class RiotcoreTest : public ::testing::Test {
protected:
    cycle_count_t clk = 1000;
    int rmw = 0;
    alarm_context_t *actx = nullptr;
    clkguard_t *guard = nullptr;
    riot_context_t *riot = nullptr;
    std::vector<std::pair<int, cycle_count_t>> irqs; /* (value, clock) */
    std::vector<BYTE> pa_stores, pb_stores;
    // -1 means that the core has not called the restore hook; 0 and 1 are the line states it can
    // pass.
    int restored = -1;
    int resets = 0;

    static RiotcoreTest *self(riot_context_t *ctx) { return static_cast<RiotcoreTest *>(ctx->owner); }
    static void h_undump(riot_context_t *, BYTE) {}
    static void h_store_pa(riot_context_t *ctx, BYTE b) { self(ctx)->pa_stores.push_back(b); }
    static void h_store_pb(riot_context_t *ctx, BYTE b) { self(ctx)->pb_stores.push_back(b); }
    static BYTE h_read_pa(riot_context_t *) { return 0x12; }
    static BYTE h_read_pb(riot_context_t *) { return 0x34; }
    static void h_reset(riot_context_t *ctx) { self(ctx)->resets++; }
    // Keeps the clock the core passes in, so tests can check the exact cycle of each line change.
    static void h_set_irq(riot_context_t *ctx, int value, cycle_count_t c)
    {
        self(ctx)->irqs.push_back({ value, c });
    }
    static void h_restore_irq(riot_context_t *ctx, int value) { self(ctx)->restored = value; }

    void SetUp() override
    {
        // Members are set again here because EveryPrescaler calls TearDown and SetUp several times
        // on the same object.
        clk = 1000;
        irqs.clear();
        pa_stores.clear();
        pb_stores.clear();
        restored = -1;
        resets = 0;
        actx = alarm_context_new("RiotTest");
        guard = clkguard_new(&clk, 0xFFF00000);
        riot = static_cast<riot_context_t *>(lib_calloc(1, sizeof(riot_context_t)));
        riotcore_setup_context(riot);
        // Also the name of the snapshot module: the hand-made modules further down use the same
        // text to be found.
        riot->name = lib_strdup("RIOTTEST");
        riot->clk_ptr = &clk;
        riot->rmw_flag_ptr = &rmw;
        // The hooks find the fixture through this pointer, so it must be set before the core is
        // initialised and reset, which may already call them.
        riot->owner = this;
        riot->undump_pa = h_undump;
        riot->undump_pb = h_undump;
        riot->store_pa = h_store_pa;
        riot->store_pb = h_store_pb;
        riot->read_pa = h_read_pa;
        riot->read_pb = h_read_pb;
        riot->reset = h_reset;
        riot->set_irq = h_set_irq;
        riot->restore_irq = h_restore_irq;
        riotcore_init(riot, actx, guard);
        riotcore_reset(riot);
        // Starts every test with an empty list, whatever the reset reported. The reset counter is
        // left at 1.
        irqs.clear();
    }

    void TearDown() override
    {
        // The core was given the alarm context and the clock guard, so it is shut down while both
        // still exist.
        riotcore_shutdown(riot);
        clkguard_destroy(guard);
        alarm_context_destroy(actx);
    }

    void run_to(cycle_count_t target)
    {
        // Moves one cycle at a time and serves every alarm due at that cycle, so an alarm is
        // handled at its own clock and not late. A target at or before the present clock does
        // nothing, which lets several accesses share one cycle.
        while (clk < target) {
            clk++;
            while (clk >= alarm_context_next_pending_clk(actx))
                alarm_context_dispatch(actx, clk);
        }
    }

    void store_at(cycle_count_t c, WORD addr, BYTE v)
    {
        run_to(c);
        riotcore_store(riot, addr, v);
    }

    BYTE read_at(cycle_count_t c, WORD addr)
    {
        run_to(c);
        return riotcore_read(riot, addr);
    }

    /* A directory of its own: ctest runs tests in parallel processes. */
    TestTempDir tmp;
    std::string snap_path(const char *tag) { return tmp.file(std::string("riotcore_") + tag + ".zsf"); }
};

TEST_F(RiotcoreTest, PrescaledCountAndExpiry)
{
    const cycle_count_t C = 2000;
    store_at(C, RIOT_A_TIMER_WRITE | 1, 10); /* prescale 8 */

    // The count drops by one at the write, then once per prescale period: 10 reads as 9, and after
    // 71 cycles as 9 - 71 / 8 = 1. Zero is reached at C + 72 and lasts a full period. From C + 80
    // on the timer loses one each cycle, counted from 255 at the moment zero was reached: 255 - 8
    // = 247.
    struct { cycle_count_t at; int value; } rows[] = {
        { C, 9 }, { C + 7, 9 }, { C + 8, 8 }, { C + 71, 1 }, { C + 72, 0 }, { C + 79, 0 },
        { C + 80, 247 }, { C + 81, 246 }, { C + 82, 245 },
    };
    for (auto &r : rows)
        EXPECT_EQ(read_at(r.at, RIOT_A_TIMER_READ), r.value) << "at C+" << (r.at - C);
    /* without the interrupt enabled nothing is asserted, but the flag is */
    EXPECT_TRUE(irqs.empty());
}

TEST_F(RiotcoreTest, EveryPrescaler)
{
    const int table[4] = { 1, 8, 64, 1024 };
    for (int i = 0; i < 4; i++) {
        // Each prescaler needs a new core and a clock back at 1000, since run_to cannot go
        // backwards and the last round ends beyond 5000.
        TearDown();
        SetUp();
        const cycle_count_t C = 5000;
        const cycle_count_t P = (cycle_count_t)table[i];
        store_at(C, (WORD)(RIOT_A_TIMER_WRITE | RIOT_A_IRQ | i), 3);
        EXPECT_EQ(read_at(C + P - 1, RIOT_A_TIMER_READ | RIOT_A_IRQ), 2) << "P " << P;
        EXPECT_EQ(read_at(C + P, RIOT_A_TIMER_READ | RIOT_A_IRQ), 1) << "P " << P;
        // With a prescale of 1 this is the same cycle as the read above.
        if (P > 1) {
            EXPECT_EQ(read_at(C + 2 * P - 1, RIOT_A_TIMER_READ | RIOT_A_IRQ), 1) << "P " << P;
        }
        irqs.clear();
        run_to(C + 2 * P);
        ASSERT_EQ(irqs.size(), 1u) << "P " << P;
        // The interrupt comes when the count reaches zero, after (3 - 1) * P cycles, and not when
        // it passes below zero one period later.
        EXPECT_EQ(irqs[0], (std::pair<int, cycle_count_t>{ 1, C + 2 * P }));
        EXPECT_EQ(read_at(C + 3 * P - 1, RIOT_A_TIMER_READ | RIOT_A_IRQ), 0) << "P " << P;
        /* after expiry: once per cycle */
        EXPECT_EQ(read_at(C + 3 * P, RIOT_A_FLAGS) & 0x80, 0x80) << "P " << P;
        // Zero was reached at C + 2P, so P + 1 cycles have gone by. P = 8 gives 246; P = 1024
        // gives 255 - 1025 = -770, which the mask turns into 254.
        EXPECT_EQ(read_at(C + 3 * P + 1, RIOT_A_TIMER_READ),
                  (int)((255 - (P + 1)) & 0xFF)) << "P " << P;
    }
}

TEST_F(RiotcoreTest, TimerInterruptAssertedAtZeroAndClearedByTimerAccess)
{
    const cycle_count_t C = 3000;
    store_at(C, RIOT_A_TIMER_WRITE | RIOT_A_IRQ | 2, 4); /* prescale 64 */
    run_to(C + 3 * 64 - 1);
    EXPECT_TRUE(irqs.empty());
    run_to(C + 3 * 64);
    ASSERT_EQ(irqs.size(), 1u);
    EXPECT_EQ(irqs[0], (std::pair<int, cycle_count_t>{ 1, C + 192 }));
    EXPECT_EQ(read_at(C + 192, RIOT_A_TIMER_READ | RIOT_A_IRQ), 0);
    ASSERT_EQ(irqs.size(), 2u);
    // The timer read lowers the line in the very cycle in which it was raised.
    EXPECT_EQ(irqs[1], (std::pair<int, cycle_count_t>{ 0, C + 192 }));

    /* a timer write clears it as well, and arms the next expiry */
    store_at(C + 300, RIOT_A_TIMER_WRITE | RIOT_A_IRQ, 2);
    EXPECT_EQ(irqs.back(), (std::pair<int, cycle_count_t>{ 0, C + 300 }));
    // 2 at a prescale of 1 reaches zero after a single cycle.
    run_to(C + 301);
    EXPECT_EQ(irqs.back(), (std::pair<int, cycle_count_t>{ 1, C + 301 }));
    /* without the interrupt bit nothing more is asserted */
    store_at(C + 305, RIOT_A_TIMER_WRITE, 50);
    EXPECT_EQ(irqs.back(), (std::pair<int, cycle_count_t>{ 0, C + 305 }));
    size_t n = irqs.size();
    // The count of 50 reaches zero at C + 354, so this run goes well past the expiry.
    run_to(C + 400);
    EXPECT_EQ(irqs.size(), n);
}

TEST_F(RiotcoreTest, WritingZeroWithInterruptAssertsAtOnce)
{
    store_at(2000, RIOT_A_TIMER_WRITE | RIOT_A_IRQ | 3, 0);
    ASSERT_EQ(irqs.size(), 1u);
    // A written zero has no period to wait for: the line rises in the cycle of the write, even at
    // a prescale of 1024.
    EXPECT_EQ(irqs[0], (std::pair<int, cycle_count_t>{ 1, 2000 }));
    EXPECT_EQ(read_at(2001, RIOT_A_FLAGS), 0x80);
}

TEST_F(RiotcoreTest, InterruptFlagsAndPa7Edges)
{
    /* timer expired: flag 0x80 */
    store_at(2000, RIOT_A_TIMER_WRITE | RIOT_A_IRQ, 2);
    // The timer reached zero at 2001, so the read at 2011 below finds 255 - 10 = 245.
    run_to(2010);
    EXPECT_EQ(read_at(2010, RIOT_A_FLAGS), 0x80);
    ASSERT_EQ(irqs.size(), 1u);
    EXPECT_EQ(irqs[0], (std::pair<int, cycle_count_t>{ 1, 2001 }));
    /* reading the timer without the interrupt bit disables it */
    EXPECT_EQ(read_at(2011, RIOT_A_TIMER_READ), 245);
    EXPECT_EQ(irqs.back().first, 0);
    irqs.clear();

    /* PA7 rising edge selected, interrupt on */
    store_at(2020, RIOT_A_EDGE | 3, 0);
    riotcore_signal(riot, 7, 0); /* wrong direction */
    // Masked to the PA7 bit because this test is about the edge alone. The falling signal does not
    // match the rising edge selected above.
    EXPECT_EQ(read_at(2021, RIOT_A_FLAGS) & 0x40, 0);
    riotcore_signal(riot, 7, 1);
    ASSERT_EQ(irqs.size(), 1u);
    EXPECT_EQ(irqs[0].first, 1);
    EXPECT_EQ(read_at(2022, RIOT_A_FLAGS), 0x40);
    /* the flag read cleared it */
    EXPECT_EQ(read_at(2023, RIOT_A_FLAGS), 0x00);
    ASSERT_EQ(irqs.size(), 2u);
    EXPECT_EQ(irqs[1].first, 0);

    /* an edge of the other direction clears a pending PA7 flag */
    riotcore_signal(riot, 7, 1);
    EXPECT_EQ(irqs.back().first, 1);
    riotcore_signal(riot, 7, 0);
    EXPECT_EQ(irqs.back().first, 0);
    EXPECT_EQ(read_at(2026, RIOT_A_FLAGS), 0x00);

    /* with the PA7 interrupt off the flag is seen but nothing asserted */
    store_at(2030, RIOT_A_EDGE | 0, 0);
    // Edge control 0 selects the falling edge with its interrupt off, so the next signal matches
    // and sets the flag while the line stays as it is.
    size_t n = irqs.size();
    riotcore_signal(riot, 7, 0);
    EXPECT_EQ(irqs.size(), n);
    EXPECT_EQ(read_at(2031, RIOT_A_FLAGS), 0x40);
}

TEST_F(RiotcoreTest, ReadsAfterReset)
{
    const cycle_count_t C = 4000;
    run_to(C);
    riotcore_reset(riot);
    // The first reset came from SetUp.
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(read_at(C, RIOT_A_TIMER_READ), 255);
    EXPECT_EQ(read_at(C + 1, RIOT_A_TIMER_READ), 254);
    EXPECT_EQ(read_at(C + 255, RIOT_A_TIMER_READ), 0);
    // After a reset the timer loses one per cycle from 255. It reads 0 at C + 255 and goes on with
    // 254, by the same rule as after a written count: 255 less the cycles since zero.
    EXPECT_EQ(read_at(C + 256, RIOT_A_TIMER_READ), 254);
    EXPECT_EQ(read_at(C + 300, RIOT_A_FLAGS), 0);
}

TEST_F(RiotcoreTest, PortsAndDirectionRegisters)
{
    store_at(2000, 1, 0xF0); /* DDRA */
    store_at(2001, 0, 0x5A); /* ORA */
    store_at(2002, 0, 0x5A); /* unchanged: still reported */
    // Pins set as inputs are reported high: the value is the output register with the inverted
    // direction bits added. Direction $F0 gives $0F with an empty output register and $5A | $0F =
    // $5F after the store.
    EXPECT_EQ(pa_stores, (std::vector<BYTE>{ 0x0F, 0x5F, 0x5F }));
    store_at(2003, 3, 0xFF);
    store_at(2004, 2, 0x81);
    EXPECT_EQ(pb_stores, (std::vector<BYTE>{ 0x00, 0x81 }));
    // Port reads return the hook's value as it is, with no direction or output bits mixed in.
    EXPECT_EQ(read_at(2005, 0), 0x12);
    EXPECT_EQ(read_at(2006, 1), 0xF0);
    EXPECT_EQ(read_at(2007, 2), 0x34);
    EXPECT_EQ(read_at(2008, 3), 0xFF);
    /* the reset keeps them */
    riotcore_reset(riot);
    EXPECT_EQ(read_at(2009, 1), 0xF0);
}

TEST_F(RiotcoreTest, ClockRebaseKeepsTimer)
{
    // Jumps ahead without running the cycles between; the reset that follows starts the timer
    // afresh from the new clock.
    clk = 3000000;
    riotcore_reset(riot);
    store_at(3000010, RIOT_A_TIMER_WRITE | RIOT_A_IRQ | 3, 200); /* 1024 per count */
    run_to(3100000);
    BYTE before = read_at(3100000, RIOT_A_TIMER_READ | RIOT_A_IRQ);
    const cycle_count_t amount = 2000000;
    // The clock, the pending alarms and the clocks kept inside the core must all move by the same
    // amount. If one were left out, the timer value or the cycle of its interrupt would be wrong.
    clk -= amount;
    alarm_context_shift_clocks(actx, amount, -1);
    riotcore_clk_overflow_callback(amount, riot);
    EXPECT_EQ(read_at(clk, RIOT_A_TIMER_READ | RIOT_A_IRQ), before);
    irqs.clear();
    // 200 at a prescale of 1024 reaches zero after 199 * 1024 = 203776 cycles, which is 1203786 on
    // the shifted clock.
    run_to(3000010 + 199 * 1024 - amount);
    ASSERT_EQ(irqs.size(), 1u);
    EXPECT_EQ(irqs[0], (std::pair<int, cycle_count_t>{ 1, 3000010 + 199 * 1024 - amount }));
}

/* ---- snapshot ---- */

TEST_F(RiotcoreTest, SnapshotRoundTripKeepsReadsAndInterruptClock)
{
    store_at(2000, 1, 0xF0);
    store_at(2001, 0, 0xA5);
    store_at(2002, 3, 0x0F);
    store_at(2003, 2, 0x3C);
    store_at(2004, RIOT_A_EDGE | 1, 0);
    store_at(2005, RIOT_A_TIMER_WRITE | RIOT_A_IRQ | 2, 9); /* 64 per count */
    // Three full periods and 17 cycles into the fourth, so the snapshot has to keep the position
    // within a period and not just the count.
    const cycle_count_t X = 2005 + 3 * 64 + 17;             /* mid-count */
    run_to(X);
    std::string path = snap_path("rt");
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(riotcore_snapshot_write_module(riot, s), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    // Samples the core every 5 cycles and adds the recorded line changes with their clocks. The
    // timer itself is not read, because that would lower the interrupt being watched.
    auto trace = [&]() {
        std::vector<int> v;
        irqs.clear();
        for (cycle_count_t c = X; c < X + 800; c += 5) {
            run_to(c);
            v.push_back(riotcore_read(riot, 1));
            v.push_back(riotcore_read(riot, 3));
            v.push_back(riot->edge_ctrl);
            v.push_back(riot->irq_flags);
        }
        for (auto &p : irqs) {
            v.push_back(p.first);
            v.push_back((int)p.second);
        }
        return v;
    };
    std::vector<int> a = trace();
    // The timer reaches zero at 2005 + 8 * 64 = 2517, inside the traced range; without that
    // interrupt the comparison would say little about timing.
    ASSERT_FALSE(irqs.empty());

    riotcore_reset(riot);
    // Gives the core a different timer state, so a matching second trace must come from the
    // snapshot.
    store_at(clk + 1, RIOT_A_TIMER_WRITE | 3, 77);
    // The module stores the timer relative to the current clock, so the clock must be back at X
    // before it is read.
    clk = X;
    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(riotcore_snapshot_read_module(riot, s), 0);
    snapshot_close(s);
    EXPECT_EQ(restored, 0);
    // Checked in the register array because reading the port would return the hook's value.
    EXPECT_EQ(riot->regs[0], 0xA5);
    EXPECT_EQ(riot->regs[2], 0x3C);
    EXPECT_EQ(a, trace());
    std::remove(path.c_str());
}

/* Hand-made modules: the interrupt line follows the saved bit both ways,
   and a prescale the chip cannot have refuses the module. */
TEST_F(RiotcoreTest, SnapshotReadChecksModule)
{
    std::string path = snap_path("bad");
    // The fields carry no names, so they must be written in the order the core reads them: port
    // registers, edge control, flags, timer and prescale, then the last two fields as zero.
    auto make = [&](BYTE major, BYTE flags, WORD prescale) {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "RIOTTEST", major, 0);
        ASSERT_NE(m, nullptr);
        const BYTE regs[4] = { 0, 0, 0, 0 };
        snapshot_module_write_byte_array(m, regs, 4);
        snapshot_module_write_byte(m, 0);
        snapshot_module_write_byte(m, flags);
        snapshot_module_write_byte(m, 10);
        snapshot_module_write_word(m, prescale);
        snapshot_module_write_word(m, 0);
        snapshot_module_write_byte(m, 0);
        snapshot_module_close(m);
        ASSERT_EQ(snapshot_close(s), 0);
    };
    // Returns -2 when the file cannot be opened, to keep that apart from the -1 of a refused
    // module.
    auto load = [&]() {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
        if (s == nullptr)
            return -2;
        int r = riotcore_snapshot_read_module(riot, s);
        snapshot_close(s);
        return r;
    };

    make(0, 0x81, 8);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(riot->irq_line, 1);
    EXPECT_EQ(riot->irq_flags, 0x80);
    make(0, 0x00, 8);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(restored, 0);
    EXPECT_EQ(riot->irq_line, 0);

    // The prescales 1, 8, 64 and 1024 are accepted. Others are refused, powers of two such as 2
    // and 4096 included, and so is a higher major version.
    struct { BYTE major; WORD prescale; int result; } rows[] = {
        { 0, 1, 0 }, { 0, 64, 0 }, { 0, 1024, 0 }, { 0, 0, -1 }, { 0, 2, -1 },
        { 0, 4096, -1 }, { 1, 8, -1 },
    };
    for (auto &r : rows) {
        make(r.major, 0, r.prescale);
        EXPECT_EQ(load(), r.result) << "major " << (int)r.major << " prescale " << r.prescale;
    }
    std::remove(path.c_str());
    EXPECT_EQ(load(), -2);
}

} // namespace
