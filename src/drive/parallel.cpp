/* parallel.cpp - the virtual devices on the IEEE-488 bus. When no
 * hardware-level drive holds a unit, the unit's serial-bus slot (virtual
 * drive, host-directory drive, printer) answers the interface: the
 * handshake machine (ieee488.cpp) hands over every byte received under
 * ATN, every data byte for a listener and every request of a talker, and
 * this module turns them into the slot's channel operations.
 *
 * An OPEN is $Fx under ATN, the name as data bytes and UNLISTEN: the name
 * is gathered in one buffer and the channel opened at the UNLISTEN. A
 * command written to channel 15 runs at the UNLISTEN as well. Reading keeps
 * one byte ahead per channel (the slot's next* and last* cells), so a unit
 * that answers end of file when asked past the last byte makes the bus
 * carry EOI together with that last byte. */
#include "drive/parallel.h"

#include "drive/drive.h"
#include "framework/log.h"
#include "storage/fsdrive.h"
#include "storage/serial.h"

/* ------------------------------------------------------------------------ */
/* State */

static BYTE parallel_address;  /* last LISTEN ($2x) or TALK ($4x) byte, 0 none */
static BYTE parallel_secondary; /* last $6x, $Ex or $Fx byte, 0 none */
static BYTE parallel_name[PARALLEL_NAME_MAX + 1]; /* the name of an OPEN, 0-terminated */
static unsigned int parallel_name_length;
static parallel_callback_func_t parallel_eof_callback;
static parallel_callback_func_t parallel_attention_callback;

/* The unit and channel the current bytes are for. */
static inline unsigned int parallel_unit(void)
{
    return parallel_address & 0x0F;
}

static inline unsigned int parallel_channel(void)
{
    return parallel_secondary & 0x0F;
}

/* A status word: the CBM status with the address byte above it. */
static inline int parallel_word(int st)
{
    return (st & 0xFF) | (parallel_address << 8);
}

/* Unit 8 + n belongs to drive n while that drive's hardware-level
   emulation is on. */
static int parallel_unit_held(unsigned int unit)
{
    if (unit < 8 || unit >= 8 + DRIVE_NUM)
        return 0;
    drive_context_t *drv = drive_contexts[unit - 8];
    return drv != nullptr && drv->drive->enabled;
}

/* ------------------------------------------------------------------------ */
/* Commands */

int parallel_command(void)
{
    unsigned int unit = parallel_unit(), sa = parallel_channel();
    if (parallel_unit_held(unit))
        return PARALLEL_ST_HELD;

    serial_device_t *p = serial_device_get(unit);
    void *context = fsdrive_context(unit);
    int st = SERIAL_ST_OK;

    /* Anything but a data secondary ends a read in progress. */
    if ((parallel_secondary & 0xF0) != 0x60) {
        p->nextok[sa] = 0;
        p->lastok[sa] = 0;
    }

    switch (parallel_secondary & 0xF0) {
    case 0x60: /* data: a closed channel opens without a name */
        if (p->isopen[sa] == 0) {
            p->isopen[sa] = 2;
            st = p->open_channel(context, nullptr, 0, sa);
            for (unsigned int i = 0; i < parallel_name_length; i++)
                p->write_byte(context, parallel_name[i], sa);
            parallel_name_length = 0;
        }
        if (p->flush_channel != nullptr)
            p->flush_channel(context, sa);
        /* A talker fetches its first byte now; its end of file belongs to
           the byte, not to the secondary. */
        if (st == 0 && (parallel_address & 0xF0) == 0x40) {
            BYTE b;
            st = parallel_receive_byte(&b, PARALLEL_PEEK) & 0xFF & ~SERIAL_ST_EOF;
        }
        break;
    case 0xE0: /* CLOSE */
        p->isopen[sa] = 0;
        st = p->close_channel(context, sa);
        break;
    case 0xF0: /* OPEN, the name complete */
        if (p->isopen[sa] != 0) {
            if (p->isopen[sa] == 2) {
                log_warning(LOG_GENERAL, "Bogus close?");
                p->close_channel(context, sa);
            }
            p->isopen[sa] = 2;
            parallel_name[parallel_name_length] = 0;
            st = p->open_channel(context, parallel_name, parallel_name_length, sa);
            parallel_name_length = 0;
            if (st != 0) {
                p->isopen[sa] = 0;
                p->close_channel(context, sa);
                log_error(LOG_GENERAL, "Cannot open file. Status $%02x.", (unsigned int)st);
            }
        }
        if (p->flush_channel != nullptr)
            p->flush_channel(context, sa);
        break;
    default:
        log_error(LOG_GENERAL, "Unknown command %02X.", (unsigned int)parallel_secondary);
        break;
    }
    return st & 0xFF;
}

