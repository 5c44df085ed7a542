/* iecdevice.cpp - bus-level IEC devices: units 4, 5 and 8 to 11 that
 * answer on the emulated serial lines without a drive CPU, for a Kernal
 * that drives the lines itself (hardware-level drives on, or a Kernal
 * without the serial traps). Each enabled device runs the CBM serial
 * protocol - attention, the listener's and the talker's handshakes, the
 * bit timing and end-or-identify - as a state machine stepped by the IEC
 * bus before every access of the computer to the lines, and hands every
 * byte to the channel layer the Kernal traps use (serial_bus_*), so the
 * unit's own channel operations (virtual drive, host directory, printer)
 * serve it.
 *
 * Lines as a device reads them (iecbus_drive_port): bit 0 DATA, bit 2 CLK,
 * bit 7 ATN; as it writes them (iecbus_unit_write): bit 7 DATA, bit 6 CLK;
 * 1 = released. A device writes only $C0, $40 (DATA pulled), $80 (CLK
 * pulled) or $00.
 *
 * Timing: the protocol's delays are whole main-clock cycles, rounded from
 * microseconds at the machine's rate (60 us are 59 cycles at 985,248 Hz,
 * 61 at 1,022,730 Hz). A device takes one step each time the computer
 * touches the bus, so it never runs ahead of the computer; a wait ends
 * at the first step whose clock has reached its timeout. One step per
 * access also means a device answers a line change of the computer at
 * the next access at the earliest: a Kernal that reads the lines back
 * right after changing them sees its own change before the talker's
 * next bit. */
#include "storage/iecdevice.h"

#include <cstdint>

#include "app/machine.h"
#include "drive/iecbus.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/resources.h"
#include "storage/serial.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

/* iecdevice_state_t flags */
#define IECDEVICE_FLAG_ATN 0x80    /* under attention */
#define IECDEVICE_FLAG_LISTEN 0x40 /* listening */
#define IECDEVICE_FLAG_TALK 0x20   /* talking */

typedef struct iecdevice_state_s {
    BYTE enabled;         /* 1 while the device runs */
    BYTE byte;            /* the byte being shifted in or out, LSB first */
    BYTE state;           /* step of the listener (0-22) or talker (0-25) handshake */
    BYTE flags;           /* IECDEVICE_FLAG_* */
    BYTE primary;         /* first byte under attention: LISTEN, TALK, UNLISTEN, UNTALK */
    BYTE secondary;       /* second byte under attention: 0x6x, 0xEx, 0xFx */
    BYTE secondary_saved; /* the secondary of the previous attention (for UNLISTEN, UNTALK) */
    BYTE st[16];          /* last bus status of each channel */
    cycle_count_t timeout; /* main clock at which the current wait ends */
} iecdevice_state_t;

/* Lines as read. */
#define IECDEVICE_IN_DATA 0x01
#define IECDEVICE_IN_CLK 0x04
#define IECDEVICE_IN_ATN 0x80

/* Lines as written. */
#define IECDEVICE_OUT_RELEASED 0xC0
#define IECDEVICE_OUT_DATA_PULLED 0x40
#define IECDEVICE_OUT_CLK_PULLED 0x80
#define IECDEVICE_OUT_BOTH_PULLED 0x00

/* Bytes under attention. */
#define IECDEVICE_LISTEN 0x20
#define IECDEVICE_TALK 0x40
#define IECDEVICE_UNLISTEN 0x3F
#define IECDEVICE_UNTALK 0x5F

/* Steps of the handshakes with a name of their own. */
#define IECDEVICE_RX_BIT0 6    /* 6, 8, ..., 20: a bit is read at CLK released */
#define IECDEVICE_RX_DONE 21   /* CLK pulled after the last bit: the byte is in */
#define IECDEVICE_RX_IGNORE 22 /* the rest of the sequence is not for this unit */
#define IECDEVICE_TX_BIT0 6    /* 6, 8, ..., 20: CLK pulled with a bit on DATA */
#define IECDEVICE_TX_END 22    /* the last bit sent; the byte frame follows */

