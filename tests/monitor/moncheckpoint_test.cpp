/* moncheckpoint_test.cpp - checkpoints through their operations, with the
 * monitor on its own: the hooks they switch on and off in a CPU's
 * interface, the watch queue's limit, the operations at an address,
 * checkpoints in a drive's space stopping its own CPU (on
 * tests/support/drivebus's flat map); and the disassembly window built on them, over the main CPU's interface on
 * tests/support/cpubus's flat RAM: the PC line, labels, flags, scrolling,
 * the line menu, disassembly with a named description, and lines handed
 * over by a front end. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "host/ui.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "monfixture.h"
#include "monitor/mondisassembly.h"
#include "monitor/montypes.h"
#include "support/cpubus.h"
#include "support/drivebus.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

BYTE test_ram[0x10000];

mon_addr_t C(unsigned int a)
{
    return mon_addr_new(MON_SPACE_COMPUTER, a);
}

/* ------------------------------------------------------------------------ */
/* Hooks */

std::string watch_calls; /* "1" and "0" as the watch switch was called */

void count_watch_switch(int on, void *context)
{
    watch_calls += on ? "1" : "0";
}

class MonCheckpoint : public MonFixture {
  protected:
    MonRamCpu cpu{test_ram};

    void SetUp() override
    {
        memset(test_ram, 0xEA, sizeof test_ram);
        cpu.iface.toggle_watchpoints_func = count_watch_switch;
        watch_calls.clear();
        mon_interface_t *drives[4] = {};
        start(&cpu.iface, drives);
    }

    bool monitor_request() const
    {
        return (cpu.int_status.global_pending_int & INTFLAG_MONITOR) != 0;
    }
};

TEST_F(MonCheckpoint, HooksFollowTheLists)
{
    int b = mon_checkpoint_add(C(0x1000), MON_ADDR_NONE, 0, 0, 0, 0, 0);
    EXPECT_EQ(mon_check_mask[MON_SPACE_COMPUTER], MON_CHECK_CHECKPOINTS);
    EXPECT_TRUE(monitor_request());

    /* The watch variants go in with the first watchpoint and out with the
       last, a watchpoint on both kinds counting once. */
    int w1 = mon_checkpoint_add(C(0xD020), MON_ADDR_NONE, 0, 1, 1, 0, 0);
    int w2 = mon_checkpoint_add(C(0xD021), MON_ADDR_NONE, 0, 0, 1, 0, 0);
    EXPECT_EQ(watch_calls, "1");
    EXPECT_EQ(mon_check_mask[MON_SPACE_COMPUTER], MON_CHECK_CHECKPOINTS | MON_CHECK_WATCHPOINTS);
    mon_checkpoint_delete(w1);
    EXPECT_EQ(watch_calls, "1");
    mon_checkpoint_delete(w2);
    EXPECT_EQ(watch_calls, "10");
    EXPECT_EQ(mon_check_mask[MON_SPACE_COMPUTER], MON_CHECK_CHECKPOINTS);
    EXPECT_TRUE(monitor_request());

    mon_checkpoint_delete(b);
    EXPECT_EQ(mon_check_mask[MON_SPACE_COMPUTER], 0);
    EXPECT_FALSE(monitor_request());
    EXPECT_EQ(text(), "");
}

TEST_F(MonCheckpoint, AStepKeepsTheRequestOnWhenTheLastCheckpointGoes)
{
    int b = mon_checkpoint_add(C(0x1000), MON_ADDR_NONE, 0, 0, 0, 0, 0);
    type("z 5");
    mon_checkpoint_delete(b);
    EXPECT_EQ(mon_check_mask[MON_SPACE_COMPUTER], MON_CHECK_STEPPING);
    EXPECT_TRUE(monitor_request());
}

TEST_F(MonCheckpoint, ShutdownSwitchesEverythingOff)
{
    mon_checkpoint_add(C(0x1000), MON_ADDR_NONE, 1, 0, 0, 0, 0);
    mon_checkpoint_add(C(0x2000), C(0x2FFF), 0, 1, 0, 0, 0);
    mon_checkpoint_shutdown();
    EXPECT_EQ(watch_calls, "10");
    EXPECT_EQ(mon_check_mask[MON_SPACE_COMPUTER], 0);
    EXPECT_FALSE(monitor_request());
    type("break");
    EXPECT_EQ(text(), "No breakpoints are set\n");
}

