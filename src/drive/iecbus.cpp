/* iecbus.cpp - the serial IEC bus. Its three lines are open-collector:
 * ATN is driven by the computer alone, CLK and DATA by the computer, the
 * hardware-level drives of units 8 to 11 (their VIA1 or 1581 CIA port B,
 * see via1d1541.cpp and ciad.cpp) and the bus-level devices of units 4, 5
 * and 8 to 11. This module keeps the bus record, decides from the
 * presence inputs which kind of party serves each unit, and selects the
 * handler pair through which CIA2 port A writes and reads the lines.
 *
 * The drive CPUs run lazily, so every handler first brings the drives
 * (and the bus-level devices) up to the computer's clock: the lines the
 * computer sees and sets are those of the same cycle. With one hardware
 * drive on unit 8 or 9 and nobody else, a write runs that drive alone and
 * a read every enabled drive; with nobody on the bus the computer hears
 * only its own outputs. */
#include "drive/iecbus.h"

#include <cstring>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "machine/ciacore.h"
#include "machine/viacore.h"
#include "storage/iecdevice.h"

/* ------------------------------------------------------------------------ */
/* State */

iecbus_t iecbus;

void (*iecbus_cpu_write_handler)(BYTE data, cycle_count_t clk) = iecbus_cpu_write_empty;
BYTE (*iecbus_cpu_read_handler)(cycle_count_t clk) = iecbus_cpu_read_empty;
void (*iecbus_update_ports_hook)(void) = nullptr;

/* ATN (bit 4 of cpu_bus) at the last handler call; released at first. */
static BYTE iecbus_old_atn = 0x10;

/* Presence weights: the sum over the global inputs and a unit's own two
   indexes the kind table. */
#define IECBUS_WEIGHT_TRUEDRIVE 8
#define IECBUS_WEIGHT_DRIVETYPE 4
#define IECBUS_WEIGHT_IECDEVICE 2
#define IECBUS_WEIGHT_VIRTUAL 1

static unsigned int iecbus_truedrive_weight;
static unsigned int iecbus_virtual_weight;
static unsigned int iecbus_drivetype_weight[IECBUS_NUM];
static unsigned int iecbus_iecdevice_weight[IECBUS_NUM];
static int iecbus_device[IECBUS_NUM]; /* IECBUS_DEVICE_* per unit */

/* A unit is a hardware drive only while emulation is on and it has a
   drive type; an enabled bus-level device takes it whatever else is set. */
static const int iecbus_kind_table[16] = {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2};

/* ------------------------------------------------------------------------ */
/* The drives' side */

/* The unit's line byte from its port output and the computer's ATN, in its
   model's form. */
static inline void iecbus_drive_lines(const drive_context_t *drv)
{
    unsigned int unit = 8 + drv->number;
    BYTE d = iecbus.drv_data[unit];
    iecbus.drv_bus[unit] = drv->drive->type == DRIVE_TYPE_1581
                               ? iecbus_drive_line_1581(d, iecbus.cpu_bus)
                               : iecbus_drive_line_1541(d, iecbus.cpu_bus);
}

/* ATN IN reaches the 1541 family inverted on VIA1 CA1, so a pull is a
   rising edge; the 1581's ATN IN edge detector fires the CIA's FLAG on a
   pull only. */
static void iecbus_drive_atn(drive_context_t *drv, int pulled)
{
    if (drv->drive->type == DRIVE_TYPE_1581) {
        if (pulled)
            ciacore_set_flag(drv->cia_1581);
    } else {
        viacore_signal(drv->via1_1541, VIA_SIG_CA1, pulled ? VIA_SIG_RISE : VIA_SIG_FALL);
    }
}

static inline void iecbus_run_hook(void)
{
    if (iecbus_update_ports_hook != nullptr)
        iecbus_update_ports_hook();
}

/* ------------------------------------------------------------------------ */
/* The computer's handlers */

void iecbus_cpu_write_empty(BYTE data, cycle_count_t clk)
{
    iecbus.cpu_out_empty = data;
}

/* The computer reads back its own CLK and DATA: out bit 4 on in bit 6,
   out bit 5 on in bit 7. */
BYTE iecbus_cpu_read_empty(cycle_count_t clk)
{
    return (BYTE)((iecbus.cpu_out_empty & 0x30) << 2);
}

/* The one hardware drive on the bus runs, then sees the new outputs; its
   ATN acknowledge gate answers a new ATN at once, before it runs again. */
static inline void iecbus_cpu_write_one(drive_context_t *drv, BYTE data, cycle_count_t clk)
{
    drivecpu_execute(drv, clk);
    iecbus.cpu_bus = iecbus_cpu_bus_of(data);
    BYTE atn = iecbus.cpu_bus & 0x10;
    if (atn != iecbus_old_atn) {
        iecbus_old_atn = atn;
        iecbus_drive_atn(drv, atn == 0);
    }
    iecbus_drive_lines(drv);
    iecbus_run_hook();
}

void iecbus_cpu_write_unit8(BYTE data, cycle_count_t clk)
{
    iecbus_cpu_write_one(drive_contexts[0], data, clk);
}

void iecbus_cpu_write_unit9(BYTE data, cycle_count_t clk)
{
    iecbus_cpu_write_one(drive_contexts[1], data, clk);
}

