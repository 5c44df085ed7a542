/* acia.cpp - the 6551 ACIA "Acia1": transmit and receive data, status,
 * command and control registers, a baud-rate alarm that moves one byte
 * each way per period between the chip and a host serial device, and an
 * interrupt output routed to the main CPU's IRQ, its NMI or nowhere.
 *
 * Timing: the alarm "Acia1" runs once per period (cycles per second of the
 * machine / rate) while DTR is set; a byte written to an idle transmitter
 * moves it to the next cycle. The host devices (host/platform/rs232.h)
 * never open here, so no byte is ever sent or received, but the alarm,
 * the status and a transmit interrupt run as they would.
 *
 * Callers: the machine (settings, options, init, reset); the register and
 * snapshot functions serve the glue that maps the chip, which this machine
 * does not have. */
#include "peripherals/acia.h"

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "host/platform/rs232.h"
#include "machine/c64.h"
#include "machine/maincpu.h"

/* ------------------------------------------------------------------------ */
/* State */

/* Registers (address & 3). */
#define ACIA_DATA 0
#define ACIA_STATUS 1
#define ACIA_COMMAND 2
#define ACIA_CONTROL 3

/* Status bits. */
#define ACIA_STATUS_IRQ 0x80     /* read: the interrupt is pending */
#define ACIA_STATUS_TX_EMPTY 0x10
#define ACIA_STATUS_RX_FULL 0x08
#define ACIA_STATUS_OVERRUN 0x04

/* Command bits. */
#define ACIA_CMD_DTR 0x01
#define ACIA_CMD_RX_INT_OFF 0x02
#define ACIA_CMD_TX_INT_MASK 0x0C
#define ACIA_CMD_TX_INT_ON 0x04

/* Transmitter phases. */
#define ACIA_TX_IDLE 0
#define ACIA_TX_SHIFTING 1 /* one byte in the shift register */
#define ACIA_TX_WAITING 2  /* a byte waits in the data register */

#define ACIA_SNAP_NAME "Acia1"
#define ACIA_SNAP_MAJOR 1
#define ACIA_SNAP_MINOR 0

typedef struct acia_state_s {
    BYTE txdata;               /* transmit data register */
    BYTE rxdata;               /* receive data register */
    BYTE status;               /* status without the pending bit */
    BYTE cmd;                  /* command register */
    BYTE ctrl;                 /* control register: bits 3..0 the rate */
    int ticks;                 /* alarm period in cycles */
    int fd;                    /* host device handle, -1 while closed */
    int intx;                  /* ACIA_TX_* */
    int irq;                   /* 1 while the interrupt is pending */
    int alarm_active;          /* 1 while the alarm is set */
    cycle_count_t alarm_clk;   /* its due clock */
    alarm_t *alarm;            /* "Acia1" */
    log_t log;                 /* "Acia1" */
    unsigned int int_num;      /* the "Acia1" interrupt source */
    int int_kind;              /* ACIA_INT_* of "Acia1Irq" */
    int irq_setting;           /* "Acia1Irq": 0 none, 1 IRQ, 2 NMI */
    int device;                /* "Acia1Dev" */
    BYTE last_read;            /* replayed by a read-modify-write store */
} acia_state_t;

static acia_state_t acia = {0, 0, ACIA_STATUS_TX_EMPTY, 0, 0, 0, -1, ACIA_TX_IDLE, 0, 0, 0,
                            nullptr, LOG_INVALID, (unsigned int)-1, ACIA_INT_NMI, 2, 0, 0};

/* Baud rates by control bits 3..0. */
static const double acia_rates[16] = {
    10, 50, 75, 109.92, 134.58, 150, 300, 600,
    1200, 1800, 2400, 3600, 4800, 7200, 9600, 19200,
};

/* The interrupt kind of each "Acia1Irq" value. */
static const int acia_irq_kinds[3] = {ACIA_INT_NONE, ACIA_INT_IRQ, ACIA_INT_NMI};

/* ------------------------------------------------------------------------ */
/* Interrupt, device and alarm */

void acia_set_int(int kind, unsigned int source, int value)
{
    switch (kind) {
    case ACIA_INT_IRQ:
        interrupt_set_irq(maincpu_int_status, source, value, maincpu_clk);
        break;
    case ACIA_INT_NMI:
        interrupt_set_nmi(maincpu_int_status, source, value, maincpu_clk);
        break;
    default:
        break;
    }
}

static void acia_int_raise(void)
{
    acia_set_int(acia.int_kind, acia.int_num, 1);
    acia.irq = 1;
}

