/* c64cia_test.cpp - the computer's wiring of its two CIAs: keyboard and
 * joystick scanning on CIA1, the light-pen edge, video bank selection and
 * the IEC inputs on CIA2, and which CPU line each chip drives; the IEC bus
 * combination, the parallel cable and the RESTORE key. */
#include <gtest/gtest.h>

#include "app/machine.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/iecbus.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "machine/c64.h"
#include "machine/c64cia1.h"
#include "machine/c64cia2.h"
#include "machine/c64iecbus.h"
#include "machine/c64keyboard.h"
#include "machine/c64userport.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

#include <cstring>

namespace
{

/* Both CIAs on the main CPU's scheduler and interrupt status, made once per
   test program and reset before every test. */
class C64Cia : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        static bool made = false;
        if (made)
            return;
        made = true;
        if (maincpu_int_status == nullptr) {
            maincpu_int_status_new();
            maincpu_int_status_init();
        }
        if (maincpu_alarm_context == nullptr)
            maincpu_alarm_context = alarm_context_new("MainCPU");
        if (maincpu_clk_guard == nullptr)
            maincpu_clk_guard = clkguard_new(&maincpu_clk, 0xFFF00000);
        cia1_setup_context(&machine_context);
        cia2_setup_context(&machine_context);
        /* The cable drives run up to the main clock when it is touched. */
        drive_setup_context();
        drivecpu_early_init_all();
        cia1_init(machine_context.cia1);
        cia2_init(machine_context.cia2);
        c64_restore_key_init();
    }

    void SetUp() override
    {
        maincpu_clk = 100;
        maincpu_rmw_flag = 0;
        maincpu_last_opcode_info = 0x8D; /* STA abs: one write cycle */
        interrupt_status_reset(maincpu_int_status);
        ciacore_reset(machine_context.cia1);
        ciacore_reset(machine_context.cia2);
        std::memset(&kbd_latched, 0, sizeof kbd_latched);
        std::memset(&joystick_values, 0, sizeof joystick_values);
        iecbus_init();
        for (auto *drv : drive_contexts)
            drv->drive->enabled = drv->drive->parallel_cable = 0;
        parallel_cable = {0xFF, 0xFF, 0xFF};
    }

    void TearDown() override
    {
        std::memset(&kbd_latched, 0, sizeof kbd_latched);
        std::memset(&joystick_values, 0, sizeof joystick_values);
    }

    /* Presses a key in the latched matrix (both views). */
    static void press(int row, int column)
    {
        kbd_latched.rows[row] |= 1 << column;
        kbd_latched.columns[column] |= 1 << row;
    }

    static void store1(int reg, BYTE v)
    {
        maincpu_clk += 4;
        cia1_store((WORD)(0xDC00 + reg), v);
    }

    static BYTE read1(int reg)
    {
        maincpu_clk += 4;
        return cia1_read((WORD)(0xDC00 + reg));
    }

    static void store2(int reg, BYTE v)
    {
        maincpu_clk += 4;
        cia2_store((WORD)(0xDD00 + reg), v);
    }

    static BYTE read2(int reg)
    {
        maincpu_clk += 4;
        return cia2_read((WORD)(0xDD00 + reg));
    }
};

} // namespace

/* ------------------------------------------------------------------------
 * CIA1: keyboard and joysticks */

TEST_F(C64Cia, KeyAtRowZeroColumnOneSeenOnlyWhileItsRowIsDriven)
{
    press(0, 1);
    store1(CIA_DDRA, 0xFF);
    store1(CIA_DDRB, 0x00);
    store1(CIA_PRA, 0xFE);
    EXPECT_EQ(read1(CIA_PRB), 0xFD);
    store1(CIA_PRA, 0xFF);
    EXPECT_EQ(read1(CIA_PRB), 0xFF);
}

TEST_F(C64Cia, ScanBothWaysWithAllLinesDriven)
{
    press(3, 5);
    store1(CIA_DDRA, 0xFF);
    store1(CIA_PRA, 0x00);
    EXPECT_EQ(read1(CIA_PRB), (BYTE)~0x20);
    /* The mirror image: port B drives, port A reads the row. */
    store1(CIA_DDRA, 0x00);
    store1(CIA_DDRB, 0xFF);
    store1(CIA_PRB, 0x00);
    EXPECT_EQ(read1(CIA_PRA), (BYTE)~0x08);
    /* The port's own output still wins on a line it drives low. */
    store1(CIA_DDRA, 0x01);
    store1(CIA_PRA, 0x00);
    EXPECT_EQ(read1(CIA_PRA), (BYTE)~0x09);
}

