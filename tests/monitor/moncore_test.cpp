/* moncore_test.cpp - the monitor core on its own, through interfaces over
 * a flat RAM: address ranges, memory access and its refusals, the
 * register slots and display, the uncounted boundary of a step, the
 * parser's stack limit, output while no console is open, a failing
 * recording, and I/O register lists. The console is console mode's,
 * writing into a temporary file. */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "framework/interrupt.h"
#include "framework/lib.h"
#include "host/ui.h"
#include "monfixture.h"
#include "monitor/montypes.h"
#include "support/logcapture.h"

namespace {

// Checks the monitor's results, its console text and its log text against exact values, with two
// 64 KiB arrays standing in for the memory of the computer and of one drive. The fixture hands the
// monitor one CPU per array, and a test changes registers, clock or memory directly, calls the
// monitor, then compares. Reading text() also empties it, so each comparison covers only what was
// printed since the last one, and the order of calls and checks matters. The last two tests need
// no fixture, since they call plain list and arithmetic functions.
BYTE test_ram[0x10000];
BYTE drive_ram[0x10000];

class MonCore : public MonFixture {
  protected:
    // The CPUs stand before the references below because members are initialised in declaration
    // order and the references bind into main_cpu.
    MonRamCpu main_cpu{test_ram}, drive_cpu{drive_ram};
    mos6510_regs_t &regs = main_cpu.regs;
    cycle_count_t &clk = main_cpu.clk;
    interrupt_status_t &int_status = main_cpu.int_status;

