/* iecdrive_fixture.h - serial-bus drives on their real memory maps without
 * the machine: the bus with nobody reported on it, the machine's port
 * update installed, and drives of any model idling in RAM, their chips
 * reset, driven by main clocks the test hands out. */
#ifndef ZEMU_TESTS_IECDRIVE_FIXTURE_H
#define ZEMU_TESTS_IECDRIVE_FIXTURE_H

#include <gtest/gtest.h>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/iecbus.h"
#include "drive/iecdrive.h"
#include "machine/c64iecbus.h"
#include "support/drivebus.h"

/* The computer's port A outputs, complemented as CIA2 hands them over:
   bit 3 ATN OUT, bit 4 CLK OUT, bit 5 DATA OUT, 1 = pulled. */
inline BYTE iec_cpu_out(bool atn, bool clk, bool data)
{
    return (BYTE) ~(0x07 | (atn ? 0x08 : 0) | (clk ? 0x10 : 0) | (data ? 0x20 : 0));
}

class IecDriveTest : public ::testing::Test
{
  protected:
    cycle_count_t clk = 1000; /* the main clock the test has reached */

    void SetUp() override
    {
        if (drive_contexts[0] == nullptr)
            drive_setup_context();
        drivecpu_early_init_all();
        for (auto *drv : drive_contexts) {
            drv->drive->enabled = 0;
            drv->drive->parallel_cable = 0;
            drv->drive->read_only = 0;
            for (int &on : drv->drive->ram_switches)
                on = 0;
        }
        iecbus_init();
        c64_iecbus_init();
        for (unsigned int unit = 0; unit < IECBUS_NUM; unit++) {
            iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, 0);
            iecbus_status_set(IECBUS_STATUS_IECDEVICE, unit, 0);
        }
        iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, 0);
        iecbus_status_set(IECBUS_STATUS_VIRTUALDEVICES, 0, 0);
        iecbus_cpu_undump(iec_cpu_out(false, false, false));
    }

    /* Drive `number` as `type` on its model's map, enabled, idling in
       `JMP $0300`, its chips reset and its lines released, in step with
       the main clock. */
    drive_context_t *drive(unsigned int number, int type)
    {
        drive_context_t *drv = drivebus_setup(number, type, clk);
        drivemem_init(drv, type);
        iecdrive_reset(drv);
        iecdrive_port_default(drv);
        BYTE *ram = drv->cpu_data->ram;
        ram[0x300] = 0x4C;
        ram[0x301] = 0x00;
        ram[0x302] = 0x03;
        drv->cpu->regs.pc = 0x300;
        drivecpu_set_bank_base(drv);
        drv->drive->enabled = 1;
        return drv;
    }

    /* As the machine reports them: emulation on and the drives' units. */
    void report(std::initializer_list<unsigned int> units)
    {
        iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, 1);
        for (unsigned int unit : units)
            iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, 1);
    }

    /* The computer's write and read through the selected handlers, `after`
       main cycles on. */
    void cpu_write(BYTE out, cycle_count_t after = 0)
    {
        clk += after;
        iecbus_cpu_write_handler(out, clk);
    }
    BYTE cpu_read(cycle_count_t after = 0)
    {
        clk += after;
        return iecbus_cpu_read_handler(clk);
    }

    /* Drive memory through its live map. */
    static void poke(drive_context_t *drv, WORD addr, BYTE value) { drivecpu_store(drv, addr, value); }
    static BYTE peek(drive_context_t *drv, WORD addr) { return drivecpu_read(drv, addr); }
};

/* Sets drive_init_done for a test and puts it back. */
class DriveStartedGuard
{
  public:
    DriveStartedGuard() : saved(drive_init_done) { drive_init_done = 1; }
    ~DriveStartedGuard() { drive_init_done = saved; }

  private:
    int saved;
};

#endif