TEST_F(MonCheckpoint, OneInstructionQueuesNineAccessesOfAKind)
{
    /* Ten loads: the tenth is dropped, the ninth is checked. */
    mon_checkpoint_add(C(0x0009), MON_ADDR_NONE, 0, 1, 0, 0, 0);
    mon_checkpoint_add(C(0x000A), MON_ADDR_NONE, 0, 1, 0, 0, 0);
    cpu.regs.pc = 0x1000;
    for (WORD a = 1; a <= 10; a++)
        mon_watch_note_load(a, MON_SPACE_COMPUTER);
    mon_watch_note_store(0x000A, MON_SPACE_COMPUTER); /* no store watchpoint there */

    /* The machine runs with the monitor's window closed: the report goes
       to the log, and the entry opens the window again. */
    ui_monitor_window_close();
    mon_state.console = nullptr;
    LogCapture log;
    mon_watch_check_pending(0x1000);
    EXPECT_EQ(log.text(), "#1 (Watch-load) .C:1000   EA         NOP\n");
    EXPECT_EQ(text().rfind("\n** Monitor", 0), 0u);

    /* The queues were emptied: nothing is reported again. */
    mon_watch_check_pending(0x1000);
    EXPECT_EQ(log.text(), "#1 (Watch-load) .C:1000   EA         NOP\n");
    EXPECT_EQ(text(), "");
}

TEST_F(MonCheckpoint, OperationsAtAnAddress)
{
    mon_checkpoint_add(C(0x1000), C(0x1010), 0, 0, 0, 0, 0);
    mon_checkpoint_add(C(0x1008), MON_ADDR_NONE, 0, 0, 0, 0, 0);
    EXPECT_EQ(mon_checkpoint_state_at(C(0x1008)), 2);
    mon_checkpoint_disable_at(C(0x1008)); /* the first covering one: the range */
    EXPECT_EQ(mon_checkpoint_state_at(C(0x1008)), 1);
    EXPECT_EQ(mon_checkpoint_state_at(C(0x1020)), 0);
    mon_checkpoint_set_at(C(0x1008)); /* enables it again, creates nothing */
    mon_checkpoint_set_at(C(0x1020)); /* creates #3 without a word */
    EXPECT_EQ(text(), "");
    type("break");
    EXPECT_EQ(text(), "BREAK: 1 A:$1000-$1010   enabled\nBREAK: 2 A:$1008   enabled\n"
                      "BREAK: 3 A:$1020   enabled\n");

    /* Removing deletes the checkpoint, as delete does. */
    mon_checkpoint_remove_at(C(0x1008));
    mon_checkpoint_remove_at(C(0x1008));
    mon_checkpoint_remove_at(C(0x1020));
    type("break");
    EXPECT_EQ(text(), "No breakpoints are set\n");
    EXPECT_EQ(mon_check_mask[MON_SPACE_COMPUTER], 0);
    EXPECT_FALSE(monitor_request());
}

TEST_F(MonCheckpoint, ConditionGroupsFromTheLeft)
{
    /* .A == 1 && .X == 2 is ((.A == 1) && .X) == 2: with A 1 and X 2 it is
       1 == 2. The registers are read at each evaluation. */
    type("break 1000 if .A == 1 && .X == 2");
    type("break 1000 if (.A == 1) && (.X == 2)");
    text();
    cpu.regs.a = 1;
    cpu.regs.x = 2;
    cpu.regs.pc = 0x1000;
    EXPECT_TRUE(mon_checkpoint_check(MON_SPACE_COMPUTER, 0x1000,
                                     mon_checkpoint_lists[MON_SPACE_COMPUTER]));
    EXPECT_EQ(text(), "#2 (Break) .C:1000   EA         NOP\n");
    cpu.regs.x = 3;
    EXPECT_FALSE(mon_checkpoint_check(MON_SPACE_COMPUTER, 0x1000,
                                      mon_checkpoint_lists[MON_SPACE_COMPUTER]));
    type("break");
    EXPECT_EQ(text(), "BREAK: 1 A:$1000   enabled\n\tCondition: .A == 1 && .X == 2\n"
                      "BREAK: 2 A:$1000   enabled\n\tCondition: ( .A == 1 ) && ( .X == 2 )\n");
}

