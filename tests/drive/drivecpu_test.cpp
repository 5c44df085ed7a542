/* drivecpu_test.cpp - a drive's 6502 on the flat test map, run by
 * drivecpu_execute as the computer's accesses run it: the functional test
 * image at 1 and 2 MHz, the conversion of main cycles into bursts of drive
 * cycles, interrupt timing, the idle traps, byte ready and V, JAM and its
 * answers, the fetch window of the live map, the menu's reset, clock
 * rebasing and the "DRIVECPU%d" module. */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "app/machine.h"
#include "app/main.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/module_fixture.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "monitor/mon.h"
#include "storage/diskimage_fixture.h"
#include "support/drivebus.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/testdata.h"

// 6502 test programs as byte arrays, defined elsewhere. Their sizes come as separate variables
// because sizeof cannot be used on an array declared without a length.
extern const unsigned char a65_drvint[], a65_drvvflag[], a65_drvram8000[];
extern const size_t a65_drvint_size, a65_drvvflag_size, a65_drvram8000_size;

namespace
{

/* ------------------------------------------------------------------------ */
/* Helpers */

#define PAL_FRAME 19656u

// Gives each test a 1541 as drive 8 on flat RAM, with its own clock at 0 and the main clock taken
// as synced at 1000. TearDown puts machine_jam back, so a test may install its own answer function
// without undoing it.
class DriveCpuTest : public ::testing::Test
{
  protected:
    drive_context_t *drv = nullptr;

    void SetUp() override { drv = drivebus_setup(0, DRIVE_TYPE_1541, 1000); }
    void TearDown() override { drivecpu_jam_func = machine_jam; }