/* The protocol's delays, in cycles at the machine's rate. */
typedef struct iecdevice_delays_s {
    cycle_count_t us60;   /* EOI acknowledge, each CLK phase of a bit */
    cycle_count_t us80;   /* the talker's CLK hold after the turnaround */
    cycle_count_t us100;  /* attention answer; the talker's retry */
    cycle_count_t us200;  /* the listener's EOI time-out */
    cycle_count_t us1000; /* the talker's wait for the frame handshake */
} iecdevice_delays_t;

static iecdevice_state_t iecdevice_states[IECDEVICE_NUM];
WORD iecdevice_enabled_units;                   /* bit per enabled device */
static double iecdevice_cycles_per_us;          /* machine cycles per microsecond */
static iecdevice_delays_t iecdevice_delays;     /* from iecdevice_cycles_per_us */
static int iecdevice_initialized;               /* iecdevice_init has run */
static int iecdevice_clkguard_added;            /* the overflow callback is registered */
static int iecdevice_setting[IECDEVICE_NUM];    /* "IECDevice%d" values */
static BYTE iecdevice_last_st;                  /* status of the last channel-layer call */

/* Units that may carry a device: 4, 5 and 8 to 11. */
static int iecdevice_unit_allowed(unsigned int unit)
{
    return unit == 4 || unit == 5 || (unit >= 8 && unit <= 11);
}

/* ------------------------------------------------------------------------
 * Timing
 * ------------------------------------------------------------------------ */

static cycle_count_t iecdevice_us(double us)
{
    return (cycle_count_t)(iecdevice_cycles_per_us * us + 0.5);
}

void iecdevice_set_cycles_per_second(int cycles_per_second)
{
    iecdevice_cycles_per_us = (double)cycles_per_second / 1000000.0;
    iecdevice_delays.us60 = iecdevice_us(60);
    iecdevice_delays.us80 = iecdevice_us(80);
    iecdevice_delays.us100 = iecdevice_us(100);
    iecdevice_delays.us200 = iecdevice_us(200);
    iecdevice_delays.us1000 = iecdevice_us(1000);
}

/* A timeout already behind the new clock base is kept as reached (0)
   instead of wrapping far into the future. */
static void iecdevice_clock_overflow_callback(cycle_count_t amount, void *data)
{
    for (iecdevice_state_t &s : iecdevice_states)
        if (s.timeout != 0)
            s.timeout = s.timeout > amount ? s.timeout - amount : 0;
}

/* ------------------------------------------------------------------------
 * The channel layer
 * ------------------------------------------------------------------------ */

static void iecdevice_set_st(BYTE st)
{
    iecdevice_last_st = st;
}

/* Every call starts from "no status": a call that reports none (the bytes
   of a name, an OPEN before its UNLISTEN) leaves 0, not the answer of an
   earlier call. */
static void iecdevice_st_reset(void)
{
    iecdevice_last_st = SERIAL_ST_OK;
}

/* ------------------------------------------------------------------------
 * The protocol
 * ------------------------------------------------------------------------ */

static void iecdevice_write(unsigned int unit, BYTE lines)
{
    iecbus_unit_write(unit, lines);
}

/* ATN released after a sequence: the LISTEN or TALK of this unit with its
   secondary goes to the channel layer, UNLISTEN and UNTALK end the role. */
