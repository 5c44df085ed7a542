/* Tests of the interrupt status: sources, IRQ levels and NMI edges with
 * their clocks, cycle stealing, the delay rules the CPU loops apply, the
 * requests (trap, reset, monitor, DMA), clock shifts and both snapshot
 * layouts. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "framework/interrupt.h"
#include "framework/snapshot.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

/* A status with three sources on the test's own CPU clock, installed as the
   main CPU's for the test. */
class InterruptTest : public ::testing::Test {
  public:
    void SetUp() override
    {
        saved_status = maincpu_int_status;
        cs = interrupt_status_new(&clk);
        interrupt_status_init(cs, &opinfo);
        cia1 = interrupt_add_source(cs, "CIA1");
        cia2 = interrupt_add_source(cs, "CIA2");
        vic = interrupt_add_source(cs, "VICII");
        maincpu_int_status = cs;
        clk = 1000;
    }
    void TearDown() override
    {
        interrupt_status_destroy(cs);
        maincpu_int_status = saved_status;
    }

    interrupt_status_t *cs = nullptr;
    cycle_count_t clk = 0; /* the CPU's clock */
    DWORD opinfo = 0;
    unsigned int cia1 = 0, cia2 = 0, vic = 0;
    interrupt_status_t *saved_status = nullptr;
};

TEST_F(InterruptTest, SourcesAreNumberedAndNamed)
{
    EXPECT_EQ(cia1, 0u);
    EXPECT_EQ(cia2, 1u);
    EXPECT_EQ(vic, 2u);
    EXPECT_EQ(cs->num_ints, 3u);
    EXPECT_STREQ(cs->int_name[2], "VICII");
    EXPECT_EQ(interrupt_get_source_bits(cs, vic), 0);
    EXPECT_EQ(cs->global_pending_int, 0u);
}

TEST_F(InterruptTest, IrqIsALevelHeldByEachAssertingSource)
{
    interrupt_set_irq(cs, cia1, 1, 100);
    EXPECT_EQ(cs->global_pending_int, INTFLAG_IRQ);
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->irq_clk, 100u);
    EXPECT_NE(interrupt_get_irq(cs, cia1), 0);

    /* A source already holding IRQ changes nothing. */
    interrupt_set_irq(cs, cia1, 1, 150);
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->irq_clk, 100u);

    /* A second source asserting later restarts the delay. */
    interrupt_set_irq(cs, vic, 1, 180);
    EXPECT_EQ(cs->nirq, 2);
    EXPECT_EQ(cs->irq_clk, 180u);

    interrupt_set_irq(cs, cia1, 0, 200);
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->global_pending_int, INTFLAG_IRQ);
    /* Releasing a source that does not hold IRQ does nothing. */
    interrupt_set_irq(cs, cia2, 0, 210);
    EXPECT_EQ(cs->nirq, 1);
    interrupt_set_irq(cs, vic, 0, 220);
    EXPECT_EQ(cs->nirq, 0);
    EXPECT_EQ(cs->global_pending_int, 0u);
    EXPECT_EQ(interrupt_get_source_bits(cs, vic), 0);
}

TEST_F(InterruptTest, UnknownSourcesAndMissingRecordsAreIgnored)
{
    interrupt_set_irq(cs, 3, 1, 10);
    interrupt_set_nmi(cs, 99, 1, 10);
    interrupt_restore_irq(cs, 3, 1);
    EXPECT_EQ(cs->global_pending_int, 0u);
    EXPECT_EQ(cs->nirq, 0);
    EXPECT_EQ(interrupt_get_irq(cs, 3), 0);
    interrupt_set_irq(nullptr, 0, 1, 10);
    interrupt_trigger_reset(nullptr, 10);
    EXPECT_EQ(interrupt_get_nmi(nullptr, 0), 0);
}