    void poke(WORD addr, std::initializer_list<BYTE> bytes)
    {
        std::vector<BYTE> v(bytes);
        drivebus_poke(addr, v.data(), v.size());
    }
    void poke(WORD addr, const unsigned char *code, size_t size) { drivebus_poke(addr, code, size); }
    // Stores the target low byte first, as the 6502 reads its vectors: $0500 becomes 00 05.
    void vector(WORD at, WORD target) { poke(at, {(BYTE)target, (BYTE)(target >> 8)}); }
    // Moves the program counter alone; the clock, the other registers and a pending interrupt stay
    // as they are, so a second start within a test continues from there.
    void start_at(WORD pc) { drv->cpu->regs.pc = pc; }
    cycle_count_t clock() const { return *drv->clock; }
};

/* The drive cycles and main cycles the functional test image takes to its
   success loop at $3469 on drive 0, run in frame-sized calls; 0 when it
   does not get there. */
struct FunctionalRun {
    cycle_count_t drive_cycles = 0;
    cycle_count_t main_cycles = 0;
};

// The main clock starts at 0, so synced_main_clock is directly the number of main cycles spent.
// The program counter is looked at between calls, which works because the success loop stays on
// its address; the counts are thus rounded up to the end of a call. The limit of 100000 calls ends
// a run that hangs elsewhere, and both counts then stay 0.
FunctionalRun run_functional_test(int type, const std::vector<BYTE> &image)
{
    FunctionalRun r;
    drive_context_t *drv = drivebus_setup(0, type, 0);
    drivebus_poke(0, image.data(), image.size());
    drv->cpu->regs.pc = 0x0400;
    for (unsigned int calls = 0; calls < 100000; calls++) {
        drivebus_run(drv, PAL_FRAME);
        if (drv->cpu->regs.pc == 0x3469) {
            r.drive_cycles = *drv->clock;
            r.main_cycles = drv->cpu->synced_main_clock;
            break;
        }
    }
    return r;
}

/* ------------------------------------------------------------------------ */
/* Real 6502 code */

TEST(DriveCpuProgram, FunctionalTestReachesItsSuccessLoopAtOneAndTwoMegahertz)
{
    std::string path = testdata_path("cpu/6502_functional_test.bin");
    if (path.empty())
        GTEST_SKIP() << "6502 functional test image not found (set ZEMU_TESTDATA)";
    std::vector<BYTE> image = slurp(path);
    // The image has to fill the whole 64 KB, since it is poked from address 0 and brings its own
    // vectors at the top.
    ASSERT_EQ(image.size(), 0x10000u);

    FunctionalRun slow = run_functional_test(DRIVE_TYPE_1541, image);
    ASSERT_GT(slow.drive_cycles, 0u) << "the 1541 never reached $3469";
    FunctionalRun fast = run_functional_test(DRIVE_TYPE_1581, image);
    ASSERT_GT(fast.drive_cycles, 0u) << "the 1581 never reached $3469";

    /* The same drive cycles, half the main cycles, to within a call. */
    long drive_diff = (long)fast.drive_cycles - (long)slow.drive_cycles;
    // The tolerance comes from the rounding to whole calls. A call is 19950 drive cycles on the
    // 1541 and twice that on the 1581, so the two totals may differ by up to 2 * 19950. The casts
    // to long keep a negative difference negative.
    EXPECT_LE(labs(drive_diff), 2L * 19950) << slow.drive_cycles << " " << fast.drive_cycles;
    long main_diff = 2L * fast.main_cycles - (long)slow.main_cycles;
    EXPECT_LE(labs(main_diff), 2L * PAL_FRAME) << slow.main_cycles << " " << fast.main_cycles;
}

/* ------------------------------------------------------------------------ */
/* Catch-up */

TEST_F(DriveCpuTest, MainCyclesBecomeDriveCyclesThroughTheTables)
{
    poke(0x0400, {0x4C, 0x00, 0x04}); /* JMP $0400 */
    start_at(0x0400);
    // The factor is drive cycles per main cycle in 1/65536 steps: 65536 * 1000000 / 985248 =
    // 66517, cut. For 4096 main cycles that is 66517 / 16 = 4157.3125, split into 4157 whole
    // cycles and a fraction of 0.3125 * 65536 = 20480.
    EXPECT_EQ(drive_sync_factor, 66517u);
    EXPECT_EQ(drv->cpu_data->cycles_table[4096], 4157u);
    EXPECT_EQ(drv->cpu_data->fraction_table[4096], 20480u);

    /* One PAL frame: bursts of 4,096 x 4 and 3,272 main cycles. */
    drivebus_run(drv, PAL_FRAME);
    // The fraction is carried from burst to burst, so nothing is lost by splitting: 19656 * 66517
    // = 1307458152, which is 19950 * 65536 with a remainder of 14952. The clock may pass the stop
    // clock because an instruction is finished once begun; with a 3-cycle JMP that is at most 2
    // cycles.
    EXPECT_EQ(drv->cpu->stop_clock, 19950u);
    EXPECT_EQ(drv->cpu->fraction, 14952u);
    EXPECT_EQ(clock(), 19950u + drv->cpu->overshoot);
    EXPECT_LT(drv->cpu->overshoot, 3u);
    EXPECT_EQ(drv->cpu->synced_main_clock, 1000u + PAL_FRAME);

    // The other main clock gives 65536 * 1000000 / 1022730 = 64079. The factor is global, so the
    // PAL value has to be set again for the tests that follow.
    drive_set_machine_parameter(1022730);
    EXPECT_EQ(drive_sync_factor, 64079u);
    drive_set_machine_parameter(985248);
    EXPECT_EQ(drive_sync_factor, 66517u);
}

TEST_F(DriveCpuTest, A1581RunsTwiceTheCyclesOfA1541)
{
    drv = drivebus_setup(0, DRIVE_TYPE_1581, 1000);
    EXPECT_EQ(drv->drive->cpu_speed, 2);
    poke(0x0400, {0x4C, 0x00, 0x04});
    start_at(0x0400);
    drivebus_run(drv, PAL_FRAME);
    // The unrounded count for a frame is about 19950.23, and its double 39900.46 is still cut to
    // 39900.
    EXPECT_EQ(drv->cpu->stop_clock, 2u * 19950);
}

TEST_F(DriveCpuTest, AMainClockBehindTheDriveRunsNothing)
{
    poke(0x0400, {0x4C, 0x00, 0x04});
    start_at(0x0400);
    // The main clock of 500 lies before the synced 1000. Taken as an unsigned distance that would
    // be a gigantic gap; instead the drive stands still and adopts 500 as the new point to count
    // from.
    drivecpu_execute(drv, 500);
    EXPECT_EQ(clock(), 0u);
    EXPECT_EQ(drv->cpu->synced_main_clock, 500u);
}

// Tests both sides of the limit with the same gap of 0x1000000 main cycles. With its own clock at
// 934640 the drive drops the gap, logs it and merely moves the sync point; one cycle less, at
// 934639, and it runs the entire gap.
TEST_F(DriveCpuTest, AGapOfMoreThan16MCyclesIsSkippedOnceTheDriveHasRun)
{
    poke(0x0400, {0x4C, 0x00, 0x04});
    start_at(0x0400);
    *drv->clock = 934640;
    {
        // The inner block ends this capture before the second half opens its own, so the search
        // for "Skipping" there cannot find the first message.
        LogCapture log;
        drivecpu_execute(drv, 1000 + 0x1000000);
        EXPECT_NE(log.text().find("Drive 8: Skipping cycles.\n"), std::string::npos)
            << log.text();
    }
    EXPECT_EQ(clock(), 934640u);
    EXPECT_EQ(drv->cpu->synced_main_clock, 1000u + 0x1000000);

    /* A drive that has not run so long catches up with the whole gap. */
    drv = drivebus_setup(0, DRIVE_TYPE_1541, 1000);
    poke(0x0400, {0x4C, 0x00, 0x04});
    start_at(0x0400);
    *drv->clock = 934639;
    LogCapture log;
    drivecpu_execute(drv, 1000 + 0x1000000);
    EXPECT_EQ(log.text().find("Skipping"), std::string::npos);
    EXPECT_GT(clock(), 934639u + 0x1000000);
}

/* ------------------------------------------------------------------------ */
/* Interrupts */

struct RaisedLine {
    drive_context_t *drv;
    unsigned int source;
    int nmi; /* 0 IRQ, 1 NMI, 2 both */
    alarm_t *alarm;
};

/* The alarm raises the line at its own clock, as a chip's timer does. */
void raise_line(cycle_count_t offset, void *data)
{
    RaisedLine *r = (RaisedLine *)data;
    interrupt_status_t *cs = r->drv->cpu->interrupt_status;
    // The offset says how many cycles late the alarm was served. Subtracting it gives the clock
    // the line was due at: an alarm for 4 that is served at 6 has offset 2 and still raises the
    // line at 4.
    cycle_count_t at = *r->drv->clock - offset;
    if (r->nmi != 1)
        interrupt_set_irq(cs, r->source, 1, at);
    if (r->nmi != 0)
        interrupt_set_nmi(cs, r->source, 1, at);
    // Without this the alarm would stay due and be served again. The line itself remains raised.
    alarm_unset(r->alarm);
}

unsigned int test_source(drive_context_t *drv)
{
    // The static keeps the source number of the first call, so the tests share one source instead
    // of adding a new one each time.
    static unsigned int source = interrupt_add_source(drv->cpu->interrupt_status, "Test");
    return source;
}

/* The boundary at which the line raised at clock `at` was taken: the
   handler's first instruction (STA abs) stores 7 + 4 cycles after it. */
struct Timing {
    cycle_count_t raised;
    cycle_count_t taken;
};

/* drvint.a65 on the drive; the lines (0 IRQ, 1 NMI, 2 both) raised at
   clock `raised`; 100 main cycles run with page $60 logged. */
void run_interrupt_program(drive_context_t *drv, int lines, cycle_count_t raised)
{
    drivebus_poke(0x0400, a65_drvint, a65_drvint_size);
    // Three vectors from $FFFA up, low byte first: NMI $0406, reset $0000, IRQ $0400. The main
    // program starts behind the two handlers, at $040C.
    static const BYTE nmi_irq_vectors[6] = {0x06, 0x04, 0x00, 0x00, 0x00, 0x04};
    drivebus_poke(0xFFFA, nmi_irq_vectors, sizeof nmi_irq_vectors);
    drivebus_log_pages(drv, 0x60, 0x60);
    drv->cpu->regs.pc = 0x040C;
    // The alarm keeps a pointer to this local variable, so it has to be destroyed before the
    // function returns.
    RaisedLine r = {drv, test_source(drv), lines, nullptr};
    r.alarm = alarm_new(drv->cpu->alarms, "TestLine", raise_line, &r);
    alarm_set(r.alarm, raised);
    drivebus_run(drv, 100);
    alarm_destroy(r.alarm);
}

class DriveCpuInterrupt : public DriveCpuTest, public ::testing::WithParamInterface<Timing>
{
};

// An interrupt is taken at an instruction boundary that lies at least 2 cycles after the line was
// raised, or 3 if a taken branch ends there. Raised at 4, boundary 6 will do. Raised at 6, the
// branch's boundary 9 is 3 cycles away and will do. Raised at 7 it is only 2 away, so the
// interrupt waits for 11.
TEST_P(DriveCpuInterrupt, AnIrqWaitsTwoCyclesOrThreeAfterATakenBranch)
{
    run_interrupt_program(drv, 0, GetParam().raised);
    ASSERT_EQ(drivebus_log_count, 1u);
    EXPECT_EQ(drivebus_log[0].addr, 0x6000);
    // The 11 cycles are the interrupt sequence of 7 and the STA absolute of 4, so the subtraction
    // leads back to the boundary.
    EXPECT_EQ(drivebus_log[0].clk - 11, GetParam().taken);
}

/* Boundaries: 4, 6 after a NOP, 9 after a taken BCC, 11 after a NOP. */
INSTANTIATE_TEST_SUITE_P(Clocks, DriveCpuInterrupt,
                         ::testing::Values(Timing{4, 6}, Timing{6, 9}, Timing{7, 11}));

TEST_F(DriveCpuTest, AnNmiRaisedWithAnIrqIsTakenFirst)
{
    run_interrupt_program(drv, 2, 4);
    // The first logged store decides: $6001 is the mark of the NMI handler, $6000 that of the IRQ.
    // More entries are allowed because the IRQ line is still raised and may be served after it.
    ASSERT_GE(drivebus_log_count, 1u);
    EXPECT_EQ(drivebus_log[0].addr, 0x6001);
    EXPECT_EQ(drivebus_log[0].clk, 6u + 7 + 4);
}

TEST_F(DriveCpuTest, AResetLoadsTheVectorAndRestartsTheClockAtSix)
{
    poke(0x0500, {0x4C, 0x00, 0x05});
    vector(0xFFFC, 0x0500);
    drv->cpu->regs.a = 0x12;
    // The call only requests the reset. The log capture starts after it and still sees the
    // message, so the reset is carried out when the drive next runs.
    drivecpu_reset(drv);
    LogCapture log;
    drivebus_run(drv, 100);
    EXPECT_NE(log.text().find("Drive 8: RESET.\n"), std::string::npos) << log.text();
    EXPECT_EQ(drv->cpu->regs.pc, 0x0500u);
    EXPECT_EQ(drv->cpu->regs.a, 0x12) << "the registers keep their values";
    /* 101 drive cycles for 100 main cycles, counted from 0; the reset
       itself moves the clock to 6. */
    EXPECT_EQ(drv->cpu->stop_clock, 101u);
    EXPECT_GE(clock(), 101u);
}

/* ------------------------------------------------------------------------ */
/* Idle traps */

TEST_F(DriveCpuTest, TheIdleTrapContinuesBehindTheLoopWithoutPushing)
{
    poke(0xEC9B, {0x00});
    poke(0xEBFF, {0x4C, 0xFF, 0xEB}); /* JMP $EBFF */
    start_at(0xEC9B);
    drv->drive->idle_method = DRIVE_IDLE_NO_IDLE;
    drivebus_run(drv, 1);
    EXPECT_EQ(drv->cpu->regs.pc, 0xEBFFu);
    EXPECT_EQ(drv->cpu->regs.sp, 0xFF);
    EXPECT_EQ(clock(), 7u);

    drv = drivebus_setup(0, DRIVE_TYPE_1581, 1000);
    poke(0xDAEE, {0x00});
    poke(0xDAF6, {0x4C, 0xF6, 0xDA});
    start_at(0xDAEE);
    drivebus_run(drv, 1);
    EXPECT_EQ(drv->cpu->regs.pc, 0xDAF6u);
    EXPECT_EQ(drv->cpu->regs.sp, 0xFF);
    EXPECT_EQ(clock(), 7u);
}

/* An alarm that notes how late it ran and removes itself. */
struct CountedAlarm {
    std::vector<cycle_count_t> calls;
    alarm_t *alarm = nullptr;