/* ------------------------------------------------------------------------ */
/* Bytes from the handshake machine */

int parallel_attention(BYTE b)
{
    int st = SERIAL_ST_OK;

    /* UNLISTEN completes an OPEN, or a command written to channel 15. */
    if (b == 0x3F
        && ((parallel_secondary & 0xF0) == 0xF0 || (parallel_secondary & 0x0F) == 0x0F)) {
        st = parallel_command();
    } else {
        switch (b & 0xF0) {
        case 0x20: /* LISTEN */
        case 0x40: /* TALK */
            parallel_address = b;
            break;
        case 0x60: /* data channel */
        case 0xE0: /* CLOSE */
            parallel_secondary = b;
            st = parallel_command();
            break;
        case 0xF0: { /* OPEN: the name follows as data */
            parallel_secondary = b;
            serial_device_t *p = serial_device_get(parallel_unit());
            unsigned int sa = parallel_channel();
            if (p->isopen[sa] == 2)
                p->close_channel(fsdrive_context(parallel_unit()), sa);
            p->isopen[sa] = 1;
            break;
        }
        default: /* UNLISTEN, UNTALK and the rest */
            break;
        }
    }

    if (!serial_device_get(parallel_unit())->in_use)
        st |= SERIAL_ST_NOT_PRESENT;

    if (b == 0x3F || b == 0x5F) {
        parallel_address = 0;
        parallel_secondary = 0;
    }

    st = parallel_word(st);
    if (parallel_attention_callback != nullptr)
        parallel_attention_callback();
    return st;
}

int parallel_send_byte(BYTE b)
{
    unsigned int unit = parallel_unit(), sa = parallel_channel();
    if (parallel_unit_held(unit))
        return PARALLEL_ST_HELD;

    serial_device_t *p = serial_device_get(unit);
    if (!p->in_use)
        return parallel_word(PARALLEL_ST_HELD);

    int st = SERIAL_ST_OK;
    if (p->isopen[sa] == 1) {
        if (parallel_name_length < PARALLEL_NAME_MAX)
            parallel_name[parallel_name_length++] = b;
    } else {
        st = p->write_byte(fsdrive_context(unit), b, sa);
    }
    return parallel_word(st);
}

int parallel_receive_byte(BYTE *data, int mode)
{
    unsigned int unit = parallel_unit(), sa = parallel_channel();
    if (parallel_unit_held(unit))
        return PARALLEL_ST_HELD;

    serial_device_t *p = serial_device_get(unit);
    void *context = fsdrive_context(unit);

    /* The byte read ahead becomes the current one, or one is read. */
    if (!p->lastok[sa]) {
        p->lastok[sa] = p->nextok[sa];
        p->lastbyte[sa] = p->nextbyte[sa];
        p->lastst[sa] = p->nextst[sa];
        p->nextok[sa] = 0;
        if (!p->lastok[sa]) {
            p->lastst[sa] = p->read_byte(context, &p->lastbyte[sa], sa);
            p->lastok[sa] = 1;
        }
    }
    /* The byte after it, whose end of file is the current byte's. */
    if (!p->nextok[sa] && p->lastst[sa] == 0) {
        p->nextst[sa] = p->read_byte(context, &p->nextbyte[sa], sa);
        p->nextok[sa] = 1;
    }

    *data = p->lastbyte[sa];
    if (mode == PARALLEL_TAKE)
        p->lastok[sa] = 0;

    int st = p->nextok[sa] ? p->nextst[sa] : p->lastok[sa] ? p->lastst[sa] : SERIAL_ST_ERROR;

    /* A failed read ahead is tried again with the next byte. */
    if (mode == PARALLEL_TAKE && p->nextok[sa] && p->nextst[sa] != 0)
        p->nextok[sa] = 0;

    if ((st & SERIAL_ST_EOF) && parallel_eof_callback != nullptr)
        parallel_eof_callback();
    return parallel_word(st);
}

/* ------------------------------------------------------------------------ */
/* Callbacks */

void parallel_set_eof_callback(parallel_callback_func_t func)
{
    parallel_eof_callback = func;
}

void parallel_set_attention_callback(parallel_callback_func_t func)
{
    parallel_attention_callback = func;
}
