/* serial.cpp - the serial bus as the emulator serves it. Every serial-bus
 * peripheral (the virtual drive and the host-directory drive on units 8
 * to 11, the printers on 4 and 5) fills a slot of the unit table with its
 * channel operations. Without hardware-level drives, five ROM traps
 * replace the Kernal's byte-level serial routines: each reads what the
 * Kernal was about to send (the byte in $95), hands it to the channel
 * layer (fsdrive.cpp), writes the answer into the Kernal's status byte
 * $90, its receive byte $A4 and the CPU's registers, and lets the Kernal
 * continue at $EDAB, behind the routine. With hardware-level drives the
 * traps serve the printers only and the drives' own ROMs answer on the
 * bus lines.
 *
 *   $ED24 "SerialListen"      LISTEN, TALK, UNLISTEN, UNTALK
 *   $ED36 "SerialSaListen"    a secondary address under attention
 *   $ED40 "SerialSendByte"    one data byte
 *   $EE13 "SerialReceiveByte" one byte from the talker
 *   $EEA9 "SerialReady"       the bus lines as the Kernal polls them
 *
 * The traps install only over the original Kernal's bytes. */
#include "storage/serial.h"

#include "framework/log.h"
#include "app/machinebus.h"
#include "framework/resources.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/printerserial.h"
#include "storage/attach.h"
#include "storage/fsdrive.h"
#include "storage/iecdevice.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

static serial_device_t serial_devices[SERIAL_MAXDEVICES];

#define SERIAL_KERNAL_BSOUR 0x95  /* the byte the Kernal sends */
#define SERIAL_KERNAL_STATUS 0x90 /* the Kernal's I/O status */

static struct {
    BYTE unit;                   /* the last LISTEN or TALK byte (unit in the low nibble) */
    BYTE secondary;              /* the last secondary byte: 0x6x, 0xEx or 0xFx */
    int truedrive;               /* hardware-level drives answer units 8 to 11 */
    WORD receive_addr;           /* where a received byte is stored */
    serial_callback_func_t eof_callback;
    serial_callback_func_t attention_callback;
    int traps_installed;         /* the kept table's traps are in the trap list */
    const trap_t *traps;         /* the machine's trap table, or NULL */
} serial_state;

static log_t serial_log = LOG_INVALID;

/* ------------------------------------------------------------------------
 * The table
 * ------------------------------------------------------------------------ */

serial_device_t *serial_device_get(unsigned int unit)
{
    return &serial_devices[unit & 0x0F];
}

int serial_device_get_type(unsigned int unit)
{
    return serial_device_get(unit)->type;
}

void serial_device_set_type(int type, unsigned int unit)
{
    serial_device_get(unit)->type = type;
}

int serial_device_is_emulated(unsigned int unit)
{
    if (unit < 8)
        return 1;
    int type = serial_device_get_type(unit);
    return type != ATTACH_DEVICE_REAL && type != ATTACH_DEVICE_RAW;
}

int serial_device_is_real(unsigned int unit)
{
    return unit >= 8 && unit < SERIAL_MAXDEVICES
           && serial_device_get_type(unit) == ATTACH_DEVICE_REAL;
}

int serial_realdevice_claim(unsigned int unit)
{
    return -1;
}

void serial_realdevice_release(void) {}

/* ------------------------------------------------------------------------
 * Traps
 * ------------------------------------------------------------------------ */

int serial_install_traps(void)
{
    if (!serial_state.traps_installed && serial_state.traps != nullptr) {
        for (const trap_t *t = serial_state.traps; t->func != nullptr; t++)
            traps_add(t);
        serial_state.traps_installed = 1;
    }
    return 0;
}

int serial_remove_traps(void)
{
    if (serial_state.traps_installed && serial_state.traps != nullptr) {
        for (const trap_t *t = serial_state.traps; t->func != nullptr; t++)
            traps_remove(t);
        serial_state.traps_installed = 0;
    }
    return 0;
}

int serial_listen_trap_in_place(void)
{
    int enabled = 0;
    if (!serial_state.traps_installed
        || resources_get_value("VirtualDevices", &enabled) < 0 || !enabled)
        return 0;
    /* Patched means the BRK over the first byte, the rest as checked. */
    for (const trap_t *t = serial_state.traps; t->func != nullptr; t++)
        if (t->func == serial_trap_attention)
            return t->readfunc(t->address) == 0x00
                   && t->readfunc((WORD)(t->address + 1)) == t->check[1]
                   && t->readfunc((WORD)(t->address + 2)) == t->check[2];
    return 0;
}

void serial_set_status(BYTE bits)
{
    mem_store(SERIAL_KERNAL_STATUS, (BYTE)(mem_read(SERIAL_KERNAL_STATUS) | bits));
}

/* A served trap returns to the Kernal with carry and interrupt-disable
   clear, as its routines leave them on success. */
static void serial_trap_done(void)
{
    maincpu_regs.p &= (BYTE) ~(MOS6510_FLAG_C | MOS6510_FLAG_I);
}

/* With hardware-level drives the traps serve only the printers, units 4
   and 5; a declined trap lets the Kernal drive the bus lines itself. */
static int serial_trap_declined(BYTE unit)
{
    return serial_state.truedrive && (unit & 0x0F) != 4 && (unit & 0x0F) != 5;
}