static void iecdevice_attention_done(unsigned int unit, iecdevice_state_t *s)
{
    s->flags &= (BYTE)~IECDEVICE_FLAG_ATN;

    if (s->primary == (IECDEVICE_LISTEN | unit) || s->primary == (IECDEVICE_TALK | unit)) {
        unsigned int channel = s->secondary & 0x0F;
        switch (s->secondary & 0xF0) {
        case 0x60:
            iecdevice_st_reset();
            serial_bus_listentalk(s->primary, s->secondary, iecdevice_set_st);
            break;
        case 0xE0:
            iecdevice_st_reset();
            serial_bus_close(s->primary, s->secondary, iecdevice_set_st);
            s->st[channel] = iecdevice_last_st;
            break;
        case 0xF0:
            iecdevice_st_reset();
            serial_bus_open(s->primary, s->secondary, iecdevice_set_st);
            s->st[channel] = iecdevice_last_st;
            break;
        default:
            break;
        }
        if (s->primary == (IECDEVICE_LISTEN | unit)) {
            s->flags &= (BYTE)~IECDEVICE_FLAG_TALK;
            if (s->st[channel] == SERIAL_ST_OK) {
                s->flags |= IECDEVICE_FLAG_LISTEN;
                s->state = 1;
            }
            iecdevice_write(unit, IECDEVICE_OUT_DATA_PULLED);
        } else {
            s->flags &= (BYTE)~IECDEVICE_FLAG_LISTEN;
            s->flags |= IECDEVICE_FLAG_TALK;
            s->state = 0;
        }
    } else if (s->primary == IECDEVICE_UNLISTEN && (s->flags & IECDEVICE_FLAG_LISTEN)) {
        s->flags &= (BYTE)~IECDEVICE_FLAG_LISTEN;
        iecdevice_st_reset();
        serial_bus_unlisten(IECDEVICE_LISTEN | unit, s->secondary_saved, iecdevice_set_st);
        s->st[s->secondary_saved & 0x0F] = iecdevice_last_st;
    } else if (s->primary == IECDEVICE_UNTALK && (s->flags & IECDEVICE_FLAG_TALK)) {
        iecdevice_st_reset();
        serial_bus_untalk(IECDEVICE_TALK | unit, s->secondary_saved, iecdevice_set_st);
        s->flags &= (BYTE)~IECDEVICE_FLAG_TALK;
    }

    if (!(s->flags & (IECDEVICE_FLAG_LISTEN | IECDEVICE_FLAG_TALK)))
        iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
}

/* A whole byte received: under attention a command byte, else data for
   the channel. */
static void iecdevice_byte_received(unsigned int unit, iecdevice_state_t *s)
{
    if (s->flags & IECDEVICE_FLAG_ATN) {
        if (s->primary == 0)
            s->primary = s->byte;
        else if (s->secondary == 0)
            s->secondary = s->byte;
        /* LISTEN or TALK of another unit. */
        if (!(s->primary & 0x10) && (s->primary & 0x0F) != unit) {
            s->state = IECDEVICE_RX_IGNORE;
            return;
        }
    } else if (s->flags & IECDEVICE_FLAG_LISTEN) {
        iecdevice_st_reset();
        serial_bus_write(IECDEVICE_LISTEN | unit, s->secondary, s->byte, iecdevice_set_st);
        s->st[s->secondary & 0x0F] = iecdevice_last_st;
        if (iecdevice_last_st != SERIAL_ST_OK) {
            s->state = IECDEVICE_RX_IGNORE;
            return;
        }
    }
    /* Frame handshake: DATA pulled, byte accepted. */
    iecdevice_write(unit, IECDEVICE_OUT_DATA_PULLED);
    s->state = 2;
}