    CountedAlarm(drive_context_t *drv, cycle_count_t at)
    {
        alarm = alarm_new(drv->cpu->alarms, "TestAlarm", call, this);
        alarm_set(alarm, at);
    }
    ~CountedAlarm() { alarm_destroy(alarm); }
    static void call(cycle_count_t offset, void *data)
    {
        CountedAlarm *a = (CountedAlarm *)data;
        a->calls.push_back(offset);
        alarm_unset(a->alarm);
    }
};

TEST_F(DriveCpuTest, TrapIdleJumpsToTheNextAlarmOrTheBurstsEnd)
{
    poke(0xEC9B, {0x00});
    poke(0xEBFF, {0x4C, 0x9B, 0xEC}); /* JMP $EC9B: back to the trap */
    start_at(0xEC9B);
    drv->drive->idle_method = DRIVE_IDLE_TRAP_IDLE;

    /* Without an alarm the burst ends on its stop clock exactly. */
    drivebus_run(drv, 1000);
    // 1000 main cycles are 1014 drive cycles. Going round the loop takes 7 cycles for the trap and
    // 3 for the JMP, so without the jump the drive would stop at 1020. Ending on 1014 with no
    // overshoot shows that the trap moved the clock itself.
    EXPECT_EQ(drv->cpu->stop_clock, drv->cpu_data->cycles_table[1000]);
    EXPECT_EQ(clock(), drv->cpu->stop_clock);
    EXPECT_EQ(drv->cpu->overshoot, 0u);

    /* An alarm before the end is reached on its clock, not later. */
    CountedAlarm a(drv, 1500);
    drivebus_run(drv, 1000);
    ASSERT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(a.calls[0], 0u) << "the alarm ran late";
    EXPECT_GT(drv->cpu->stop_clock, 1500u);
    EXPECT_EQ(clock(), drv->cpu->stop_clock);
}

TEST_F(DriveCpuTest, ABrkElsewhereIsTheInterruptSequence)
{
    poke(0x0400, {0x00, 0xEA});
    poke(0x0600, {0x4C, 0x00, 0x06});
    vector(0xFFFE, 0x0600);
    start_at(0x0400);
    // 7 main cycles become 7 drive cycles, exactly the length of a BRK.
    drivebus_run(drv, 7);
    EXPECT_EQ(drv->cpu->regs.pc, 0x0600u);
    EXPECT_EQ(drv->cpu->regs.sp, 0xFC);
    EXPECT_EQ(drivebus_ram[0x1FF], 0x04);
    EXPECT_EQ(drivebus_ram[0x1FE], 0x02);
    EXPECT_TRUE(drivebus_ram[0x1FD] & MOS6510_FLAG_B);
    EXPECT_TRUE(drv->cpu->regs.p & MOS6510_FLAG_I);
}

/* ------------------------------------------------------------------------ */
/* Byte ready and V */

TEST_F(DriveCpuTest, ByteReadySetsVForBvsAndPhpAndClvOrAdcConsumeIt)
{
    // A pending byte ready shows up as V to instructions that look at the flag, and it is used up
    // by those that change V. The program leaves a mark in RAM for each path; the texts after <<
    // describe the failure.
    poke(0x0400, a65_drvvflag, a65_drvvflag_size);
    drv->drive->spin_condition = 0x06;
    drv->drive->byte_ready_pending = 1;
    start_at(0x0400);
    drivebus_run(drv, 100);
    EXPECT_EQ(drivebus_ram[0x0300], 0xAA) << "BVC after CLV was not taken";
    EXPECT_TRUE(drivebus_ram[0x0301] & MOS6510_FLAG_V) << "PHP pushed V clear";
    EXPECT_EQ(drv->drive->byte_ready_pending, 0);

    drv->drive->byte_ready_pending = 1;
    // Clearing the status makes byte ready the only possible source of V for the second entry at
    // $0403. An ADC without overflow then has to clear V and use up the pending byte, just as CLV
    // does.
    drv->cpu->regs.p = 0;
    start_at(0x0403);
    drivebus_run(drv, 100);
    EXPECT_EQ(drivebus_ram[0x0302], 0xBB) << "BVC after ADC without overflow was not taken";
    EXPECT_EQ(drv->drive->byte_ready_pending, 0);
}

/* ------------------------------------------------------------------------ */
/* JAM */

std::vector<std::string> jam_texts;
std::vector<cycle_count_t> jam_clocks;
std::vector<int> jam_answers;

// Stands in for machine_jam with the same variable arguments. It notes the finished text and the
// clock of drive 0, then takes the next answer from the front of jam_answers. Once that list is
// empty it returns JAM_NONE, so a CPU still jammed goes on asking until its burst ends.
int capture_jam(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    jam_texts.push_back(text);
    lib_free(text);
    jam_clocks.push_back(*drive_contexts[0]->clock);
    int answer = jam_answers.empty() ? JAM_NONE : jam_answers.front();
    if (!jam_answers.empty())
        jam_answers.erase(jam_answers.begin());
    return answer;
}

class DriveCpuJam : public DriveCpuTest
{
  protected:
    void SetUp() override
    {
        DriveCpuTest::SetUp();
        // The reset answers raise a line on the computer's own CPU, so its interrupt status must
        // exist. It is created once and cleared for each test, otherwise a reset left pending
        // would satisfy the checks.
        if (maincpu_int_status == nullptr) {
            maincpu_int_status_new();
            maincpu_int_status_init();
        }
        interrupt_status_reset(maincpu_int_status);
        jam_texts.clear();
        jam_clocks.clear();
        jam_answers.clear();
        drivecpu_jam_func = capture_jam;
        // Opcode $02 is one of those that lock up a 6502.
        poke(0xE000, {0x02});
        start_at(0xE000);
    }
};

TEST_F(DriveCpuJam, NoAnswerAsksAgainOneCycleLater)
{
    // 3 main cycles give 3 drive cycles, and an unanswered question costs one, hence the clocks 0,
    // 1 and 2. The program counter stays on the opcode.
    drivebus_run(drv, 3);
    ASSERT_GE(jam_texts.size(), 3u);
    EXPECT_EQ(jam_texts[0], "  1541 CPU: JAM at $E000  ");
    EXPECT_EQ(jam_clocks[0], 0u);
    EXPECT_EQ(jam_clocks[1], 1u);
    EXPECT_EQ(jam_clocks[2], 2u);
    EXPECT_EQ(drv->cpu->regs.pc, 0xE000u);
}

// After the answer the drive goes on at $EAA0, where a loop holds it. The test puts no vector at
// $FFFC, so that address comes with the answer. A single question proves that the drive has left
// the JAM.
TEST_F(DriveCpuJam, ResetAnswersRestartTheDosAndResetTheMachine)
{
    poke(0xEAA0, {0x4C, 0xA0, 0xEA});
    jam_answers = {JAM_RESET};
    drivebus_run(drv, 3);
    EXPECT_EQ(jam_texts.size(), 1u);
    EXPECT_EQ(drv->cpu->regs.pc, 0xEAA0u);
    EXPECT_TRUE(maincpu_int_status->global_pending_int & INTFLAG_RESET);

    /* The hard reset powers the computer's RAM up first. */
    interrupt_status_reset(maincpu_int_status);
    memset(c64_ram, 0x5A, sizeof c64_ram);
    start_at(0xE000);
    jam_answers = {JAM_HARD_RESET};
    drivebus_run(drv, 3);
    EXPECT_EQ(drv->cpu->regs.pc, 0xEAA0u);
    EXPECT_TRUE(maincpu_int_status->global_pending_int & INTFLAG_RESET);
    // Counts the bytes that still hold the fill value. The power-up contents may include 0x5A
    // themselves, so the check asks for some change, not for none being left.
    size_t unchanged = 0;
    for (BYTE b : c64_ram)
        unchanged += b == 0x5A;
    EXPECT_LT(unchanged, sizeof c64_ram);
}

// The padding belongs to the text: the 1541-II has no leading spaces while the others have two. A
// type without a name of its own is called "Drive". The setup is repeated for each model, which
// means the opcode and the program counter have to be placed again.
TEST_F(DriveCpuJam, ModelTextsAreThoseOfTheQuestion)
{
    const std::pair<int, const char *> models[] = {
        {DRIVE_TYPE_1541II, "1541-II CPU: JAM at $E000  "},
        {DRIVE_TYPE_1571CR, "  1571CR CPU: JAM at $E000  "},
        {DRIVE_TYPE_8250, "  8250 CPU: JAM at $E000  "},
        {DRIVE_TYPE_NONE, "  Drive CPU: JAM at $E000  "}};
    for (const auto &m : models) {
        drv = drivebus_setup(0, m.first, 1000);
        poke(0xE000, {0x02});
        start_at(0xE000);
        jam_texts.clear();
        jam_answers = {JAM_RESET};
        drivebus_run(drv, 1);
        ASSERT_FALSE(jam_texts.empty());
        EXPECT_EQ(jam_texts[0], m.second);
    }
}

/* The monitor's answer enters the monitor in the drive's space: a child
   whose monitor reads nothing leaves it again at once. */
[[noreturn]] void child_jam_monitor(const std::string &out)
{
    console_mode = 1;
    if (freopen("/dev/null", "r", stdin) == nullptr || freopen(out.c_str(), "w", stdout) == nullptr)
        _exit(2);
    drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1541, 1000);
    static mon_cpu_type_t cpu6502;
    static mon_cpu_type_t *cpus[] = {&cpu6502, nullptr};
    mon_interface_t *drives[4];
    for (unsigned int i = 0; i < 4; i++)
        drives[i] = drivecpu_monitor_interface_get(i);
    mon_cpu6502_init(&cpu6502);
    if (maincpu_int_status == nullptr) {
        maincpu_int_status_new();
        maincpu_int_status_init();
    }
    maincpu_monitor_interface = mon_interface_alloc();
    mon_init(maincpu_monitor_interface_get(), drives, cpus);
    drivebus_ram[0xE000] = 0x02;
    drv->cpu->regs.pc = 0xE000;
    jam_answers = {JAM_MONITOR};
    drivecpu_jam_func = capture_jam;
    // Starts from the computer's space, so that finding the space of drive 8 afterwards can only
    // be the work of the JAM answer.
    mon_caller_space = MON_SPACE_COMPUTER;
    drivebus_run(drv, 1);
    // _exit does not flush stdio, so without this the monitor's text could be missing from the
    // file.
    fflush(stdout);
    bool ok = mon_caller_space == MON_SPACE_DISK8 && jam_texts.size() >= 1;
    fprintf(stderr, ok ? "child ok: monitor\n" : "child FAILED: space %d\n", mon_caller_space);
    _exit(ok ? 0 : 1);
}