TEST_F(InterruptTest, NmiIsAnEdgeClearedOnlyWhenTaken)
{
    interrupt_set_nmi(cs, cia2, 1, 300);
    EXPECT_EQ(cs->global_pending_int, INTFLAG_NMI);
    EXPECT_EQ(cs->nmi_clk, 300u);
    EXPECT_EQ(cs->nnmi, 1);

    /* Released and asserted again before the CPU took it: still one NMI,
       counted from the first edge. */
    interrupt_set_nmi(cs, cia2, 0, 301);
    EXPECT_EQ(cs->global_pending_int, INTFLAG_NMI);
    EXPECT_EQ(cs->nnmi, 0);
    interrupt_set_nmi(cs, cia2, 1, 302);
    EXPECT_EQ(cs->nmi_clk, 300u);
    EXPECT_EQ(cs->nnmi, 1);

    /* A second source while the line is held makes no new edge. */
    interrupt_set_nmi(cs, cia1, 1, 310);
    EXPECT_EQ(cs->nnmi, 2);
    EXPECT_EQ(cs->nmi_clk, 300u);

    interrupt_ack_nmi(cs);
    EXPECT_EQ(cs->global_pending_int, 0u);
    /* Still held by both: no edge until all let go and one asserts. */
    interrupt_set_nmi(cs, cia2, 0, 320);
    interrupt_set_nmi(cs, cia2, 1, 330);
    EXPECT_EQ(cs->global_pending_int, 0u);
    interrupt_set_nmi(cs, cia2, 0, 340);
    interrupt_set_nmi(cs, cia1, 0, 341);
    interrupt_set_nmi(cs, cia1, 1, 350);
    EXPECT_EQ(cs->global_pending_int, INTFLAG_NMI);
    EXPECT_EQ(cs->nmi_clk, 350u);
}

static int nmi_hook_runs;
static void count_nmi_hook(void)
{
    nmi_hook_runs++;
}

TEST_F(InterruptTest, TakingAnNmiRunsTheHook)
{
    nmi_hook_runs = 0;
    interrupt_set_nmi_hook(cs, count_nmi_hook);
    interrupt_set_nmi(cs, cia2, 1, 10);
    interrupt_ack_nmi(cs);
    EXPECT_EQ(nmi_hook_runs, 1);
    EXPECT_EQ(cs->global_pending_int & INTFLAG_NMI, 0u);
}

/* The delay rules, with an IRQ and an NMI stamped at clock 100. */
TEST_F(InterruptTest, DelayRules)
{
    struct Case {
        const char *what;
        cycle_count_t clk;
        DWORD info;
        int i_flag;
        int irq_due;
        int nmi_due;
    };
    const Case cases[] = {
        {"one cycle after", 101, 0, 0, 0, 0},
        {"two cycles after", 102, 0, 0, 1, 1},
        {"same-page branch, two after", 102, OPINFO_DELAYS_INTERRUPT, 0, 0, 0},
        {"same-page branch, three after", 103, OPINFO_DELAYS_INTERRUPT, 0, 1, 1},
        {"I set", 110, 0, 1, 0, 1},
        {"SEI just set I", 110, 0x78 | OPINFO_DISABLES_IRQ, 1, 1, 1},
        {"CLI just cleared I", 110, 0x58 | OPINFO_ENABLES_IRQ, 0, 0, 1},
        {"instruction after CLI", 110, 0xEA, 0, 1, 1},
    };
    interrupt_set_irq(cs, cia1, 1, 100);
    interrupt_set_nmi(cs, cia2, 1, 100);
    for (const Case &k : cases) {
        opinfo = k.info;
        EXPECT_EQ(interrupt_check_irq_delay(cs, k.clk, k.i_flag), k.irq_due) << k.what;
        EXPECT_EQ(interrupt_check_nmi_delay(cs, k.clk), k.nmi_due) << k.what;
    }
}

TEST_F(InterruptTest, StolenCyclesMoveThePendingClocks)
{
    clk = 150;
    interrupt_set_irq(cs, vic, 1, 100);
    interrupt_set_nmi(cs, cia2, 1, 120);
    dma_steal_maincpu_cycles(150, 40, 0);
    EXPECT_EQ(clk, 190u);
    EXPECT_EQ(cs->irq_clk, 140u);
    EXPECT_EQ(cs->nmi_clk, 160u);
    EXPECT_EQ(cs->num_last_stolen_cycles, 40);
    EXPECT_EQ(cs->last_stolen_cycles_clk, 190u);

    /* An IRQ asserted during the run counts from its end minus one. */
    interrupt_set_irq(cs, cia1, 1, 170);
    EXPECT_EQ(cs->irq_clk, 189u);
    /* One asserted after the run counts from its own clock. */
    interrupt_set_irq(cs, cia2, 1, 195);
    EXPECT_EQ(cs->irq_clk, 195u);
}

