/* Temporary stand-in until the serial, tape, datasette and autostart
 * modules exist.
 *
 * storagemachine.cpp - no trap is served (every handler leaves the Kernal
 * to run its own code), no tape or datasette exists, autostart never
 * acts and the snapshot modules are empty; serial_init only puts the
 * serial printers on the bus. */
#include "storage/storagemachine.h"

#include "peripherals/printerserial.h"

/* The serial printers join the bus once it exists. */
int serial_init(const trap_t *trap_list)
{
    return printer_serial_late_init();
}

int serial_init_devices(WORD addr)
{
    return 0;
}

void serial_reset(void) {}
void serial_shutdown(void) {}

int serial_resources_init(void)
{
    return 0;
}

int serial_cmdline_options_init(void)
{
    return 0;
}

int serial_trap_attention(void)
{
    return 0;
}

int serial_trap_send(void)
{
    return 0;
}

int serial_trap_receive(void)
{
    return 0;
}

int serial_trap_ready(void)
{
    return 0;
}

void serial_set_truedrive(int flag) {}
void serial_set_eof_callback(serial_callback_func_t func) {}
void serial_set_attention_callback(serial_callback_func_t func) {}

int serial_device_is_emulated(unsigned int unit)
{
    return 1;
}

int serial_device_is_real(unsigned int unit)
{
    return 0;
}

void iecdevice_set_cycles_per_second(int cycles_per_second) {}

void attach_init(void) {}

int tape_init(const tape_init_t *init)
{
    return 0;
}

int tape_find_header_trap(void)
{
    return 0;
}

int tape_receive_trap(void)
{
    return 0;
}

int tape_snapshot_write_module(struct snapshot_s *s, int save_image)
{
    return 0;
}

int tape_snapshot_read_module(struct snapshot_s *s)
{
    return 0;
}

void datasette_init(void) {}
void datasette_reset(void) {}

int datasette_resources_init(void)
{
    return 0;
}

int datasette_cmdline_options_init(void)
{
    return 0;
}

void autostart_init(cycle_count_t min_cycles, int handle_drive_true_emulation,
                    int blnsw, int pnt, int pntr, int lnmx) {}
void autostart_advance(void) {}