/* One step of the listener, under attention or listening. */
static void iecdevice_receive(unsigned int unit, iecdevice_state_t *s, BYTE port,
                              cycle_count_t clk)
{
    switch (s->state) {
    case 0: /* DATA pulled for the attention answer */
        if (clk >= s->timeout)
            s->state = 1;
        break;
    case 1: /* the talker still prepares */
        if (!(port & IECDEVICE_IN_CLK))
            s->state = 2;
        break;
    case 2: /* the talker is ready to send: ready for data */
        if (port & IECDEVICE_IN_CLK) {
            iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
            s->timeout = clk + iecdevice_delays.us200;
            s->state = 3;
        }
        break;
    case 3: /* the first bit, or end-or-identify */
        if (!(port & IECDEVICE_IN_CLK)) {
            s->state = IECDEVICE_RX_BIT0;
        } else if (!(s->flags & IECDEVICE_FLAG_ATN) && clk >= s->timeout) {
            iecdevice_write(unit, IECDEVICE_OUT_DATA_PULLED);
            s->timeout = clk + iecdevice_delays.us60;
            s->state = 4;
        }
        break;
    case 4: /* end-or-identify acknowledged for 60 us */
        if (clk >= s->timeout) {
            iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
            s->state = 5;
        }
        break;
    case 5:
        if (!(port & IECDEVICE_IN_CLK))
            s->state = IECDEVICE_RX_BIT0;
        break;
    case 6: case 8: case 10: case 12: case 14: case 16: case 18: case 20:
        /* CLK released: the bit is valid on DATA */
        if (port & IECDEVICE_IN_CLK) {
            BYTE mask = (BYTE)(1u << ((s->state - IECDEVICE_RX_BIT0) >> 1));
            if (port & IECDEVICE_IN_DATA)
                s->byte |= mask;
            else
                s->byte &= (BYTE)~mask;
            s->state++;
        }
        break;
    case 7: case 9: case 11: case 13: case 15: case 17: case 19:
        if (!(port & IECDEVICE_IN_CLK))
            s->state++;
        break;
    case IECDEVICE_RX_DONE:
        if (!(port & IECDEVICE_IN_CLK))
            iecdevice_byte_received(unit, s);
        break;
    default: /* IECDEVICE_RX_IGNORE: silent until the next attention */
        break;
    }
}

/* One step of the talker. */
static void iecdevice_send(unsigned int unit, iecdevice_state_t *s, BYTE port, cycle_count_t clk)
{
    unsigned int channel = s->secondary & 0x0F;

    switch (s->state) {
    case 0: /* turnaround: the listener released CLK, the talker takes it */
        if (port & IECDEVICE_IN_CLK) {
            iecdevice_write(unit, IECDEVICE_OUT_CLK_PULLED);
            s->timeout = clk + iecdevice_delays.us80;
            s->state = 1;
        }
        break;
    case 1: /* CLK held, then released: ready to send */
        if (clk >= s->timeout) {
            iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
            s->state = 3;
            break;
        }
        [[fallthrough]];
    case 3: /* the listener is ready for data: the next byte */
        if (port & IECDEVICE_IN_DATA) {
            iecdevice_st_reset();
            s->byte = serial_bus_read(IECDEVICE_TALK | unit, s->secondary, iecdevice_set_st);
            s->st[channel] = iecdevice_last_st;
            if (iecdevice_last_st == SERIAL_ST_OK) {
                s->state = IECDEVICE_TX_BIT0;
                s->timeout = clk;
            } else if (iecdevice_last_st == SERIAL_ST_EOF) {
                s->state = 4;
            } else {
                /* Nothing to send: the lines go back to the others. */
                s->flags &= (BYTE)~IECDEVICE_FLAG_TALK;
                iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
            }
        }
        break;
    case 4: /* end-or-identify: CLK stays released until the listener answers */
        if (!(port & IECDEVICE_IN_DATA))
            s->state = 5;
        break;
    case 5:
        if (port & IECDEVICE_IN_DATA) {
            s->timeout = clk;
            s->state = IECDEVICE_TX_BIT0;
        }
        break;
    case 6: case 8: case 10: case 12: case 14: case 16: case 18: case 20:
        /* CLK pulled with the bit on DATA */
        if (clk >= s->timeout) {
            BYTE bit = (BYTE)((s->byte >> ((s->state - IECDEVICE_TX_BIT0) >> 1)) & 1);
            iecdevice_write(unit, bit ? IECDEVICE_OUT_CLK_PULLED : IECDEVICE_OUT_BOTH_PULLED);
            s->timeout = clk + iecdevice_delays.us60;
            s->state++;
        }
        break;
    case 7: case 9: case 11: case 13: case 15: case 17: case 19: case 21:
        /* CLK released: the bit is valid */
        if (clk >= s->timeout) {
            iecdevice_write(unit, (port & IECDEVICE_IN_DATA) ? IECDEVICE_OUT_RELEASED
                                                             : IECDEVICE_OUT_DATA_PULLED);
            s->timeout = clk + iecdevice_delays.us60;
            s->state++;
        }
        break;
    case IECDEVICE_TX_END: /* CLK pulled, DATA released: the listener's turn */
        if (clk >= s->timeout) {
            iecdevice_write(unit, IECDEVICE_OUT_CLK_PULLED);
            s->timeout = clk + iecdevice_delays.us1000;
            s->state = 23;
        }
        break;
    case 23: /* the frame handshake */
        if (!(port & IECDEVICE_IN_DATA)) {
            if (s->st[channel] == SERIAL_ST_EOF) {
                s->flags &= (BYTE)~IECDEVICE_FLAG_TALK;
                s->st[channel] = SERIAL_ST_OK;
                iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
            } else {
                s->timeout = clk;
                s->state = 1;
            }
        } else if (clk >= s->timeout) {
            iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
            s->timeout = clk + iecdevice_delays.us100;
            s->state = 24;
        }
        break;
    case 24: /* no answer: try again */
        if (clk >= s->timeout) {
            iecdevice_write(unit, IECDEVICE_OUT_CLK_PULLED);
            s->state = 25;
        }
        break;
    case 25:
        if (!(port & IECDEVICE_IN_DATA)) {
            s->timeout = clk;
            s->state = 1;
        }
        break;
    default:
        break;
    }
}