TEST_F(InterruptTest, AdjacentStealsAddUp)
{
    clk = 500;
    dma_steal_maincpu_cycles(500, 3, 0);
    dma_steal_maincpu_cycles(503, 40, 1);
    EXPECT_EQ(cs->num_last_stolen_cycles, 43);
    EXPECT_EQ(cs->last_stolen_cycles_clk, 544u);
    EXPECT_EQ(clk, 543u);
    /* Not adjacent (the extra cycle moved the end): a new run. */
    dma_steal_maincpu_cycles(543, 2, 0);
    EXPECT_EQ(cs->num_last_stolen_cycles, 2);
    /* Nothing stolen: nothing changes. */
    dma_steal_maincpu_cycles(600, 0, 5);
    EXPECT_EQ(clk, 545u);
    EXPECT_EQ(cs->last_stolen_cycles_clk, 545u);
}

TEST_F(InterruptTest, ShiftingClocks)
{
    interrupt_set_irq(cs, cia1, 1, 5000);
    interrupt_set_nmi(cs, cia2, 1, 300);
    clk = 1000;
    dma_steal_maincpu_cycles(1000, 10, 0); /* end 1010; irq 5010, nmi 310 */

    interrupt_shift_clocks(cs, 1000, -1);
    EXPECT_EQ(cs->irq_clk, 4010u);
    EXPECT_EQ(cs->nmi_clk, 0u); /* not above the amount: 0 */
    EXPECT_EQ(cs->last_stolen_cycles_clk, 10u);
    interrupt_shift_clocks(cs, 100, 1);
    EXPECT_EQ(cs->irq_clk, 4110u);
    EXPECT_EQ(cs->nmi_clk, 100u);
    EXPECT_EQ(cs->last_stolen_cycles_clk, 110u);
    interrupt_shift_clocks(cs, 100, 0);
    EXPECT_EQ(cs->irq_clk, 4110u);
}

/* The "wrong nirq" report: a source bit restored from a snapshot whose
   counts said nobody held IRQ. The state stays as it was. */
TEST_F(InterruptTest, ReleasingWithAWrongCountIsReported)
{
    cs->counting = 0;
    interrupt_restore_irq(cs, cia1, 1);
    interrupt_restore_nmi(cs, cia2, 1);
    EXPECT_EQ(cs->nirq, 0);

    LogCapture log;
    interrupt_set_irq(cs, cia1, 0, 10);
    interrupt_set_nmi(cs, cia2, 0, 10);
    EXPECT_EQ(log.text(), "interrupt_set_irq(): wrong nirq!\ninterrupt_set_nmi(): wrong nnmi!\n");
    EXPECT_NE(interrupt_get_irq(cs, cia1), 0);
    EXPECT_NE(interrupt_get_nmi(cs, cia2), 0);
    EXPECT_EQ(cs->nirq, 0);
    EXPECT_EQ(cs->nnmi, 0);
}

struct TrapCall {
    int count = 0;
    WORD pc = 0;
    void *data = nullptr;
};

static void record_trap(WORD pc, void *data)
{
    TrapCall *t = (TrapCall *)data;
    t->count++;
    t->pc = pc;
}

TEST_F(InterruptTest, OneShotTrapRunsOnceWithTheLatestRequest)
{
    TrapCall first, second;
    interrupt_maincpu_trigger_trap(record_trap, &first);
    interrupt_maincpu_trigger_trap(record_trap, &second); /* replaces it */
    EXPECT_EQ(cs->global_pending_int, INTFLAG_TRAP);
    interrupt_do_trap(cs, 0xE5CD);
    EXPECT_EQ(cs->global_pending_int, 0u);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.pc, 0xE5CD);
}

