/* fsdrive.cpp - the channel layer between the serial bus and its units.
 * The Kernal's trapped serial routines (serial.cpp) and the bus
 * transactions of the bus library hand it the CBM protocol as it goes
 * over the wire: LISTEN or TALK (the unit), a secondary address under
 * attention (0x6x data, 0xEx CLOSE, 0xFx OPEN, channel in the low
 * nibble), data bytes and UNLISTEN. It turns that into calls of the
 * unit's five channel operations and reports the CBM status of each.
 *
 * An OPEN goes over the bus as 0xFx under attention, the name as data
 * bytes and UNLISTEN: the name is gathered in one buffer (shared by all
 * units, as only one OPEN is on the bus at a time) and the channel is
 * opened with it at the UNLISTEN. Reading keeps one byte ahead per
 * channel, so that a unit answering 0x40 when asked past the end makes
 * the Kernal see EOI together with the last real byte. */
#include "storage/fsdrive.h"

#include "framework/log.h"
#include "storage/attach.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

static BYTE fsdrive_name[FSDRIVE_NAME_MAX + 1]; /* the name of an OPEN, 0-terminated */
static unsigned int fsdrive_name_length;         /* its bytes */
static log_t fsdrive_log = LOG_INVALID;

/* Units 12 to 15 have no record: the lookup logs its error. */
void *fsdrive_context(unsigned int unit)
{
    return unit >= 8 ? (void *)attach_get_vdrive(unit) : nullptr;
}

/* ------------------------------------------------------------------------
 * Commands
 * ------------------------------------------------------------------------ */

/* A secondary byte for the unit: a data channel (an OPEN being named is
   completed by it), a CLOSE or the completion of an OPEN. The status. */
static int fsdrive_command(unsigned int device, BYTE secondary)
{
    unsigned int unit = device & 0x0F, channel = secondary & 0x0F;
    serial_device_t *p = serial_device_get(unit);
    void *context = fsdrive_context(unit);
    int st = SERIAL_ST_OK;

    if ((secondary & 0xF0) != 0x60)
        p->nextok[channel] = 0;

    switch (secondary & 0xF0) {
    case 0x60: /* data: a channel still being named opens without its name */
        if (p->isopen[channel] == 1) {
            p->isopen[channel] = 2;
            st = p->open_channel(context, nullptr, 0, channel);
            for (unsigned int i = 0; i < fsdrive_name_length; i++)
                p->write_byte(context, fsdrive_name[i], channel);
            fsdrive_name_length = 0;
        }
        if (p->flush_channel != nullptr)
            p->flush_channel(context, channel);
        return st;
    case 0xE0: /* CLOSE; a close is its own completion, no flush */
        p->isopen[channel] = 0;
        return p->close_channel(context, channel);
    case 0xF0: /* OPEN, completed */
        if (p->isopen[channel] != 0) {
            if (p->isopen[channel] == 2) {
                log_warning(fsdrive_log, "Bogus close?");
                p->close_channel(context, channel);
            }
            p->isopen[channel] = 2;
            fsdrive_name[fsdrive_name_length] = 0;
            st = p->open_channel(context, fsdrive_name, fsdrive_name_length, channel);
            fsdrive_name_length = 0;
            if (st != SERIAL_ST_OK) {
                p->isopen[channel] = 0;
                p->close_channel(context, channel);
                log_error(fsdrive_log, "Cannot open file. Status $%02x.", (unsigned int)st);
            }
        }
        if (p->flush_channel != nullptr)
            p->flush_channel(context, channel);
        return st;
    default:
        log_error(fsdrive_log, "Unknown command %02X.", (unsigned int)secondary);
        return SERIAL_ST_OK;
    }
}

/* ------------------------------------------------------------------------
 * The bus protocol
 * ------------------------------------------------------------------------ */

void fsdrive_open(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    unsigned int channel = secondary & 0x0F;
    serial_device_t *p = serial_device_get(device & 0x0F);
    if (p->isopen[channel] == 2)
        p->close_channel(fsdrive_context(device & 0x0F), channel);
    p->isopen[channel] = 1;
}

void fsdrive_close(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    st_func((BYTE)fsdrive_command(device, secondary));
}

void fsdrive_listentalk(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    st_func((BYTE)fsdrive_command(device, secondary));
}

void fsdrive_unlisten(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    /* Only an OPEN or the command channel has work left at the UNLISTEN:
       the name is complete, or a command written as data runs. */
    if ((secondary & 0xF0) == 0xF0 || (secondary & 0x0F) == 0x0F) {
        st_func((BYTE)fsdrive_command(device, secondary));
        serial_device_get(device & 0x0F)->nextok[secondary & 0x0F] = 0;
    }
}

void fsdrive_untalk(unsigned int device, BYTE secondary, serial_status_func_t st_func) {}

void fsdrive_write(unsigned int device, BYTE secondary, BYTE data, serial_status_func_t st_func)
{
    unsigned int unit = device & 0x0F, channel = secondary & 0x0F;
    serial_device_t *p = serial_device_get(unit);
    if (!p->in_use) {
        st_func(SERIAL_ST_WRITE_NOT_PRESENT);
        return;
    }
    if (p->isopen[channel] == 1) {
        /* A name keeps its first 255 bytes. */
        if (fsdrive_name_length < FSDRIVE_NAME_MAX)
            fsdrive_name[fsdrive_name_length++] = data;
        return;
    }
    st_func((BYTE)p->write_byte(fsdrive_context(unit), data, channel));
}

BYTE fsdrive_read(unsigned int device, BYTE secondary, serial_status_func_t st_func)
{
    unsigned int unit = device & 0x0F, channel = secondary & 0x0F;
    serial_device_t *p = serial_device_get(unit);
    void *context = fsdrive_context(unit);
    int st = SERIAL_ST_OK;

    if (!p->nextok[channel])
        st = p->read_byte(context, &p->nextbyte[channel], channel);
    BYTE data = p->nextbyte[channel];
    p->nextok[channel] = 0;
    /* The byte after it, read now: an end of file found there is
       reported with this byte. */
    if (st == SERIAL_ST_OK) {
        st = p->read_byte(context, &p->nextbyte[channel], channel);
        if (st == SERIAL_ST_OK)
            p->nextok[channel] = 1;
    }
    st_func((BYTE)st);
    return data;
}

/* ------------------------------------------------------------------------
 * Init and reset
 * ------------------------------------------------------------------------ */

void fsdrive_close_unit(unsigned int unit)
{
    serial_device_t *p = serial_device_get(unit);
    for (unsigned int channel = 0; channel < SERIAL_CHANNELS; channel++) {
        if (p->isopen[channel] != 0) {
            p->isopen[channel] = 0;
            p->close_channel(fsdrive_context(unit), channel);
        }
    }
}

void fsdrive_reset(void)
{
    for (unsigned int unit = 0; unit < SERIAL_MAXDEVICES; unit++)
        if (serial_device_get(unit)->in_use)
            fsdrive_close_unit(unit);
}

void fsdrive_init(void)
{
    if (fsdrive_log == LOG_INVALID)
        fsdrive_log = log_open("FSDrive");
}