/* One step: the attention rules, then the listener's or the talker's. */
static void iecdevice_step(unsigned int unit, iecdevice_state_t *s, cycle_count_t clk)
{
    BYTE port = iecbus_drive_port();

    if (!(s->flags & IECDEVICE_FLAG_ATN)) {
        if (!(port & IECDEVICE_IN_ATN)) {
            s->flags |= IECDEVICE_FLAG_ATN;
            s->state = 0;
            s->primary = 0;
            s->secondary_saved = s->secondary;
            s->secondary = 0;
            s->timeout = clk + iecdevice_delays.us100;
            iecdevice_write(unit, IECDEVICE_OUT_DATA_PULLED);
        }
    } else if (port & IECDEVICE_IN_ATN) {
        iecdevice_attention_done(unit, s);
    }

    if (s->flags & (IECDEVICE_FLAG_ATN | IECDEVICE_FLAG_LISTEN))
        iecdevice_receive(unit, s, port, clk);
    else if (s->flags & IECDEVICE_FLAG_TALK)
        iecdevice_send(unit, s, port, clk);
}

void iecdevice_run_enabled(cycle_count_t clk)
{
    BYTE atn_released = iecbus_drive_port() & IECDEVICE_IN_ATN;

    for (unsigned int units = iecdevice_enabled_units; units != 0; units &= units - 1) {
        unsigned int unit = (unsigned int)__builtin_ctz(units);
        iecdevice_state_t *s = &iecdevice_states[unit];
        /* Idle until the next attention. */
        if (s->flags == 0 && atn_released)
            continue;
        iecdevice_step(unit, s, clk);
    }
}

/* ------------------------------------------------------------------------
 * Enabling
 * ------------------------------------------------------------------------ */

/* Idle, no wait, no status kept but the command channel's. */
static void iecdevice_clear(iecdevice_state_t *s)
{
    s->flags = 0;
    s->timeout = 0;
    for (unsigned int channel = 0; channel < 15; channel++)
        s->st[channel] = SERIAL_ST_OK;
}