int serial_trap_attention(void)
{
    BYTE b = mem_read(SERIAL_KERNAL_BSOUR);

    /* A LISTEN or TALK is stored even when declined: the secondary and the
       data bytes that follow belong to that unit, and are declined too. */
    if ((b & 0xF0) == 0x20 || (b & 0xF0) == 0x40)
        serial_state.unit = b;
    if (serial_trap_declined(serial_state.unit))
        return 0;

    if (b == 0x3F) {
        serial_bus_unlisten(serial_state.unit, serial_state.secondary, serial_set_status);
    } else if (b == 0x5F) {
        serial_bus_untalk(serial_state.unit, serial_state.secondary, serial_set_status);
    } else {
        switch (b & 0xF0) {
        case 0x60:
            serial_state.secondary = b;
            serial_bus_listentalk(serial_state.unit, b, serial_set_status);
            break;
        case 0xE0:
            serial_state.secondary = b;
            serial_bus_close(serial_state.unit, b, serial_set_status);
            break;
        case 0xF0:
            serial_state.secondary = b;
            serial_bus_open(serial_state.unit, b, serial_set_status);
            break;
        default: /* LISTEN, TALK (stored above) */
            break;
        }
    }

    if (!serial_device_get(serial_state.unit)->in_use)
        serial_set_status(SERIAL_ST_NOT_PRESENT);
    serial_trap_done();
    if (serial_state.attention_callback != nullptr)
        serial_state.attention_callback();
    return 1;
}

int serial_trap_send(void)
{
    if (serial_trap_declined(serial_state.unit))
        return 0;
    serial_bus_write(serial_state.unit, serial_state.secondary, mem_read(SERIAL_KERNAL_BSOUR),
                     serial_set_status);
    serial_trap_done();
    return 1;
}

int serial_trap_receive(void)
{
    if (serial_trap_declined(serial_state.unit))
        return 0;
    BYTE data = serial_bus_read(serial_state.unit, serial_state.secondary, serial_set_status);
    mem_store(serial_state.receive_addr, data);
    if ((mem_read(SERIAL_KERNAL_STATUS) & SERIAL_ST_EOF) && serial_state.eof_callback != nullptr)
        serial_state.eof_callback();
    /* As a load of the byte would leave A, N and Z. */
    maincpu_regs.a = data;
    maincpu_regs.n = data;
    maincpu_regs.z = data;
    serial_trap_done();
    return 1;
}

int serial_trap_ready(void)
{
    if (serial_trap_declined(serial_state.unit))
        return 0;
    /* A = 1 with N and Z clear; the carry stays. */
    maincpu_regs.a = 1;
    maincpu_regs.n = 1;
    maincpu_regs.z = 1;
    maincpu_regs.p &= (BYTE)~MOS6510_FLAG_I;
    return 1;
}

/* ------------------------------------------------------------------------
 * Pass-through to the channel layer
 * ------------------------------------------------------------------------ */

void serial_bus_init(void)
{
    fsdrive_init();
}

void serial_bus_reset(void)
{
    fsdrive_reset();
}

void serial_bus_open(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    fsdrive_open(device, secondary, st_func);
}

void serial_bus_close(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    fsdrive_close(device, secondary, st_func);
}

void serial_bus_listentalk(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    fsdrive_listentalk(device, secondary, st_func);
}

void serial_bus_unlisten(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    fsdrive_unlisten(device, secondary, st_func);
}

void serial_bus_untalk(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    fsdrive_untalk(device, secondary, st_func);
}

void serial_bus_write(unsigned int device, BYTE secondary, BYTE data,
                      serial_status_func_t st_func)
{
    fsdrive_write(device, secondary, data, st_func);
}

BYTE serial_bus_read(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    return fsdrive_read(device, secondary, st_func);
}

/* ------------------------------------------------------------------------
 * Settings and callbacks
 * ------------------------------------------------------------------------ */

void serial_set_truedrive(int flag)
{
    serial_state.truedrive = flag != 0;
}

void serial_set_eof_callback(serial_callback_func_t func)
{
    serial_state.eof_callback = func;
}

void serial_set_attention_callback(serial_callback_func_t func)
{
    serial_state.attention_callback = func;
}

int serial_resources_init(void)
{
    return iecdevice_resources_init();
}

int serial_cmdline_options_init(void)
{
    return iecdevice_cmdline_options_init();
}

/* ------------------------------------------------------------------------
 * Init, reset, shutdown
 * ------------------------------------------------------------------------ */

int serial_init(const trap_t *trap_list)
{
    if (serial_log == LOG_INVALID)
        serial_log = log_open("Serial");
    serial_remove_traps();
    serial_state.traps = trap_list;
    serial_install_traps();
    return printer_serial_late_init() < 0 ? -1 : 0;
}

int serial_init_devices(WORD receive_addr)
{
    serial_bus_init();
    iecdevice_init();
    serial_state.receive_addr = receive_addr;
    return 0;
}

void serial_reset(void)
{
    serial_bus_reset();
    iecdevice_reset();
}

void serial_shutdown(void)
{
    for (unsigned int unit = 0; unit < SERIAL_MAXDEVICES; unit++)
        machine_bus_detach_device(unit);
}
