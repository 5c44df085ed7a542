/* serialiec.cpp - the emulator's own conversations with the serial-bus
 * units, for code that needs a unit's data without the emulated computer
 * (the bus library of seriallib.cpp: a disk listing read over the bus, a
 * block of a disk). The
 * transactions send the CBM protocol's bytes - LISTEN or TALK with the
 * unit, the secondary address as 0x6x, 0xEx or 0xFx, the data, UNLISTEN
 * or UNTALK - straight into the channel layer (serial_bus_*), the way
 * the Kernal traps do, so every kind of unit answers. One LISTEN or TALK
 * stays pending between calls, as on the bus; the next call of the other
 * direction, or a CLOSE, ends it. */
#include "storage/serialiec.h"

#include "storage/serial.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

#define SERIAL_IEC_LISTEN 0x20 /* LISTEN, unit in the low nibble */
#define SERIAL_IEC_TALK 0x40   /* TALK */
#define SERIAL_IEC_DATA 0x60   /* secondary: a data channel */
#define SERIAL_IEC_CLOSE 0xE0  /* secondary: CLOSE */
#define SERIAL_IEC_OPEN 0xF0   /* secondary: OPEN */


/* A LISTEN or TALK left open on the bus. */
typedef struct serial_iec_pending_s {
    int pending;    /* 1 until UNLISTEN or UNTALK */
    BYTE device;    /* the LISTEN or TALK byte */
    BYTE secondary; /* its data secondary */
} serial_iec_pending_t;

static serial_iec_pending_t serial_iec_listen;
static serial_iec_pending_t serial_iec_talk;
static BYTE serial_iec_st; /* the status of the last channel-layer call */

static void serial_iec_set_st(BYTE st)
{
    serial_iec_st = st;
}

static int serial_iec_args_ok(unsigned int unit, unsigned int channel)
{
    return unit < SERIAL_MAXDEVICES && channel < SERIAL_CHANNELS;
}

/* ------------------------------------------------------------------------
 * Transactions
 * ------------------------------------------------------------------------ */

static void serial_iec_end_listen(void)
{
    if (serial_iec_listen.pending) {
        serial_bus_unlisten(serial_iec_listen.device, serial_iec_listen.secondary,
                            serial_iec_set_st);
        serial_iec_listen.pending = 0;
    }
}

static void serial_iec_end_talk(void)
{
    if (serial_iec_talk.pending) {
        serial_bus_untalk(serial_iec_talk.device, serial_iec_talk.secondary, serial_iec_set_st);
        serial_iec_talk.pending = 0;
    }
}

/* Addresses a data channel as listener or talker unless already done. */
static void serial_iec_address(serial_iec_pending_t *p, BYTE device, BYTE secondary)
{
    if (p->pending)
        return;
    serial_bus_listentalk(device, secondary, serial_iec_set_st);
    p->pending = 1;
    p->device = device;
    p->secondary = secondary;
}

int serial_iec_open(unsigned int unit, unsigned int channel, const BYTE *name,
                    unsigned int length)
{
    if (!serial_iec_args_ok(unit, channel))
        return -1;
    BYTE device = (BYTE)(SERIAL_IEC_LISTEN | unit);
    BYTE secondary = (BYTE)(SERIAL_IEC_OPEN | channel);

    serial_iec_st = SERIAL_ST_OK;
    serial_bus_open(device, secondary, serial_iec_set_st);
    for (unsigned int i = 0; i < length; i++)
        serial_bus_write(device, secondary, name[i], serial_iec_set_st);
    /* The UNLISTEN completes the OPEN with the name. */
    serial_bus_unlisten(device, secondary, serial_iec_set_st);
    return 0;
}

int serial_iec_close(unsigned int unit, unsigned int channel)
{
    if (!serial_iec_args_ok(unit, channel))
        return -1;
    serial_iec_st = SERIAL_ST_OK;
    serial_iec_end_listen();
    serial_iec_end_talk();
    serial_bus_close((BYTE)(SERIAL_IEC_LISTEN | unit), (BYTE)(SERIAL_IEC_CLOSE | channel),
                     serial_iec_set_st);
    return 0;
}

int serial_iec_read(unsigned int unit, unsigned int channel, BYTE *data)
{
    if (!serial_iec_args_ok(unit, channel))
        return -1;
    BYTE device = (BYTE)(SERIAL_IEC_TALK | unit);
    BYTE secondary = (BYTE)(SERIAL_IEC_DATA | channel);

    serial_iec_st = SERIAL_ST_OK;
    serial_iec_end_listen();
    serial_iec_address(&serial_iec_talk, device, secondary);
    serial_iec_st = SERIAL_ST_OK;
    *data = serial_bus_read(device, secondary, serial_iec_set_st);
    return serial_iec_st;
}

int serial_iec_write(unsigned int unit, unsigned int channel, BYTE data)
{
    if (!serial_iec_args_ok(unit, channel))
        return -1;
    BYTE device = (BYTE)(SERIAL_IEC_LISTEN | unit);
    BYTE secondary = (BYTE)(SERIAL_IEC_DATA | channel);

    serial_iec_st = SERIAL_ST_OK;
    serial_iec_end_talk();
    serial_iec_address(&serial_iec_listen, device, secondary);
    serial_iec_st = SERIAL_ST_OK;
    serial_bus_write(device, secondary, data, serial_iec_set_st);
    return serial_iec_st;
}