/* ------------------------------------------------------------------------ */
/* In a drive's space */

/* Drive 8 on tests/support/drivebus's flat map, its CPU run by
   drivecpu_execute: its checkpoints stop its own CPU. */
class MonDriveCheckpoint : public MonDriveMapFixture {};

TEST_F(MonDriveCheckpoint, BreakAndWatchStopTheDrivesCpu)
{
    std::string seen = in_child([this](const TestTempDir &) {
        drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_1541, 1000);
        mon_interface_t *drive_if = drivecpu_monitor_interface_get(0);
        mon_interface_t *drives[4] = {drive_if, nullptr, nullptr, nullptr};
        start_on_main_cpu(drives);
        auto state = [&] {
            return std::string("request ")
                   + ((drive_if->int_status->global_pending_int & INTFLAG_MONITOR) ? "on" : "off")
                   + ", store row $02 "
                   + (drv->cpu_data->store_table[0x02] == drivemem_store_watch ? "watched" : "plain")
                   + "\n";
        };

        /* $0400: LDA #$2A; STA $0200; NOP; NOP; JMP $0407. */
        const BYTE code[] = {0xA9, 0x2A, 0x8D, 0x00, 0x02, 0xEA, 0xEA, 0x4C, 0x07, 0x04};
        drivebus_poke(0x0400, code, sizeof code);
        drv->cpu->regs.pc = 0x0400;
        type("watch store 8:0200");
        type("break 8:0406");
        std::string seen = text() + state();

        /* The drive runs with the monitor's window closed: the reports go to
           the log, each hit enters the monitor in the drive's space. */
        ui_monitor_window_close();
        mon_state.console = nullptr;
        LogCapture log;
        drivebus_run(drv, 40);
        char where[80];
        snprintf(where, sizeof where, "entered in space %d, PC $%04X, $0200 = $%02X\n",
                 (int)mon_caller_space, (unsigned int)drv->cpu->regs.pc,
                 (unsigned int)drivebus_ram[0x0200]);
        seen += log.text() + where;

        type("delete");
        return seen + state();
    });
    EXPECT_EQ(seen,
              "WATCH: 1 A:$0200 store   enabled\n"
              "BREAK: 2 A:$0406   enabled\n"
              "request on, store row $02 watched\n"
              "#1 (Watch-store) .8:0405   EA         NOP\n"
              "#2 (Break) .8:0406   EA         NOP\n"
              "entered in space 2, PC $0407, $0200 = $2A\n"
              /* The last one gone, the drive's CPU runs on its plain map. */
              "request off, store row $02 plain\n");
}

/* ------------------------------------------------------------------------ */
/* The disassembly window */

class MonWindow : public MonMainCpuFixture {
  protected:
    mon_disassembly_t *window = nullptr;

    void SetUp() override
    {
        mon_interface_t *drives[4] = {};
        start_on_main_cpu(drives);
        /* $1000: LDA #$01; STA $D020; NOP; LDX $FB; JMP $1000; INX; RTS,
           after $00 bytes (BRK, one byte each). */
        const BYTE code[] = {0xA9, 0x01, 0x8D, 0x20, 0xD0, 0xEA, 0xA6, 0xFB, 0x4C, 0x00, 0x10,
                             0xE8, 0x60};
        cpubus_poke(0x1000, code, sizeof code);
        maincpu_regs.pc = 0x1000;
        window = mon_disassembly_new();
    }

    void TearDown() override
    {
        mon_disassembly_free(window);
        MonMainCpuFixture::TearDown();
    }