static int reset_hook_runs;
static interrupt_status_t *reset_hook_status;
static interrupt_flag_t reset_hook_saw;
static void reset_hook(void)
{
    reset_hook_runs++;
    reset_hook_saw = reset_hook_status->global_pending_int;
}

TEST_F(InterruptTest, RequestsSetAndClearTheirFlags)
{
    struct Case {
        void (*on)(interrupt_status_t *);
        void (*off)(interrupt_status_t *);
        interrupt_flag_t flag;
    };
    const Case cases[] = {
        {interrupt_monitor_trap_on, interrupt_monitor_trap_off, INTFLAG_MONITOR},
        {interrupt_trigger_dma, interrupt_ack_dma, INTFLAG_DMA},
        {[](interrupt_status_t *s) { interrupt_trigger_reset(s, 0); }, interrupt_ack_reset,
         INTFLAG_RESET},
    };
    for (const Case &k : cases) {
        k.on(cs);
        EXPECT_EQ(cs->global_pending_int, k.flag);
        k.off(cs);
        EXPECT_EQ(cs->global_pending_int, 0u);
    }

    /* The reset hook runs after the flag is cleared. */
    reset_hook_runs = 0;
    reset_hook_status = cs;
    interrupt_set_reset_hook(cs, reset_hook);
    interrupt_trigger_reset(cs, 5);
    interrupt_ack_reset(cs);
    EXPECT_EQ(reset_hook_runs, 1);
    EXPECT_EQ(reset_hook_saw, 0u);
}

TEST_F(InterruptTest, ResetKeepsSourcesAndClearsEverythingElse)
{
    TrapCall t;
    interrupt_set_irq(cs, cia1, 1, 100);
    interrupt_set_nmi(cs, cia2, 1, 100);
    interrupt_maincpu_trigger_trap(record_trap, &t);
    interrupt_set_nmi_hook(cs, count_nmi_hook);
    interrupt_set_reset_hook(cs, reset_hook);
    dma_steal_maincpu_cycles(clk, 4, 0);

    interrupt_status_reset(cs);
    EXPECT_EQ(cs->num_ints, 3u);
    EXPECT_STREQ(cs->int_name[0], "CIA1");
    EXPECT_EQ(cs->last_opcode_info, &opinfo);
    for (unsigned int i = 0; i < 3; i++) {
        EXPECT_EQ(cs->pending_int[i], 0);
    }
    EXPECT_EQ(cs->global_pending_int, 0u);
    EXPECT_EQ(cs->nirq, 0);
    EXPECT_EQ(cs->nnmi, 0);
    EXPECT_EQ(cs->irq_clk, 0u);
    EXPECT_EQ(cs->nmi_clk, 0u);
    EXPECT_EQ(cs->trap_func, nullptr);
    EXPECT_EQ(cs->nmi_hook, nullptr);
    EXPECT_EQ(cs->reset_hook, nullptr);
    EXPECT_EQ(cs->num_last_stolen_cycles, 0);
    EXPECT_EQ(cs->last_stolen_cycles_clk, 0u);
    /* Sources work as before. */
    interrupt_set_irq(cs, cia1, 1, 7);
    EXPECT_EQ(cs->nirq, 1);
}

/* ------------------------------------------------------------------------ */
/* Snapshots */

class InterruptSnapshotTest : public InterruptTest {
  public:
    void SetUp() override
    {
        InterruptTest::SetUp();
        ASSERT_TRUE(tmp.ok());
        path = tmp.file("int.zsn");
    }

    /* Writes one module "INT" with the given layouts of `from`. */
    void write(const interrupt_status_t *from, bool old_layout, bool new_layout)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "INT", 1, 0);
        ASSERT_NE(m, nullptr);
        if (old_layout) {
            ASSERT_EQ(interrupt_write_snapshot(from, m), 0);
        }
        if (new_layout) {
            ASSERT_EQ(interrupt_write_new_snapshot(from, m), 0);
        }
        ASSERT_EQ(snapshot_module_close(m), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }

    /* Writes raw dwords as the module's content. */
    void write_raw(std::initializer_list<DWORD> values)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "INT", 1, 0);
        for (DWORD v : values) {
            ASSERT_EQ(snapshot_module_write_dword(m, v), 0);
        }
        ASSERT_EQ(snapshot_module_close(m), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }

    /* Reads both layouts into `to`, as the CPU modules do. */
    void read(interrupt_status_t *to, int *old_rc, int *new_rc)
    {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_open(s, "INT", &major, &minor);
        ASSERT_NE(m, nullptr);
        *old_rc = interrupt_read_snapshot(to, m);
        *new_rc = interrupt_read_new_snapshot(to, m);
        snapshot_module_close(m);
        snapshot_close(s);
    }

    TestTempDir tmp;
    std::string path; /* the snapshot file, in tmp */
};