static void acia_int_release(void)
{
    acia_set_int(acia.int_kind, acia.int_num, 0);
    acia.irq = 0;
}

static void acia_ticks_update(void)
{
    acia.ticks = (int)(c64_get_cycles_per_second() / acia_rates[acia.ctrl & 0x0F]);
}

static void acia_alarm_arm(cycle_count_t clk)
{
    acia.alarm_clk = clk;
    acia.alarm_active = 1;
    if (acia.alarm != nullptr)
        alarm_set(acia.alarm, clk);
}

static void acia_alarm_stop(void)
{
    acia.alarm_active = 0;
    if (acia.alarm != nullptr)
        alarm_unset(acia.alarm);
}

static void acia_device_open(void)
{
    if (acia.fd < 0)
        acia.fd = rs232_open(acia.device);
}

static void acia_device_close(void)
{
    if (acia.fd >= 0)
        rs232_close(acia.fd);
    acia.fd = -1;
}

/* One period: the waiting byte goes out, a byte that came in is taken,
   and the interrupt is raised for a received byte (unless the receive
   interrupt is off) or on every period while the transmit interrupt is
   on. */
static void acia_alarm(cycle_count_t offset, void *data)
{
    if (acia.intx == ACIA_TX_WAITING && acia.fd >= 0)
        rs232_putc(acia.fd, acia.txdata);
    if (acia.intx > ACIA_TX_IDLE)
        acia.intx--;

    int received = 0;
    BYTE b;
    if (acia.fd >= 0 && !(acia.status & ACIA_STATUS_RX_FULL) && rs232_getc(acia.fd, &b)) {
        acia.rxdata = b;
        acia.status |= ACIA_STATUS_RX_FULL;
        received = 1;
    }
    if ((received && !(acia.cmd & ACIA_CMD_RX_INT_OFF))
        || (acia.cmd & ACIA_CMD_TX_INT_MASK) == ACIA_CMD_TX_INT_ON)
        acia_int_raise();
    acia.status |= ACIA_STATUS_TX_EMPTY;

    acia_alarm_arm(acia.alarm_clk + (cycle_count_t)acia.ticks);
}

static void acia_clk_overflow(cycle_count_t amount, void *data)
{
    if (acia.alarm_active)
        acia.alarm_clk -= amount;
}

/* ------------------------------------------------------------------------ */
/* Registers */

static void acia_store_register(WORD addr, BYTE value)
{
    switch (addr & 3) {
    case ACIA_DATA:
        acia.txdata = value;
        if ((acia.cmd & ACIA_CMD_DTR) && acia.intx == ACIA_TX_IDLE)
            acia_alarm_arm(maincpu_clk + 1);
        acia.intx = ACIA_TX_WAITING;
        acia.status &= (BYTE)~ACIA_STATUS_TX_EMPTY;
        break;
    case ACIA_STATUS: /* programmed reset */
        acia_device_close();
        acia.status &= (BYTE)~ACIA_STATUS_OVERRUN;
        acia.cmd &= 0xE0;
        acia.intx = ACIA_TX_IDLE;
        acia_int_release();
        acia_alarm_stop();
        break;
    case ACIA_COMMAND:
        acia.cmd = value;
        if (value & ACIA_CMD_DTR) {
            acia_device_open();
            if (!acia.alarm_active)
                acia_alarm_arm(maincpu_clk + (cycle_count_t)acia.ticks);
        } else {
            acia_device_close();
            acia_alarm_stop();
        }
        break;
    default: /* ACIA_CONTROL */
        acia.ctrl = value;
        acia_ticks_update();
        break;
    }
}

/* A read-modify-write instruction stores the value it read one cycle
   before the new one. */
void acia_store(WORD addr, BYTE value)
{
    if (maincpu_rmw_flag) {
        maincpu_clk--;
        acia_store_register(addr, acia.last_read);
        maincpu_clk++;
    }
    acia_store_register(addr, value);
}

BYTE acia_peek(WORD addr)
{
    switch (addr & 3) {
    case ACIA_DATA:
        return acia.rxdata;
    case ACIA_STATUS:
        return (BYTE)(acia.status | (acia.irq ? ACIA_STATUS_IRQ : 0));
    case ACIA_COMMAND:
        return acia.cmd;
    default:
        return acia.ctrl;
    }
}