TEST_F(C64Cia, JoystickFirePullsPortOnePb4AndPortTwoPa4)
{
    store1(CIA_DDRA, 0xFF);
    store1(CIA_PRA, 0xFF);
    store1(CIA_DDRB, 0x00);

    joystick_values.latched[1] = JOYSTICK_FIRE;
    EXPECT_EQ(read1(CIA_PRB), 0xEF);
    EXPECT_EQ(read1(CIA_PRA), 0xFF);
    /* Whatever the keyboard does. */
    press(2, 3);
    store1(CIA_PRA, 0x00);
    EXPECT_EQ(read1(CIA_PRB) & 0x10, 0);

    joystick_values.latched[1] = 0;
    joystick_values.latched[2] = JOYSTICK_FIRE | JOYSTICK_UP;
    store1(CIA_DDRA, 0x00);
    EXPECT_EQ(read1(CIA_PRA), 0xEE);
    EXPECT_EQ(read1(CIA_PRB), 0xFF);
}

TEST_F(C64Cia, JoystickOnePullsColumnsLikePortB)
{
    /* Joystick 1 shares the column lines: held left (PB2) it selects
       column 2, so a key there shows on port A. */
    press(6, 2);
    store1(CIA_DDRA, 0x00);
    store1(CIA_DDRB, 0x00);
    joystick_values.latched[1] = JOYSTICK_LEFT;
    EXPECT_EQ(read1(CIA_PRA), (BYTE)~0x40);
}

TEST_F(C64Cia, TimerInterruptIsAnIrq)
{
    store1(CIA_TAL, 0x10);
    store1(CIA_TAH, 0x00);
    store1(CIA_ICR, CIA_IM_SET | CIA_IM_TA);
    store1(CIA_CRA, 0x11); /* load and start */
    maincpu_clk += 64;
    alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
    read1(CIA_TAL); /* brings the chip up to date */
    EXPECT_TRUE(maincpu_int_status->global_pending_int & INTFLAG_IRQ);
    EXPECT_FALSE(maincpu_int_status->global_pending_int & INTFLAG_NMI);
    EXPECT_NE(read1(CIA_ICR) & 0x81, 0);
    EXPECT_FALSE(maincpu_int_status->global_pending_int & INTFLAG_IRQ);
}

/* ------------------------------------------------------------------------
 * CIA2: video bank, IEC inputs, NMI */

TEST_F(C64Cia, PortASelectsTheVideoBank)
{
    store2(CIA_DDRA, 0x3F);
    store2(CIA_PRA, 0x03);
    EXPECT_EQ(cia2_vbank, 0);
    store2(CIA_PRA, 0x00);
    EXPECT_EQ(cia2_vbank, 3);
    EXPECT_EQ(mem_tables.vbank, 3);
    store2(CIA_PRA, 0x01);
    EXPECT_EQ(cia2_vbank, 2);
    store2(CIA_PRA, 0x02);
    EXPECT_EQ(cia2_vbank, 1);
    /* A reset brings port A back to $FF: bank 0. */
    ciacore_reset(machine_context.cia2);
    EXPECT_EQ(cia2_vbank, 0);
    EXPECT_EQ(mem_tables.vbank, 0);
}

TEST_F(C64Cia, PortAReadsTheBusLinesWhateverTheDirection)
{
    store2(CIA_DDRA, 0xFF);
    store2(CIA_PRA, 0x07);
    /* Nothing on the bus pulls CLK or DATA: both read high. */
    EXPECT_EQ(read2(CIA_PRA), 0xC7);
    /* The computer pulls CLK out (PA4 = 1): CLK in (PA6) reads low. */
    store2(CIA_PRA, 0x17);
    EXPECT_EQ(read2(CIA_PRA), 0x97);
    store2(CIA_PRA, 0x27);
    EXPECT_EQ(read2(CIA_PRA), 0x67);
}