void iecbus_cpu_write_all(BYTE data, cycle_count_t clk)
{
    drivecpu_execute_all(clk);
    iecdevice_run(clk);
    iecbus.cpu_bus = iecbus_cpu_bus_of(data);
    BYTE atn = iecbus.cpu_bus & 0x10;
    if (atn != iecbus_old_atn) {
        iecbus_old_atn = atn;
        for (unsigned int i = 0; i < DRIVE_NUM; i++)
            if (iecbus_device[8 + i] == IECBUS_DEVICE_TRUEDRIVE)
                iecbus_drive_atn(drive_contexts[i], atn == 0);
    }
    for (unsigned int i = 0; i < DRIVE_NUM; i++)
        if (iecbus_device[8 + i] == IECBUS_DEVICE_TRUEDRIVE)
            iecbus_drive_lines(drive_contexts[i]);
    iecbus_run_hook();
}

BYTE iecbus_cpu_read_unit8(cycle_count_t clk)
{
    drivecpu_execute_all(clk);
    return iecbus.cpu_port;
}

BYTE iecbus_cpu_read_unit9(cycle_count_t clk)
{
    drivecpu_execute_all(clk);
    return iecbus.cpu_port;
}

BYTE iecbus_cpu_read_all(cycle_count_t clk)
{
    drivecpu_execute_all(clk);
    iecdevice_run(clk);
    return iecbus.cpu_port;
}

/* ------------------------------------------------------------------------ */
/* Presence */

/* The selection code packs each unit's kind (2 bits) at its place: unit 8
   at bit 0, 9 at 2, 10 at 6, 11 at 8, 4 at 10, 5 at 12, 6 at 14, 7 at 16. */
static void iecbus_select_handlers(void)
{
    static const unsigned int shift[IECBUS_NUM] = {0, 0, 0, 0, 10, 12, 14, 16,
                                                   0, 2, 6, 8, 0, 0, 0, 0};
    unsigned int global = iecbus_truedrive_weight + iecbus_virtual_weight;
    unsigned int code = 0;

    for (unsigned int unit = 0; unit < IECBUS_NUM; unit++) {
        unsigned int weight =
            global + iecbus_drivetype_weight[unit] + iecbus_iecdevice_weight[unit];
        iecbus_device[unit] = iecbus_kind_table[weight];
        if (unit >= 4 && unit < 12)
            code |= (unsigned int)iecbus_device[unit] << shift[unit];
    }

    switch (code) {
    case 0:
        iecbus_cpu_read_handler = iecbus_cpu_read_empty;
        iecbus_cpu_write_handler = iecbus_cpu_write_empty;
        break;
    case 1: /* unit 8 alone, a hardware drive */
        iecbus_cpu_read_handler = iecbus_cpu_read_unit8;
        iecbus_cpu_write_handler = iecbus_cpu_write_unit8;
        break;
    case 4: /* unit 9 alone, a hardware drive */
        iecbus_cpu_read_handler = iecbus_cpu_read_unit9;
        iecbus_cpu_write_handler = iecbus_cpu_write_unit9;
        break;
    default:
        iecbus_cpu_read_handler = iecbus_cpu_read_all;
        iecbus_cpu_write_handler = iecbus_cpu_write_all;
        break;
    }
}

void iecbus_status_set(unsigned int kind, unsigned int unit, unsigned int flag)
{
    switch (kind) {
    case IECBUS_STATUS_TRUEDRIVE:
        iecbus_truedrive_weight = flag ? IECBUS_WEIGHT_TRUEDRIVE : 0;
        break;
    case IECBUS_STATUS_DRIVETYPE:
        if (unit < IECBUS_NUM)
            iecbus_drivetype_weight[unit] = flag ? IECBUS_WEIGHT_DRIVETYPE : 0;
        break;
    case IECBUS_STATUS_IECDEVICE:
        if (unit < IECBUS_NUM)
            iecbus_iecdevice_weight[unit] = flag ? IECBUS_WEIGHT_IECDEVICE : 0;
        break;
    case IECBUS_STATUS_VIRTUALDEVICES:
        iecbus_virtual_weight = flag ? IECBUS_WEIGHT_VIRTUAL : 0;
        break;
    default:
        break;
    }
    iecbus_select_handlers();
}

/* ------------------------------------------------------------------------ */
/* Other operations */

int iecbus_unit_write(unsigned int unit, BYTE data)
{
    if (unit >= IECBUS_NUM)
        return 0;
    iecbus.drv_bus[unit] = data;
    if (iecbus_update_ports_hook == nullptr)
        return 0;
    iecbus_update_ports_hook();
    return 1;
}

BYTE iecbus_drive_port(void)
{
    return iecbus.drv_port;
}

/* The empty pair's read-back follows the restored outputs too, so that a
   restored computer hears its own lines as it left them. */
void iecbus_cpu_undump(BYTE data)
{
    iecbus.cpu_bus = iecbus_cpu_bus_of(data);
    iecbus_old_atn = iecbus.cpu_bus & 0x10;
    iecbus.cpu_out_empty = data;
}

/* ------------------------------------------------------------------------ */
/* Init */

void iecbus_init(void)
{
    std::memset(&iecbus, 0xFF, sizeof iecbus);
    iecbus.drv_port = 0x85;
}
