/* serial_test.cpp - the ACIA "Acia1", the user-port RS232 and the host
 * serial layer through their entry points, on the main CPU's alarm
 * context and interrupt status as the start-up makes them (no machine
 * runs): the ACIA's reset state, its baud alarm, the interrupt routing of
 * "Acia1Irq" and its snapshot module; the user-port interface's timing,
 * its frame cutting and a start that never receives a byte; and the
 * options of the three peripherals in the built program's "-help". Each
 * case runs in a child process. */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/wait.h>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "host/platform/rs232.h"
#include "machine/maincpu.h"
#include "peripherals/acia.h"
#include "peripherals/rsuser.h"
#include "support/c64machine.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/zemuproc.h"

namespace
{

const long PAL_CYCLES = 985248;

int start_bits = 0;
int bytes_in = 0;

void count_start_bit(void)
{
    start_bits++;
}

void count_byte(BYTE b)
{
    bytes_in++;
}

/* The main CPU's scheduler and interrupt status, the settings and the
   three modules started as the machine starts them. */
void start(void)
{
    maincpu_int_status_new();
    machine_maincpu_init();
    machine_maincpu_late_init();
    if (resources_init("C64") < 0 || acia_resources_init() < 0 || rs232_resources_init() < 0
        || rsuser_resources_init() < 0 || resources_set_defaults() < 0)
        c64machine_exit(false, "registration");
    rs232_init();
    rsuser_init(PAL_CYCLES, count_start_bit, count_byte);
    acia_init();
    acia_reset();
    rsuser_reset();
}

alarm_t *find_alarm(const char *name)
{
    for (alarm_t *a = maincpu_alarm_context->alarms; a != nullptr; a = a->next)
        if (strcmp(a->name, name) == 0)
            return a;
    return nullptr;
}

/* The due clock of a pending alarm, 0 when it is not pending. */
cycle_count_t due(alarm_t *a)
{
    return a != nullptr && alarm_is_pending(a) ? alarm_clk(a) : 0;
}

/* Runs the main CPU's alarms up to the clock. */
void run_alarms_to(cycle_count_t clk)
{
    maincpu_clk = clk;
    while (maincpu_clk >= alarm_context_next_pending_clk(maincpu_alarm_context))
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
}

int setting(const char *name)
{
    int v = -99;
    resources_get_value(name, &v);
    return v;
}

} // namespace

/* ------------------------------------------------------------------------
 * ACIA */

namespace
{

[[noreturn]] void child_acia(const std::string &dir)
{
    start();
    LogCapture capture;
    interrupt_status_t *cs = maincpu_int_status;
    alarm_t *alarm = find_alarm("Acia1");
    std::string bad;
    auto expect = [&bad](bool ok, const std::string &what) {
        if (!ok)
            bad += what + "; ";
    };

    maincpu_clk = 1000;
    expect(acia_read(1) == 0x10 && acia_read(3) == 0x00, "reset state");
    expect(alarm != nullptr && due(alarm) == 0, "alarm idle after reset");

    /* DTR starts the alarm one period on: cycles per second / rate. */
    const struct {
        BYTE control;
        cycle_count_t period;
    } rates[] = {{0, 98524}, {3, 8963}, {15, 51}};
    for (auto &r : rates) {
        acia_store(3, r.control);
        acia_store(2, 0x01);
        expect(due(alarm) == 1000 + r.period, "period of control " + std::to_string(r.control));
        acia_store(2, 0x00);
        expect(due(alarm) == 0, "DTR off stops the alarm");
    }

    /* With DTR and the transmit interrupt on, every period raises the line
       "Acia1Irq" names: 2 the NMI, then 1 the IRQ. */
    acia_store(3, 15);
    acia_store(2, 0x05);
    run_alarms_to(1050);
    expect(cs->nnmi == 0 && cs->nirq == 0, "no interrupt before the period");
    run_alarms_to(1051);
    expect(cs->nnmi == 1 && (cs->global_pending_int & INTFLAG_NMI) && cs->nirq == 0,
           "NMI at the period");
    expect(due(alarm) == 1102, "next period");
    expect(resources_set_value("Acia1Irq", 1) == 0, "Acia1Irq 1 taken");
    expect(cs->nnmi == 0 && cs->nirq == 1, "pending interrupt moved to the IRQ");
    expect(acia_read(1) == 0x90 && cs->nirq == 0, "status read with bit 7 releases the IRQ");
    expect(acia_read(1) == 0x10, "bit 7 gone after the read");
    run_alarms_to(1102);
    expect(cs->nirq == 1, "IRQ at the next period");
    expect(resources_set_value("Acia1Irq", 3) != 0 && resources_set_value("Acia1Irq", -1) != 0
               && setting("Acia1Irq") == 1,
           "Acia1Irq 3 and -1 refused");
    expect(resources_set_value("Acia1Irq", 0) == 0 && cs->nirq == 0 && cs->nnmi == 0,
           "Acia1Irq 0 releases the line");
    run_alarms_to(1153);
    expect(cs->nirq == 0 && cs->nnmi == 0 && (acia_peek(1) & 0x80), "pending, routed nowhere");

    /* The snapshot module brings registers and the alarm offset back. */
    std::string file = dir + "/a.zsn";
    snapshot_t *s = snapshot_create(file.c_str(), 1, 0, "C64");
    expect(s != nullptr && acia_snapshot_write(s) == 0 && snapshot_close(s) == 0, "write");
    acia_reset();
    BYTE major, minor;
    s = snapshot_open(file.c_str(), &major, &minor, "C64");
    expect(s != nullptr && acia_snapshot_read(s) == 0, "read");
    if (s != nullptr)
        snapshot_close(s);
    expect(acia_peek(2) == 0x05 && acia_peek(3) == 15 && (acia_peek(1) & 0x80)
               && due(alarm) == 1204,
           "state after the snapshot");

    /* The programmed reset stops the transmitter and the alarm. */
    acia_store(1, 0);
    expect(due(alarm) == 0 && acia_peek(2) == 0x00 && !(acia_peek(1) & 0x80), "programmed reset");

    /* No device is open: "Acia1Dev" changes without a word. */
    expect(resources_set_value("Acia1Dev", 2) == 0 && setting("Acia1Dev") == 2, "Acia1Dev");
    expect(capture.text().empty(), "nothing logged: " + capture.text());
    c64machine_exit(bad.empty(), bad.empty() ? "acia" : bad);
}

} // namespace