TEST_F(InterruptSnapshotTest, BothLayoutsRoundTrip)
{
    clk = 2000;
    interrupt_set_irq(cs, cia1, 1, 1990);
    interrupt_set_irq(cs, vic, 1, 1995);
    interrupt_set_nmi(cs, cia2, 1, 1980);
    dma_steal_maincpu_cycles(2000, 5, 1);
    ASSERT_NO_FATAL_FAILURE(write(cs, true, true));

    interrupt_status_t *back = interrupt_status_new(&clk);
    DWORD info = 0;
    interrupt_status_init(back, &info);
    for (const char *n : {"CIA1", "CIA2", "VICII"})
        interrupt_add_source(back, n);
    back->global_pending_int = INTFLAG_TRAP;
    back->pending_int[2] = INTERRUPT_SOURCE_NMI;

    int old_rc = 0, new_rc = 0;
    ASSERT_NO_FATAL_FAILURE(read(back, &old_rc, &new_rc));
    EXPECT_EQ(old_rc, 0);
    EXPECT_EQ(new_rc, 0);
    EXPECT_EQ(back->irq_clk, cs->irq_clk);
    EXPECT_EQ(back->nmi_clk, cs->nmi_clk);
    EXPECT_EQ(back->num_last_stolen_cycles, 5);
    EXPECT_EQ(back->last_stolen_cycles_clk, 2006u);
    EXPECT_EQ(back->nirq, 2);
    EXPECT_EQ(back->nnmi, 1);
    EXPECT_EQ(back->global_pending_int, INTFLAG_IRQ | INTFLAG_NMI);
    EXPECT_EQ(back->counting, 0);
    /* The old layout's read cleared the source words; the chips restore them
       without touching the counts. */
    EXPECT_EQ(back->pending_int[2], 0);
    interrupt_restore_irq(back, 0, 1);
    interrupt_restore_irq(back, 2, 1);
    interrupt_restore_nmi(back, 1, 1);
    EXPECT_EQ(back->nirq, 2);
    EXPECT_EQ(back->nnmi, 1);
    for (unsigned int i = 0; i < 3; i++) {
        EXPECT_EQ(back->pending_int[i], cs->pending_int[i]) << i;
    }
    interrupt_status_destroy(back);
}

/* An older snapshot without the new layout: counting stays on and the chips'
   restore calls rebuild the counts and flags. */
TEST_F(InterruptSnapshotTest, OldLayoutAloneRebuildsCounts)
{
    interrupt_set_irq(cs, vic, 1, 700);
    ASSERT_NO_FATAL_FAILURE(write(cs, true, false));
    interrupt_status_reset(cs);

    int old_rc = -5, new_rc = -5;
    ASSERT_NO_FATAL_FAILURE(read(cs, &old_rc, &new_rc));
    EXPECT_EQ(old_rc, 0);
    EXPECT_EQ(new_rc, 0);
    EXPECT_EQ(cs->counting, 1);
    EXPECT_EQ(cs->irq_clk, 700u);
    EXPECT_EQ(cs->global_pending_int, 0u);

    interrupt_restore_irq(cs, vic, 1);
    interrupt_restore_irq(cs, cia1, 1);
    EXPECT_EQ(cs->nirq, 2);
    EXPECT_EQ(cs->global_pending_int, INTFLAG_IRQ);
    interrupt_restore_irq(cs, cia1, 0);
    interrupt_restore_irq(cs, cia2, 0); /* not holding: nothing */
    EXPECT_EQ(cs->nirq, 1);
    interrupt_restore_irq(cs, vic, 0);
    EXPECT_EQ(cs->global_pending_int, 0u);

    /* NMI: an assertion raises the edge; a release clears it only when the
       NMI was stamped at the CPU's current clock. */
    cs->nmi_clk = clk;
    interrupt_restore_nmi(cs, cia2, 1);
    EXPECT_EQ(cs->global_pending_int, INTFLAG_NMI);
    EXPECT_EQ(cs->nnmi, 1);
    interrupt_restore_nmi(cs, cia2, 0);
    EXPECT_EQ(cs->global_pending_int, 0u);
    EXPECT_EQ(cs->nnmi, 0);
    cs->nmi_clk = clk - 1;
    interrupt_restore_nmi(cs, cia2, 1);
    interrupt_restore_nmi(cs, cia2, 0);
    EXPECT_EQ(cs->global_pending_int, INTFLAG_NMI);
}