    void SetUp() override
    {
        clk = 100;
        // Slot 0 is unit 8. The null slots leave units 9 to 11 without a drive, which the memory
        // test relies on.
        mon_interface_t *drives[4] = {&drive_cpu.iface, nullptr, nullptr, nullptr};
        start(&main_cpu.iface, drives);
    }
};

// One call and its expected outcome. A length of -1 means the range was refused, and then
// start_out and end_out equal the addresses passed in.
struct RangeCase {
    mon_addr_t start, end;
    int must_be_range;
    WORD default_len;
    long length;
    mon_addr_t start_out, end_out;
};

const mon_addr_t none = MON_ADDR_NONE;
mon_addr_t C(unsigned int a)
{
    return mon_addr_new(MON_SPACE_COMPUTER, a);
}
// An address without a named space. In the accepted cases below it comes back as a computer
// address.
mon_addr_t D(unsigned int a)
{
    return mon_addr_new(MON_SPACE_DEFAULT, a);
}

TEST_F(MonCore, AddressRanges)
{
    mon_state.dot_addr[MON_SPACE_COMPUTER] = C(0x0800);
    // An explicit end is inclusive: $FFF0 to $000F is 16 bytes up to $FFFF plus 16 from $0000, so
    // 32. With a default length the end is start plus length, so $1000 and 16 give $1010, and
    // $FFF8 wraps to $0008. must_be_range refuses only the case with neither address; a lone start
    // still passes.
    const RangeCase cases[] = {
        {C(0xFFF0), C(0x000F), 0, 0, 32, C(0xFFF0), C(0x000F)},     /* wraps past $FFFF */
        {D(0x1000), D(0x1000), 1, 0, 1, C(0x1000), C(0x1000)},      /* inclusive */
        {D(0x1000), none, 0, 16, 16, C(0x1000), C(0x1010)},         /* the default length */
        {D(0xFFF8), none, 1, 16, 16, C(0xFFF8), C(0x0008)},
        {none, none, 0, 40, 40, C(0x0800), C(0x0828)},              /* the dot address */
        {C(0x1000), D(0x2000), 0, 16, -1, C(0x1000), D(0x2000)},    /* two spaces */
        {none, none, 1, 16, -1, none, none},                         /* must be a range */
        {mon_addr_new(MON_SPACE_DISK8, 0x300), none, 0, 0, 0, mon_addr_new(MON_SPACE_DISK8, 0x300),
         mon_addr_new(MON_SPACE_DISK8, 0x300)},
    };
    for (const RangeCase &c : cases) {
        // Copies, because the call writes the resolved addresses back through both pointers.
        mon_addr_t start = c.start, end = c.end;
        EXPECT_EQ(mon_evaluate_address_range(&start, &end, c.must_be_range, c.default_len), c.length)
            << std::hex << c.start << " " << c.end;
        EXPECT_EQ(start, c.start_out) << std::hex << c.start;
        EXPECT_EQ(end, c.end_out) << std::hex << c.start;
    }
}

TEST_F(MonCore, MemoryOfDrivesIsReadOnlyAndMissingDrivesSaySo)
{
    test_ram[0x1234] = 0x5A;
    drive_ram[0x0010] = 0x77;
    EXPECT_EQ(mon_mem_read(MON_SPACE_COMPUTER, 0x1234), 0x5A);
    EXPECT_EQ(mon_mem_read(MON_SPACE_DISK8, 0x0010), 0x77);
    mon_mem_write(MON_SPACE_COMPUTER, 0x1234, 0xA5);
    EXPECT_EQ(test_ram[0x1234], 0xA5);
    {
        LogCapture log;
        // The refusal goes to the log and not to the console, and the drive's byte keeps its
        // value.
        mon_mem_write(MON_SPACE_DISK8, 0x0010, 0x00);
        EXPECT_EQ(drive_ram[0x0010], 0x77);
        EXPECT_EQ(log.text(), "Unknow memspace!\n");
    }
    EXPECT_EQ(text(), "");
    EXPECT_EQ(mon_mem_read(MON_SPACE_DISK9, 0x0010), 0);
    EXPECT_EQ(mon_drive_available(9), 0);
    EXPECT_EQ(mon_drive_available(8), 1);
    EXPECT_EQ(mon_drive_available(12), 0);
    // Compared once after all four calls, so this fixes the total at two messages, not which call
    // printed them.
    EXPECT_EQ(text(), "True drive emulation not supported for this machine.\n"
                      "True drive emulation not supported for this machine.\n");
}

TEST_F(MonCore, RegisterSlotsAndDisplay)
{
    regs = {0x1000, 0x12, 0x34, 0x56, 0xF8, 0x00, 0x00, 0x00};
    // The 00 and 01 columns are read from these two memory cells, not from the register structure.
    test_ram[0] = 0x2F;
    test_ram[1] = 0x37;
    cpu.reg_print(MON_SPACE_COMPUTER);
    /* No raster position without the beam operation; a Z byte of 0 is Z. */
    EXPECT_EQ(text(), "  ADDR AC XR YR SP 00 01 NV-BDIZC\n.;1000 12 34 56 f8 2f 37 00100010\n");

    // N and Z are kept outside p: bit 7 of n gives N, and a non-zero z clears Z. With C and V from
    // p and the unused bit shown as 1, the display reads 11100001.
    regs.z = 1;
    regs.n = 0x80;
    regs.p = MOS6510_FLAG_C | MOS6510_FLAG_V;
    cpu.reg_print(MON_SPACE_COMPUTER);
    EXPECT_EQ(text(), "  ADDR AC XR YR SP 00 01 NV-BDIZC\n.;1000 12 34 56 f8 2f 37 11100001\n");
    // The slot leaves out the unused bit: $80 + $40 + $01 is $C1, while the display and the list
    // below carry $E1.
    EXPECT_EQ(cpu.reg_get(MON_SPACE_COMPUTER, MON_REG_FLAGS), 0xC1u);

    mon_reg_set(MON_SPACE_DEFAULT, MON_REG_A, 0x1FF);
    mon_reg_set(MON_SPACE_DEFAULT, MON_REG_PC, 0x12345 & 0xFFFF);
    EXPECT_EQ(regs.a, 0xFF);
    EXPECT_EQ(regs.pc, 0x2345u);
    // Taking the mark also clears it, so the second call returns 0.
    EXPECT_EQ(mon_take_registers_changed(MON_SPACE_COMPUTER), 1);
    EXPECT_EQ(mon_take_registers_changed(MON_SPACE_COMPUTER), 0);
    {
        LogCapture log;
        // The flags can be read through their slot but not set; the refused write leaves the
        // changed mark clear.
        mon_reg_set(MON_SPACE_COMPUTER, MON_REG_FLAGS, 0);
        EXPECT_EQ(log.text(), "Unknown register!\n");
        EXPECT_EQ(mon_take_registers_changed(MON_SPACE_COMPUTER), 0);
    }

    mon_reg_list_t *list = mon_reg_list_get(MON_SPACE_COMPUTER);
    std::string names;
    for (mon_reg_list_t *e = list; e != nullptr; e = e->next)
        names += std::string(e->name) + "=" + std::to_string(e->val) + " ";
    // Values are decimal here: 9029 is $2345, 255 is the $1FF written to A cut to a byte, and 225
    // is $E1.
    EXPECT_EQ(names, "PC=9029 AC=255 XR=52 YR=86 SP=248 00=47 01=55 FL=225 NV-BDIZC=225 ");
    while (list != nullptr) {
        // The caller frees the list node by node, so next must be read before its node goes.
        mon_reg_list_t *next = list->next;
        lib_free(list);
        list = next;
    }
}

TEST_F(MonCore, StepSkipsTheBoundaryItLeftFrom)
{
    mon_caller_space = MON_SPACE_COMPUTER;
    regs.pc = 0x1000;
    test_ram[0x1000] = 0xEA;
    mon_step(3);
    EXPECT_EQ(text(), "Stepping through the next 3 instruction(s).\n");
    EXPECT_EQ(mon_state.exit_mon, MON_EXIT_LEAVE);
    // Put back by hand, since no monitor loop runs here to act on the request to leave.
    mon_state.exit_mon = MON_EXIT_STAY;
    EXPECT_TRUE(mon_check_mask[MON_SPACE_COMPUTER] & MON_CHECK_STEPPING);
    EXPECT_TRUE(int_status.global_pending_int & INTFLAG_MONITOR);

    /* A CPU loop that checks again at the boundary it stopped at (after a
       checkpoint hit) does not count it. */
    mon_step_check(0x1000);
    EXPECT_EQ(mon_state.step_count, 3);
    // The clock moves on before each new boundary. The check above ran with it still at 100, as
    // when the step began, and left the count at 3; the next two bring it to 1.
    clk += 2;
    mon_step_check(0x1001);
    clk += 2;
    mon_step_check(0x1002);
    EXPECT_EQ(mon_state.step_count, 1);
    clk += 2;
    ui_monitor_window_close();
    mon_step_check(0x1003); /* enters; the empty input leaves at once */
    EXPECT_EQ(mon_state.step_count, 0);
    EXPECT_FALSE(mon_check_mask[MON_SPACE_COMPUTER] & MON_CHECK_STEPPING);
    EXPECT_FALSE(int_status.global_pending_int & INTFLAG_MONITOR);
    // regs.pc was never moved, so the entry shows $1000 although the check was given $1003.
    EXPECT_EQ(text(), "\n** Monitor\n.C:1000   EA         NOP\n(C:$1000) \n");
    mon_state.console = ui_monitor_window_open();

    /* An interrupt taken while a next counts raises the level. */
    mon_next(2);
    EXPECT_EQ(mon_state.step_nesting, 0);
    mon_step_note_interrupt();
    EXPECT_EQ(mon_state.step_nesting, 1);
}

TEST_F(MonCore, ParserStackOverflowIsErrorTwo)
{
    std::string line = "print " + std::string(10000, '(') + "1";
    fflush(stderr);
    // Standard error is swapped at descriptor level, with a flush before each swap so that
    // buffered text lands on the right side.
    int saved = dup(2);
    FILE *err = tmpfile();
    dup2(fileno(err), 2);
    mon_parse_line(line.c_str());
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    rewind(err);
    char buf[64] = "";
    EXPECT_NE(fgets(buf, sizeof buf, err), nullptr);
    fclose(err);
    EXPECT_STREQ(buf, "ERR:parser stack overflow\n");
    // 37 is the length of this first line; whatever follows it is not compared.
    EXPECT_EQ(text().substr(0, 37), "ERROR -- Bad first address in range:\n");
}

TEST_F(MonCore, OutputWithoutConsoleGoesToTheLogLineByLine)
{
    ui_monitor_window_close();
    {
        LogCapture log;
        EXPECT_EQ(ui_monitor_out("#1 (Break) "), 0);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(ui_monitor_out("%s\n", ".C:1000   EA         NOP"), 0);
        EXPECT_EQ(log.text(), "#1 (Break) .C:1000   EA         NOP\n");
        // Only the finished line reaches the log; "waits" is held until a newline or a console
        // comes.
        EXPECT_EQ(ui_monitor_out("Executing: r\nwaits"), 0);
        EXPECT_EQ(log.text(), "#1 (Break) .C:1000   EA         NOP\nExecuting: r\n");
    }
    /* The partial line goes out when the console opens. */
    mon_state.console = ui_monitor_window_open();
    EXPECT_EQ(text(), "waits");
}

TEST_F(MonCore, FailedRecordingWriteClosesTheFileAndTheLineStillRuns)
{
    // On Linux this device opens normally but fails each write for lack of space.
    mon_state.recording_fp = fopen("/dev/full", "w");
    ASSERT_NE(mon_state.recording_fp, nullptr);
    // Unbuffered, so the failure shows at the write itself and not at a later flush or close.
    setvbuf(mon_state.recording_fp, nullptr, _IONBF, 0);
    mon_state.recording_name = lib_strdup("/dev/full");
    mon_process_line(lib_strdup("print 1"));
    // The error comes before the result, so the line is recorded first and run afterwards.
    EXPECT_EQ(text(), "Error while recording commands. Output file closed.\n\t1\n");
    EXPECT_EQ(mon_state.recording_fp, nullptr);
}

TEST_F(MonCore, ANullLineEndsTheRepetition)
{
    mon_process_line(lib_strdup("print 2"));
    mon_process_line(nullptr);
    mon_process_line(lib_strdup(""));
    // A repeated command would print a second "2"; the empty line after the null one yields no
    // more than a newline.
    EXPECT_EQ(text(), "\t2\n\n");
}

TEST(MonIoregs, ListGrowsAndMarksTheEntryBefore)
{
    mon_ioreg_t *list = nullptr;
    // The list is passed by address because appending may move it. next is a mark and not a
    // pointer: 1 says another entry follows, 0 ends the list.
    mon_ioreg_list_append(&list, "A", 0x10, 0x1F);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0].next, 0);
    mon_ioreg_list_append(&list, "B", 0x20, 0x2F);
    mon_ioreg_list_append(&list, "C", 0x30, 0x3F);
    EXPECT_EQ(list[0].next, 1);
    EXPECT_EQ(list[1].next, 1);
    EXPECT_EQ(list[2].next, 0);
    EXPECT_STREQ(list[2].name, "C");
    EXPECT_EQ(list[2].start, 0x30);
    EXPECT_EQ(list[2].end, 0x3F);
    // One call frees the whole list, as the entries lie in a single block.
    lib_free(list);
}

TEST(MonExpr, WrapAroundAndDivision)
{
    // Results keep the low 32 bits: twice INT_MAX is 2^32 - 2, which reads as -2.
    EXPECT_EQ(mon_expr_mul(INT_MAX, 2), -2);
    EXPECT_EQ(mon_expr_add(INT_MAX, 1), INT_MIN);
    EXPECT_EQ(mon_expr_sub(INT_MIN, 1), INT_MAX);
    // The true quotient, 2^31, does not fit an int, and plain C division would be undefined here.
    // Dividing by zero gives 1, and -3.5 is cut towards zero to -3.
    EXPECT_EQ(mon_expr_div(INT_MIN, -1), INT_MIN);
    EXPECT_EQ(mon_expr_div(7, 0), 1);
    EXPECT_EQ(mon_expr_div(-7, 2), -3);
}

} // namespace