TEST(DriveCpuJamDeathTest, TheMonitorAnswerEntersTheMonitor)
{
    TestTempDir dir;
    std::string out = dir.file("stdout");
    EXPECT_EXIT(child_jam_monitor(out), ::testing::ExitedWithCode(0), "child ok: monitor");
    std::string text = TestTempDir::read(out);
    EXPECT_NE(text.find("** Monitor"), std::string::npos) << text;
}

/* ------------------------------------------------------------------------ */
/* The fetch window and the menu's reset */

TEST_F(DriveCpuTest, CodeInRamAt8000RunsTheRamBytes)
{
    poke(0x8000, a65_drvram8000, a65_drvram8000_size);
    drv->drive->rom[0] = 0x02; /* the ROM image holds a JAM there */
    drv->drive->rom_start = 0x8000;
    drivecpu_jam_func = capture_jam;
    jam_texts.clear();
    start_at(0x8000);
    drivebus_run(drv, 20);
    EXPECT_EQ(drivebus_ram[0x0300], 0x42);
    EXPECT_TRUE(jam_texts.empty());
}

TEST_F(DriveCpuTest, TheMenusResetRunsAFrameFromTheResetVector)
{
    poke(0x0500, {0x4C, 0x00, 0x05});
    poke(0x0600, {0xE6, 0x10, 0x4C, 0x00, 0x06}); /* INC $10; JMP $0600 */
    vector(0xFFFC, 0x0600);
    // The drive starts in another loop, so a reset that did not happen would leave the program
    // counter at $0500 and the counter at $10 untouched.
    start_at(0x0500);
    *drv->clock = 100000000;
    drivecpu_trigger_reset(0);
    drivebus_run(drv, PAL_FRAME);
    // The clock stood at 100000000, so a stop clock of 19950 shows that counting began again from
    // 0. The counter then gets (19950 - 6) / 8 = 2493 rounds, and 2493 & 0xFF is 189, give or take
    // the round in progress.
    EXPECT_EQ(drv->cpu->stop_clock, 19950u);
    EXPECT_GE(drv->cpu->regs.pc, 0x0600u);
    EXPECT_LE(drv->cpu->regs.pc, 0x0602u);
    /* 8 cycles a round from clock 6 on. */
    EXPECT_NEAR(drivebus_ram[0x10], ((19950 - 6) / 8) & 0xFF, 1);
}