/* A drive's status restored while the computer's clock runs elsewhere: the
   release compares with the clock of the CPU that owns the status. */
TEST_F(InterruptSnapshotTest, RestoreComparesWithTheOwningCpusClock)
{
    cycle_count_t drive_clk = 400;
    interrupt_status_t *drive = interrupt_status_new(&drive_clk);
    DWORD info = 0;
    interrupt_status_init(drive, &info);
    unsigned int via = interrupt_add_source(drive, "VIA1");
    drive->counting = 1;

    drive->nmi_clk = clk; /* the computer's clock, not the drive's */
    interrupt_restore_nmi(drive, via, 1);
    interrupt_restore_nmi(drive, via, 0);
    EXPECT_EQ(drive->global_pending_int, INTFLAG_NMI);

    drive->global_pending_int = 0;
    drive->nmi_clk = drive_clk;
    interrupt_restore_nmi(drive, via, 1);
    interrupt_restore_nmi(drive, via, 0);
    EXPECT_EQ(drive->global_pending_int, 0u);
    interrupt_status_destroy(drive);
}

TEST_F(InterruptSnapshotTest, TruncatedOldLayoutFails)
{
    ASSERT_NO_FATAL_FAILURE(write_raw({1, 2, 3}));
    int old_rc = 0, new_rc = 0;
    ASSERT_NO_FATAL_FAILURE(read(cs, &old_rc, &new_rc));
    EXPECT_EQ(old_rc, -1);
}

/* Values from a file are checked: only NMI and IRQ requests are taken (a
   stale trap, reset or monitor request must not act), the IRQ flag follows
   the count, and the counts cannot exceed the number of sources. */
TEST_F(InterruptSnapshotTest, RestoredFlagsAndCountsAreBounded)
{
    struct Case {
        DWORD nirq, nnmi, flags;
        int want_nirq, want_nnmi;
        interrupt_flag_t want_flags;
    };
    const Case cases[] = {
        {1, 0, 0x3F, 1, 0, INTFLAG_NMI | INTFLAG_IRQ},
        {99, 7, INTFLAG_TRAP | INTFLAG_RESET, 3, 3, INTFLAG_IRQ},
        {0, 0, INTFLAG_IRQ | INTFLAG_MONITOR, 0, 0, 0},
        {0xFFFFFFFF, 2, INTFLAG_NMI, 3, 2, INTFLAG_NMI | INTFLAG_IRQ},
    };
    for (const Case &k : cases) {
        ASSERT_NO_FATAL_FAILURE(write_raw({10, 20, 0, 0, k.nirq, k.nnmi, k.flags}));
        int old_rc = -5, new_rc = -5;
        ASSERT_NO_FATAL_FAILURE(read(cs, &old_rc, &new_rc));
        EXPECT_EQ(old_rc, 0);
        EXPECT_EQ(new_rc, 0);
        EXPECT_EQ(cs->nirq, k.want_nirq) << k.nirq;
        EXPECT_EQ(cs->nnmi, k.want_nnmi) << k.nnmi;
        EXPECT_EQ(cs->global_pending_int, k.want_flags) << k.flags;
        EXPECT_EQ(cs->counting, 0);
    }
}

} // namespace
