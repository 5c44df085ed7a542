/* c64userport.cpp - the computer's side of the user port. The parallel
 * cable's data lines are open-collector: the computer (CIA2 port B), unit 8
 * and units 9-11 each hold a byte and everyone reads the AND. Before the
 * computer touches the cable, every cable drive runs up to the main clock,
 * so both sides see each other's lines at the same moment; while neither
 * unit 8 nor unit 9 emulates its drive, the cable costs nothing. Called by
 * the CIA2 hooks, the drives' cable operations and the machine start-up.
 * The printer module reaches its two interfaces, serial bus and user port,
 * through the machine's printer steps here. */
#include "machine/c64userport.h"

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "machine/c64.h"
#include "machine/c64cia2.h"
#include "machine/maincpu.h"
#include "machine/viacore.h"
#include "peripherals/printerserial.h"
#include "peripherals/printeruserport.h"
#include "peripherals/rsuser.h"

/* ------------------------------------------------------------------------ */
/* State */

parallel_cable_t parallel_cable = {0xFF, 0xFF, 0xFF};

/* ------------------------------------------------------------------------ */
/* Parallel cable */

static int c64_parallel_cable_active(void)
{
    return drive_contexts[0]->drive->enabled || drive_contexts[1]->drive->enabled;
}

static int c64_parallel_cable_drive_on_cable(const drive_context_t *drv)
{
    return drv->drive->enabled && drv->drive->parallel_cable;
}

/* Every cable drive, in unit order, runs up to the main clock. */
static void c64_parallel_cable_run_drives(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++)
        if (c64_parallel_cable_drive_on_cable(drive_contexts[i]))
            drivecpu_execute(drive_contexts[i], maincpu_clk);
}

static BYTE c64_parallel_cable_value(void)
{
    return (BYTE)(parallel_cable.cpu & parallel_cable.drv8 & parallel_cable.drv9);
}

void c64_parallel_cable_cpu_write(BYTE byte)
{
    if (!c64_parallel_cable_active())
        return;
    c64_parallel_cable_run_drives();
    parallel_cable.cpu = byte;
}

BYTE c64_parallel_cable_cpu_read(void)
{
    if (!c64_parallel_cable_active())
        return 0xFF;
    c64_parallel_cable_run_drives();
    return c64_parallel_cable_value();
}

/* The PC pulse reaches each cable drive as a falling edge on its VIA1's
   CB1. */
void c64_parallel_cable_cpu_pulse(void)
{
    if (!c64_parallel_cable_active())
        return;
    c64_parallel_cable_run_drives();
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (c64_parallel_cable_drive_on_cable(drv) && drv->via1_1541 != nullptr)
            viacore_signal(drv->via1_1541, VIA_SIG_CB1, VIA_SIG_FALL);
    }
}

void c64_parallel_cable_cpu_execute(void)
{
    c64_parallel_cable_run_drives();
}

void c64_parallel_cable_cpu_undump(BYTE byte)
{
    parallel_cable.cpu = byte;
}

/* A drive's handshake raises FLAG before its byte changes. */
void c64_parallel_cable_drive8_write(BYTE byte, int handshake)
{
    if (handshake)
        cia2_set_flag();
    parallel_cable.drv8 = byte;
}

void c64_parallel_cable_drive9_write(BYTE byte, int handshake)
{
    if (handshake)
        cia2_set_flag();
    parallel_cable.drv9 = byte;
}

BYTE c64_parallel_cable_drive_read(int handshake)
{
    if (handshake)
        cia2_set_flag();
    return c64_parallel_cable_value();
}

/* ------------------------------------------------------------------------ */
/* User-port RS232 and printer */

void c64_rsuser_init(void)
{
    rsuser_init(c64_get_cycles_per_second(), cia2_set_flag, cia2_set_sdr);
}

void c64_printer_userport_busy(int flag)
{
    if (flag)
        cia2_set_flag();
}

int c64_printer_resources_init(void)
{
    if (printer_serial_resources_init() < 0 || printer_userport_resources_init() < 0)
        return -1;
    return 0;
}

int c64_printer_cmdline_options_init(void)
{
    if (printer_serial_cmdline_options_init() < 0 || printer_userport_cmdline_options_init() < 0)
        return -1;
    return 0;
}

void c64_printer_init(void)
{
    printer_serial_init();
    printer_userport_init(c64_printer_userport_busy);
}

/* The user-port printer is closed too, so its last page is written. */
void c64_printer_shutdown(void)
{
    printer_serial_shutdown();
    printer_userport_shutdown();
}