/* ------------------------------------------------------------------------ */
/* Clock rebase */

TEST_F(DriveCpuTest, ARebaseKeepsAlarmsInterruptsAndDiskChangesAtTheirDistance)
{
    // The overflow callbacks are registered once per process, not once per test.
    static bool registered = false;
    if (!registered) {
        drive_clk_overflow_init();
        registered = true;
    }
    // Close to the top of a 32-bit count, so the guard has reason to pull the clock back.
    // Everything recorded as an absolute clock must move by the same amount; the checks therefore
    // compare distances such as +500 and -2000 with the new clock.
    const cycle_count_t now = 0xFFF00010u;
    *drv->clock = now;
    CountedAlarm a(drv, now + 500);
    interrupt_status_t *cs = drv->cpu->interrupt_status;
    interrupt_set_irq(cs, test_source(drv), 1, now - 20);
    drv->drive->attach_time = now - 1000;
    drv->drive->detach_time = now - 2000;
    drv->drive->reattach_time = now - 1000;

    drive_prevent_clk_overflow(0);
    cycle_count_t moved = now - *drv->clock;
    EXPECT_EQ(moved, clkguard_sub_amount(drv->cpu->guard));
    EXPECT_EQ(alarm_clk(a.alarm), *drv->clock + 500);
    EXPECT_EQ(cs->irq_clk, *drv->clock - 20);
    EXPECT_EQ(drv->drive->attach_time, *drv->clock - 1000);
    EXPECT_EQ(drv->drive->detach_time, *drv->clock - 2000);
    EXPECT_EQ(drv->drive->reattach_time, *drv->clock - 1000);
    // Lowers the line again, since the source is shared with other tests and would otherwise
    // remain raised.
    interrupt_set_irq(cs, test_source(drv), 0, *drv->clock);
}