    /* The page's lines as "flags text" each. */
    std::vector<std::string> page(int count, int per_page)
    {
        std::vector<std::string> out;
        mon_disassembly_line_t *lines = mon_disassembly_lines_get(window, count, per_page);
        for (const mon_disassembly_line_t *l = lines; l != nullptr; l = l->next) {
            EXPECT_EQ(l->length, strlen(l->text));
            out.push_back(std::to_string(l->flags) + " " + l->text);
        }
        mon_disassembly_lines_free(lines);
        return out;
    }
};

const std::string pad(10, ' ');

TEST_F(MonWindow, FollowsThePc)
{
    EXPECT_EQ(mon_disassembly_get_memspace(window), MON_SPACE_COMPUTER);
    std::vector<std::string> lines = page(4, 3);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "1 1000: A9 01      LDA #$01" + pad);
    EXPECT_EQ(lines[1], "0 1002: 8D 20 D0   STA $D020" + pad);
    EXPECT_EQ(lines[3], "0 1006: A6 FB      LDX $FB" + pad);

    /* $1005 is the page's last line: the page stays. */
    maincpu_regs.pc = 0x1005;
    mon_disassembly_update(window);
    EXPECT_EQ(page(3, 3)[2], "1 1005: EA         NOP" + pad);
    /* Past it, and before the first line, the page starts at the PC. */
    maincpu_regs.pc = 0x1006;
    mon_disassembly_follow_pc(window);
    EXPECT_EQ(page(1, 1)[0], "1 1006: A6 FB      LDX $FB" + pad);
    mon_disassembly_set_pc_line(window, 0x1002);
    EXPECT_EQ(page(1, 1)[0], "1 1002: 8D 20 D0   STA $D020" + pad);
}

TEST_F(MonWindow, LabelLineThenInstructionWithFlags)
{
    mon_label_add(C(0x1005), ".loop");
    mon_checkpoint_add(C(0x1005), MON_ADDR_NONE, 0, 0, 0, 0, 0);
    mon_checkpoint_add(C(0x1006), MON_ADDR_NONE, 0, 0, 0, 0, 0);
    mon_checkpoint_disable_at(C(0x1006));
    mon_disassembly_set_pc_line(window, 0x1005);

    unsigned int length = 99;
    int have_label = 0;
    char *text = mon_disassembly_line_text(MON_SPACE_COMPUTER, 0x1005, 1, &length, &have_label);
    EXPECT_STREQ(text, ".loop:");
    EXPECT_EQ(length, 0u);
    lib_free(text);
    text = mon_disassembly_line_text(MON_SPACE_COMPUTER, 0x1005, 1, &length, &have_label);
    EXPECT_STREQ(text, ("1005: EA         NOP" + pad).c_str());
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(have_label, 0);
    lib_free(text);

    mon_disassembly_set_start(window, 0x1002);
    std::vector<std::string> lines = page(4, 4);
    const std::string pc_on = std::to_string(MON_DISASSEMBLY_PC_LINE | MON_DISASSEMBLY_BREAKPOINT
                                             | MON_DISASSEMBLY_BREAK_ON);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "0 1002: 8D 20 D0   STA $D020" + pad);
    EXPECT_EQ(lines[1], pc_on + " .loop:");
    EXPECT_EQ(lines[2], pc_on + " 1005: EA         NOP" + pad);
    EXPECT_EQ(lines[3], std::to_string(MON_DISASSEMBLY_BREAKPOINT) + " 1006: A6 FB      LDX $FB" + pad);

    /* A line's menu counts the label line as the listing does. */
    int flags, state;
    mon_disassembly_line_menu(window, 3, &flags, &state);
    EXPECT_EQ(window->selected, C(0x1006));
    EXPECT_EQ(state, 1);
}