TEST(SerialDevices, AciaRegistersAlarmAndInterruptRouting)
{
    TestTempDir dir;
    ASSERT_TRUE(dir.ok());
    EXPECT_EXIT(child_acia(dir.path()), ::testing::ExitedWithCode(0), "child ok: acia");
}

/* ------------------------------------------------------------------------
 * User-port RS232 and host devices */

namespace
{

[[noreturn]] void child_rsuser(void)
{
    start();
    std::string bad;
    auto expect = [&bad](bool ok, const std::string &what) {
        if (!ok)
            bad += what + "; ";
    };

    for (int d = 0; d < 4; d++)
        expect(rs232_open(d) == -1, "host device " + std::to_string(d) + " opened");
    BYTE b = 0;
    expect(rs232_putc(0, 0x41) == -1 && rs232_getc(0, &b) == 0, "host byte moved");

    resources_set_value("RsUser", 2400);
    expect(rsuser_get_char_clk() == 4105 && rsuser_get_bit_clk() == 410, "2400 baud times");
    resources_set_value("RsUser", 0);
    expect(rsuser_get_char_clk() == 21111 && rsuser_get_bit_clk() == 2111, "off times");
    expect(resources_set_value("RsUserDev", 1) == 0 && setting("RsUserDev") == 1, "RsUserDev");

    /* "A" as a frame (start 0, bits 1000 0010, stop 1, idle) is good; two
       zero bytes make a frame whose stop bit is 0. */
    {
        LogCapture capture;
        rsuser_decode_byte(0x41);
        rsuser_decode_byte(0x7F);
        expect(capture.text().empty(), "good frame logged " + capture.text());
        rsuser_decode_byte(0x00);
        rsuser_decode_byte(0x00);
        expect(capture.text() == "Frame error!\n", "frame error logged as " + capture.text());
    }

    /* A start polls the device an eighth of a character on; none opens,
       so no byte ever arrives and the receive line stays idle. */
    alarm_t *alarm = find_alarm("RSUser");
    resources_set_value("RsUser", 2400);
    maincpu_clk = 5000;
    rsuser_write_ctrl(0x04);
    rsuser_write_ctrl(0x00);
    expect(due(alarm) == 5000 + 4105 / 8, "first poll");
    run_alarms_to(5000 + 4 * 4105);
    expect(start_bits == 0 && bytes_in == 0 && rsuser_read_ctrl() == 0x51, "nothing received");
    rsuser_reset();
    expect(due(alarm) == 0, "reset stops the alarm");

    /* A rate too high for a whole cycle per bit: nothing divides by zero
       and the alarm is never due at its own clock again. */
    resources_set_value("RsUser", 100000000);
    expect(rsuser_get_bit_clk() == 0, "bit time 0");
    rsuser_write_ctrl(0x04);
    rsuser_write_ctrl(0x00);
    expect(due(alarm) == maincpu_clk + 1, "alarm a cycle on");
    run_alarms_to(maincpu_clk + 10);
    rsuser_sample_tx();
    rsuser_write_tx_bit(0);
    expect(rsuser_read_rx_bit() == 1, "receive line idle");
    c64machine_exit(bad.empty(), bad.empty() ? "rsuser" : bad);
}

} // namespace

TEST(SerialDevices, UserPortRs232TimingFramesAndNoHostDevice)
{
    EXPECT_EXIT(child_rsuser(), ::testing::ExitedWithCode(0), "child ok: rsuser");
}

/* ------------------------------------------------------------------------
 * Options */

TEST(SerialDevices, HelpListsTheOptions)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok()) << strerror(errno);
    int status = proc.run({"-help"});
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const char *blocks[] = {
        "-reu\n\tEnable the RAM expansion unit\n"
        "+reu\n\tDisable the RAM expansion unit\n"
        "-reuimage <name>\n\tSpecify name of REU image\n"
        "-reusize <size in KB>\n\tSize of the RAM expansion unit\n",
        "-myaciadev <0-3>\n\tSpecify RS232 device this ACIA should work on\n",
        "-rsuser <baud>\n\tEnable the userport RS232 emulation baud=0: off; baud=9600: CIA "
        "interface.\n"
        "-rsuserdev <0-2>\n\tSpecify ZEMU RS232 device for userport\n",
    };
    std::string out = proc.out();
    for (const char *b : blocks)
        EXPECT_NE(out.find(b), std::string::npos) << b << "\n" << out;
}