TEST_F(C64Cia, TimerInterruptIsAnNmiReleasedByReadingIcr)
{
    store2(CIA_TAL, 0x10);
    store2(CIA_TAH, 0x00);
    store2(CIA_ICR, CIA_IM_SET | CIA_IM_TA);
    store2(CIA_CRA, 0x11);
    maincpu_clk += 64;
    alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
    read2(CIA_TAL);
    EXPECT_TRUE(maincpu_int_status->global_pending_int & INTFLAG_NMI);
    EXPECT_FALSE(maincpu_int_status->global_pending_int & INTFLAG_IRQ);
    unsigned int src = (unsigned int)machine_context.cia2->int_source;
    EXPECT_TRUE(interrupt_get_nmi(maincpu_int_status, src));
    read2(CIA_ICR);
    EXPECT_FALSE(interrupt_get_nmi(maincpu_int_status, src));
}

/* ------------------------------------------------------------------------
 * IEC bus, parallel cable, RESTORE */

TEST_F(C64Cia, IecBusCombinesComputerAndDriveLines)
{
    /* The computer pulls ATN (complemented port bit 3 = 0) and releases
       CLK and DATA. */
    c64_iecbus_cpu_write_conv((BYTE)~0x08);
    EXPECT_EQ(iecbus.cpu_bus, 0xC0);
    c64_iecbus_update_ports();
    EXPECT_EQ(iecbus.drv_port, 0x05); /* ATN low, CLK and DATA high */

    /* A drive that pulls nothing but whose ATN acknowledge (PB4) is 0
       while ATN is asserted holds DATA low. */
    c64_iecbus_drive8_write((BYTE)~0x00);
    EXPECT_EQ(iecbus.drv_bus[8] & 0x80, 0);
    EXPECT_EQ(iecbus.cpu_port & 0x80, 0);
    EXPECT_EQ(c64_iecbus_drive8_read() & 0x01, 0);
    /* Acknowledged (PB4 = 1): DATA released. */
    c64_iecbus_drive8_write((BYTE)~0x10);
    EXPECT_EQ(iecbus.cpu_port & 0xC0, 0xC0);
    /* The drive pulls CLK (PB3). */
    c64_iecbus_drive9_write((BYTE)~0x18);
    EXPECT_EQ(iecbus.cpu_port & 0xC0, 0x80);
    EXPECT_EQ(c64_iecbus_drive9_read(), 0x01);
}

TEST_F(C64Cia, ParallelCableIdleWithoutUnitEightOrNine)
{
    drive_contexts[2]->drive->enabled = 1; /* unit 10 alone does not count */
    drive_contexts[2]->drive->parallel_cable = 1;
    store2(CIA_DDRB, 0xFF);
    store2(CIA_PRB, 0x12);
    EXPECT_EQ(parallel_cable.cpu, 0xFF);
    store2(CIA_DDRB, 0x00);
    parallel_cable.drv8 = 0x0F;
    EXPECT_EQ(read2(CIA_PRB), 0xFF);

    drive_contexts[0]->drive->enabled = 1;
    drive_contexts[0]->drive->parallel_cable = 1;
    EXPECT_EQ(read2(CIA_PRB), 0x0F);
    store2(CIA_DDRB, 0xFF);
    store2(CIA_PRB, 0x3C);
    EXPECT_EQ(parallel_cable.cpu, 0x3C);
    EXPECT_EQ(c64_parallel_cable_drive_read(0), 0x0C);
}

TEST_F(C64Cia, DriveHandshakeRaisesFlagBeforeItsByte)
{
    c64_parallel_cable_drive8_write(0x55, 1);
    EXPECT_EQ(parallel_cable.drv8, 0x55);
    EXPECT_EQ(read2(CIA_ICR) & CIA_IM_FLAG, CIA_IM_FLAG);
    c64_parallel_cable_drive9_write(0xAA, 0);
    EXPECT_EQ(read2(CIA_ICR) & CIA_IM_FLAG, 0);
}

TEST_F(C64Cia, RestoreKeyIsAnNmiSource)
{
    EXPECT_EQ(c64_set_restore_key(1), 1);
    EXPECT_TRUE(maincpu_int_status->global_pending_int & INTFLAG_NMI);
    EXPECT_EQ(maincpu_int_status->nnmi, 1);
    EXPECT_EQ(c64_set_restore_key(0), 1);
    EXPECT_EQ(maincpu_int_status->nnmi, 0);
}