TEST_F(MonWindow, ScrollingFindsTheBoundaryBefore)
{
    /* Up from each of these, the walk from 6 bytes back lands on it; a line
       down returns. */
    for (WORD first : {0x1005, 0x1006, 0x1008, 0x100B}) {
        mon_disassembly_set_start(window, first);
        WORD up = mon_disassembly_scroll(window, MON_SCROLL_UP);
        EXPECT_LT(up, first);
        EXPECT_EQ(mon_disassembly_scroll(window, MON_SCROLL_DOWN), first) << std::hex << first;
        mon_disassembly_scroll(window, MON_SCROLL_DOWN);
        EXPECT_EQ(mon_disassembly_scroll(window, MON_SCROLL_UP), first) << std::hex << first;
    }
    mon_disassembly_set_start(window, 0x1006);
    EXPECT_EQ(mon_disassembly_scroll(window, MON_SCROLL_UP), 0x1005);
    EXPECT_EQ(mon_disassembly_scroll(window, 0), 0x1005);

    /* Four lines a page: three lines' lengths (2 + 3 + 1) down, and back. */
    mon_disassembly_set_start(window, 0x1000);
    page(4, 4);
    EXPECT_EQ(mon_disassembly_scroll(window, MON_SCROLL_PAGE_DOWN), 0x1006);
    EXPECT_EQ(mon_disassembly_scroll(window, MON_SCROLL_PAGE_UP), 0x1000);
}

TEST_F(MonWindow, BreakpointsFromTheLineMenu)
{
    int flags, state;
    mon_disassembly_line_menu(window, 1, &flags, &state); /* $1002 */
    /* Without true drive emulation, 0x60 for the computer's window. */
    EXPECT_EQ(flags, 0x61);
    EXPECT_EQ(state, 1);

    mon_disassembly_set_breakpoint(window);
    mon_disassembly_line_menu(window, 1, &flags, &state);
    EXPECT_EQ(flags, 0x6A);
    EXPECT_EQ(state, 2);
    mon_disassembly_disable_breakpoint(window);
    mon_disassembly_line_menu(window, 1, &flags, &state);
    EXPECT_EQ(flags, 0x67);
    EXPECT_EQ(state, 1);
    mon_disassembly_enable_breakpoint(window);
    EXPECT_EQ(mon_checkpoint_state_at(C(0x1002)), 2);
    EXPECT_EQ(text(), "");

    mon_disassembly_remove_breakpoint(window);
    EXPECT_EQ(mon_checkpoint_state_at(C(0x1002)), 0);
    EXPECT_EQ(mon_check_mask[MON_SPACE_COMPUTER], 0);

    mon_disassembly_set_memspace(window, MON_SPACE_DISK8);
    mon_disassembly_line_menu(window, 0, &flags, &state);
    EXPECT_EQ(flags, 0x51);
}

TEST_F(MonWindow, DisassemblyWithANamedDescription)
{
    const BYTE lda[4] = {0xA9, 0x01, 0, 0};
    unsigned int length = 0;
    EXPECT_STREQ(mon_disassemble_with_cpu(MON_SPACE_COMPUTER, 0x1000, lda, 1, "6502", &length),
                 "A9 01      LDA #$01");
    EXPECT_EQ(length, 2u);
    EXPECT_STREQ(mon_disassemble_with_cpu(MON_SPACE_COMPUTER, 0x1000, lda, 0, "6502", nullptr),
                 "A9 01      LDA   1");
    /* A name without a description says so once and keeps the current. */
    mon_disassemble_with_cpu(MON_SPACE_COMPUTER, 0x1000, lda, 1, "z80", nullptr);
    EXPECT_STREQ(mon_disassemble_with_cpu(MON_SPACE_COMPUTER, 0x1000, lda, 1, "z80", nullptr),
                 "A9 01      LDA #$01");
    EXPECT_EQ(text(), "Unknown CPU type `z80'\n");
}

int after_calls = 0;

TEST_F(MonWindow, PushedLineIsReadNext)
{
    after_calls = 0;
    mon_input_push_line(mon_state.console, "print 1", [] { after_calls++; });
    mon_input_push_line(nullptr, "print 2", nullptr);
    EXPECT_EQ(after_calls, 1);
    EXPECT_EQ(text(), "print 1\n");
    char *line = mon_read_line("(C:$1000) ");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "print 2");
    lib_free(line);
    /* Then the console again, which has nothing to read. */
    EXPECT_EQ(mon_read_line("(C:$1000) "), nullptr);
}

} // namespace