/* ------------------------------------------------------------------------ */
/* The "DRIVECPU0" module */

class DriveCpuSnapshot : public DriveCpuTest
{
  protected:
    DriveModuleFile file;

    /* A snapshot of the drive as it stands, as file bytes. */
    bytes_t write_snapshot() { return file.write(drv, drivecpu_snapshot_write_module); }

    /* Reads the module of file bytes into the drive; the answer. */
    int read_snapshot(const bytes_t &bytes)
    {
        return file.read(drv, drivecpu_snapshot_read_module, bytes);
    }

    // Fills the state with values that differ from field to field, so that swapped fields or bytes
    // are noticed. The registers are given as PC, A, X, Y, SP, P, then the bytes from which N and
    // Z are derived: 0x80 sets N and 0x00 sets Z.
    void set_state()
    {
        *drv->clock = 0x01020304;
        drv->cpu->regs = {0x1234, 0x11, 0x22, 0x33, 0xF0, 0x41, 0x80, 0x00};
        drv->cpu->opcode_info = 0x1EA;
        drv->cpu->synced_main_clock = 0x0A0B0C0D;
        drv->cpu->fraction = 0x4321;
        drv->cpu->overshoot = 3;
        for (unsigned int i = 0; i < 0x800; i++)
            drv->cpu_data->ram[i] = (BYTE)(i * 7 + 1);
    }
};