int iecdevice_enable(unsigned int unit)
{
    if (unit >= IECDEVICE_NUM)
        return -1;
    iecdevice_state_t *s = &iecdevice_states[unit];
    if (!iecdevice_initialized || s->enabled)
        return 0;
    s->enabled = 1;
    iecdevice_clear(s);
    iecdevice_enabled_units |= (WORD)(1u << unit);
    return 0;
}

int iecdevice_disable(unsigned int unit)
{
    if (unit >= IECDEVICE_NUM)
        return -1;
    iecdevice_state_t *s = &iecdevice_states[unit];
    if (!iecdevice_initialized || !s->enabled)
        return 0;
    s->enabled = 0;
    iecdevice_enabled_units &= (WORD)~(1u << unit);
    iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
    s->timeout = 0;
    return 0;
}

int iecdevice_set_enabled(int value, unsigned int unit)
{
    if (!iecdevice_unit_allowed(unit))
        return -1;
    iecdevice_setting[unit] = value;
    if (value)
        iecdevice_enable(unit);
    else
        iecdevice_disable(unit);
    iecbus_status_set(IECBUS_STATUS_IECDEVICE, unit, value != 0);
    return 0;
}

/* ------------------------------------------------------------------------
 * Settings and options
 * ------------------------------------------------------------------------ */

static int iecdevice_set_enabled_resource(int value, void *param)
{
    return iecdevice_set_enabled(value, (unsigned int)(uintptr_t)param);
}

#define IECDEVICE_RESOURCE(n)                                                              \
    {"IECDevice" #n, RESOURCE_INT, 0, &iecdevice_setting[n], iecdevice_set_enabled_resource, \
     (void *)(uintptr_t)n}

static const resource_t iecdevice_resources[] = {
    IECDEVICE_RESOURCE(4),  IECDEVICE_RESOURCE(5),  IECDEVICE_RESOURCE(8),
    IECDEVICE_RESOURCE(9),  IECDEVICE_RESOURCE(10), IECDEVICE_RESOURCE(11),
    RESOURCE_LIST_END};

#define IECDEVICE_OPTIONS(n)                                                               \
    {"-iecdevice" #n, OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "IECDevice" #n, 1, nullptr, \
     "Enable IEC device emulation for device #" #n},                                       \
    {"+iecdevice" #n, OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "IECDevice" #n, 0, nullptr, \
     "Disable IEC device emulation for device #" #n}

static const cmdline_option_t iecdevice_options[] = {
    IECDEVICE_OPTIONS(4),  IECDEVICE_OPTIONS(5),  IECDEVICE_OPTIONS(8),
    IECDEVICE_OPTIONS(9),  IECDEVICE_OPTIONS(10), IECDEVICE_OPTIONS(11),
    CMDLINE_LIST_END};

int iecdevice_resources_init(void)
{
    return resources_register(iecdevice_resources);
}

int iecdevice_cmdline_options_init(void)
{
    return cmdline_register_options(iecdevice_options);
}

/* ------------------------------------------------------------------------
 * Init and reset
 * ------------------------------------------------------------------------ */

void iecdevice_init(void)
{
    if (!iecdevice_clkguard_added && maincpu_clk_guard != nullptr) {
        clkguard_add_callback(maincpu_clk_guard, iecdevice_clock_overflow_callback, nullptr);
        iecdevice_clkguard_added = 1;
    }
    for (unsigned int unit = 0; unit < IECDEVICE_NUM; unit++) {
        iecdevice_states[unit].enabled = 0;
        iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
    }
    iecdevice_enabled_units = 0;
    iecdevice_initialized = 1;
    for (unsigned int unit = 0; unit < IECDEVICE_NUM; unit++)
        if (iecdevice_setting[unit])
            iecdevice_enable(unit);
}

void iecdevice_reset(void)
{
    for (unsigned int unit = 0; unit < IECDEVICE_NUM; unit++) {
        iecdevice_state_t *s = &iecdevice_states[unit];
        if (!s->enabled)
            continue;
        iecdevice_write(unit, IECDEVICE_OUT_RELEASED);
        iecdevice_clear(s);
    }
}