BYTE acia_read(WORD addr)
{
    BYTE value = acia_peek(addr);
    switch (addr & 3) {
    case ACIA_DATA:
        acia.status &= (BYTE)~ACIA_STATUS_RX_FULL;
        break;
    case ACIA_STATUS:
        acia_int_release();
        break;
    default:
        break;
    }
    acia.last_read = value;
    return value;
}

/* ------------------------------------------------------------------------ */
/* Settings */

static int acia_set_device(int value, void *param)
{
    if (acia.fd >= 0)
        log_error(acia.log, "Device open, change effective only after close!");
    acia.device = value;
    return 0;
}

/* The value indexes the kind table. */
static int acia_set_irq(int value, void *param)
{
    if (value < 0 || value > 2)
        return -1;
    int pending = acia.irq;
    acia_int_release();
    acia.irq_setting = value;
    acia.int_kind = acia_irq_kinds[value];
    if (pending)
        acia_int_raise();
    return 0;
}

static const resource_t acia_resources[] = {
    {"Acia1Dev", RESOURCE_INT, 0, &acia.device, acia_set_device, nullptr},
    {"Acia1Irq", RESOURCE_INT, 2, &acia.irq_setting, acia_set_irq, nullptr},
    RESOURCE_LIST_END};

int acia_resources_init(void)
{
    return resources_register(acia_resources);
}

static const cmdline_option_t acia_cmdline_options[] = {
    {"-myaciadev", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Acia1Dev", 0, "<0-3>",
     "Specify RS232 device this ACIA should work on"},
    CMDLINE_LIST_END};

int acia_cmdline_options_init(void)
{
    return cmdline_register_options(acia_cmdline_options);
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

int acia_snapshot_write(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, ACIA_SNAP_NAME, ACIA_SNAP_MAJOR,
                                                  ACIA_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    DWORD due = acia.alarm_active ? (DWORD)(acia.alarm_clk - maincpu_clk) : 0;
    if (snapshot_module_write_byte(m, acia.txdata) < 0
        || snapshot_module_write_byte(m, acia.rxdata) < 0
        || snapshot_module_write_byte(m, (BYTE)(acia.status | (acia.irq ? ACIA_STATUS_IRQ : 0))) < 0
        || snapshot_module_write_byte(m, acia.cmd) < 0
        || snapshot_module_write_byte(m, acia.ctrl) < 0
        || snapshot_module_write_byte(m, (BYTE)acia.intx) < 0
        || snapshot_module_write_dword(m, due) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

/* The chip stops first; the registers change only when the whole module
   was read and its transmitter phase is one the chip has. */
int acia_snapshot_read(snapshot_t *s)
{
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, ACIA_SNAP_NAME, &major, &minor);
    if (m == nullptr)
        return -1;

    acia_alarm_stop();
    interrupt_set_irq(maincpu_int_status, acia.int_num, 0, maincpu_clk);
    interrupt_set_nmi(maincpu_int_status, acia.int_num, 0, maincpu_clk);
    acia.irq = 0;

    BYTE b[6];
    DWORD due = 0;
    if (major != ACIA_SNAP_MAJOR || snapshot_module_read_byte_array(m, b, 6) < 0
        || snapshot_module_read_dword(m, &due) < 0 || b[5] > ACIA_TX_WAITING) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);

    acia.txdata = b[0];
    acia.rxdata = b[1];
    acia.status = (BYTE)(b[2] & ~ACIA_STATUS_IRQ);
    if (b[2] & ACIA_STATUS_IRQ)
        acia_int_raise();
    acia.cmd = b[3];
    if (acia.cmd & ACIA_CMD_DTR)
        acia_device_open();
    else
        acia_device_close();
    acia.ctrl = b[4];
    acia_ticks_update();
    acia.intx = b[5];
    if (due != 0)
        acia_alarm_arm(maincpu_clk + due);
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Init, reset */

void acia_init(void)
{
    acia.int_num = interrupt_add_source(maincpu_int_status, "Acia1");
    acia.alarm = alarm_new(maincpu_alarm_context, "Acia1", acia_alarm, nullptr);
    clkguard_add_callback(maincpu_clk_guard, acia_clk_overflow, nullptr);
    if (acia.log == LOG_INVALID)
        acia.log = log_open("Acia1");
}

void acia_reset(void)
{
    acia.cmd = 0;
    acia.ctrl = 0;
    acia_ticks_update();
    acia.status = ACIA_STATUS_TX_EMPTY;
    acia.intx = ACIA_TX_IDLE;
    acia_device_close();
    acia_alarm_stop();
    acia_int_release();
}