DWORD le32(const bytes_t &b, size_t at)
{
    // The top byte is widened before the shift; as a plain int, a value of 0x80 or more would be
    // shifted into the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((DWORD)b[at + 3] << 24);
}

TEST_F(DriveCpuSnapshot, TheModuleHoldsTheStateByteForByte)
{
    set_state();
    // This local hides the fixture's member of the same name; write_snapshot still uses the
    // member.
    bytes_t file = write_snapshot();
    ASSERT_GE(file.size(), (size_t)SNAPSHOT_HEADER_LEN + 22 + 2103);
    size_t m = SNAPSHOT_HEADER_LEN;
    EXPECT_EQ(std::string((const char *)&file[m]), "DRIVECPU0");
    EXPECT_EQ(file[m + 16], 1);
    EXPECT_EQ(file[m + 17], 1);
    // The module header is 22 bytes: 16 for the name, 2 for the version and 4 for the size. The
    // size counts the header too, so it is 22 + 2103 = 2125.
    EXPECT_EQ(le32(file, m + 18), 22u + 2103);
    size_t d = m + 22;
    // The data start with 27 bytes: the clock in 4, the registers in 7, then four dwords. Status
    // is stored as one byte put together from its parts, 0x41 | 0x20 | 0x80 | 0x02 = 0xE3. RAM
    // comes after a further 16 bytes, at offset 43; changing any of this changes the file format.
    EXPECT_EQ(le32(file, d), 0x01020304u);
    EXPECT_EQ(bytes_t(file.begin() + d + 4, file.begin() + d + 11),
              (bytes_t{0x11, 0x22, 0x33, 0xF0, 0x34, 0x12, 0x41 | 0x20 | 0x80 | 0x02}));
    EXPECT_EQ(le32(file, d + 11), 0x1EAu);
    EXPECT_EQ(le32(file, d + 15), 0x0A0B0C0Du);
    EXPECT_EQ(le32(file, d + 19), 0x4321u);
    EXPECT_EQ(le32(file, d + 23), 3u);
    for (unsigned int i = 0; i < 0x800; i += 0x155)
        EXPECT_EQ(file[d + 27 + 16 + i], (BYTE)(i * 7 + 1));
    EXPECT_EQ(file.size(), (size_t)SNAPSHOT_HEADER_LEN + 22 + 2103);
}

TEST_F(DriveCpuSnapshot, ReadingItBackRestoresTheState)
{
    set_state();
    bytes_t file = write_snapshot();
    // A fresh setup with another main clock wipes the state first, so the values checked below
    // must come from the file.
    drv = drivebus_setup(0, DRIVE_TYPE_1541, 5);
    LogCapture log;
    ASSERT_EQ(read_snapshot(file), 0);
    EXPECT_NE(log.text().find("Drive 8: RESET (For undump).\n"), std::string::npos)
        << log.text();
    EXPECT_EQ(*drv->clock, 0x01020304u);
    EXPECT_EQ(drv->cpu->regs.pc, 0x1234u);
    EXPECT_EQ(drv->cpu->regs.a, 0x11);
    EXPECT_EQ(drv->cpu->regs.sp, 0xF0);
    EXPECT_EQ(drv->cpu->regs.p & 0x82, 0) << "N and Z live in their bytes";
    EXPECT_EQ(mos6510_get_status(&drv->cpu->regs), 0x41 | 0x20 | 0x80 | 0x02);
    EXPECT_EQ(drv->cpu->opcode_info, 0x1EAu);
    EXPECT_EQ(drv->cpu->synced_main_clock, 0x0A0B0C0Du);
    EXPECT_EQ(drv->cpu->fraction, 0x4321u);
    EXPECT_EQ(drv->cpu->overshoot, 3u);
    EXPECT_EQ(drv->cpu_data->ram[0x7FF], (BYTE)(0x7FF * 7 + 1));
    // Reading logs a reset but must not leave one pending, or the next burst would load the vector
    // and lose the restored program counter.
    EXPECT_FALSE(drv->cpu->interrupt_status->global_pending_int & INTFLAG_RESET);
}

// One dword to overwrite in a valid snapshot. The test adds `at` to the start of the module, so
// the 22 header bytes count: 18 is the size field, and 22 + n is byte n of the data.
struct BadModule {
    const char *name;
    size_t at;   /* data offset of the patched dword */
    DWORD value; /* written there */
};

class DriveCpuBadModule : public DriveCpuSnapshot, public ::testing::WithParamInterface<BadModule>
{
};

TEST_P(DriveCpuBadModule, IsRefusedAndLeavesTheCpuAsItWas)
{
    set_state();
    bytes_t file = write_snapshot();
    size_t m = SNAPSHOT_HEADER_LEN;
    util_put_le32(&file[m + GetParam().at], GetParam().value);

    // Changes the live state after the snapshot was taken, so that it differs from the file. A
    // reader that stored fields before it had checked them all would put 0x11 back into A or the
    // old clock, and the test would see it.
    drv->cpu->regs.a = 0x99;
    *drv->clock = 777;
    drv->cpu_data->ram[0x100] = 0xEE;
    drv->cpu->overshoot = 1;
    EXPECT_EQ(read_snapshot(file), -1);
    EXPECT_EQ(drv->cpu->regs.a, 0x99);
    EXPECT_EQ(*drv->clock, 777u);
    EXPECT_EQ(drv->cpu_data->ram[0x100], 0xEE);
    EXPECT_EQ(drv->cpu->overshoot, 1u);
    EXPECT_EQ(drv->cpu->fraction, 0x4321u);
}

// The first size, 22 + 27 + 16 + 1000 = 1065, ends the module 1000 bytes into the RAM. An
// overshoot is what one instruction ran past its stop clock, so 100000 is impossible. A fraction
// counts 1/65536 cycles and must stay below 65536, which makes this the smallest value to refuse.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriveCpuBadModule,
    ::testing::Values(BadModule{"CutShortInTheRam", 18, 22 + 27 + 16 + 1000},
                      BadModule{"OvershootBeyondAnyInstruction", 22 + 23, 100000},
                      BadModule{"FractionOfAWholeCycle", 22 + 19, 65536}),
    [](const ::testing::TestParamInfo<BadModule> &info) { return std::string(info.param.name); });

} // namespace
