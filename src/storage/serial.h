/* Temporary stand-in until the serial module exists.
 *
 * serial.h - the serial bus's table of 16 unit slots (device numbers 0 to
 * 15) that the Kernal's trapped serial routines talk to. The slot code
 * (app/machinebus.h) fills and empties the slots. */
#ifndef ZEMU_SERIAL_H
#define ZEMU_SERIAL_H

#include "framework/types.h"

#define SERIAL_MAXDEVICES 16 /* units 0 to 15 */
#define SERIAL_CHANNELS 16   /* secondary addresses 0 to 15 */

/* Channel operations of a unit; each returns a CBM bus status (0 ok, 0x40
   end of file, 2 error, 0x80 device not present, 0x83 not present on a
   write). context: the unit's drive record, NULL for units 0 to 7. */
typedef int (*serial_read_byte_func_t)(void *context, BYTE *data, unsigned int channel);
typedef int (*serial_write_byte_func_t)(void *context, BYTE data, unsigned int channel);
typedef int (*serial_open_channel_func_t)(void *context, const BYTE *name, unsigned int length,
                                          unsigned int channel);
typedef int (*serial_close_channel_func_t)(void *context, unsigned int channel);
typedef void (*serial_flush_channel_func_t)(void *context, unsigned int channel);

typedef struct serial_device_s {
    int in_use;                               /* 1 while a device is attached */
    int isopen[SERIAL_CHANNELS];              /* 0 closed, 1 being named, 2 open */
    char *name;                               /* device name, own copy, or NULL */
    serial_read_byte_func_t read_byte;        /* next byte of a channel */
    serial_write_byte_func_t write_byte;      /* one byte for a channel */
    serial_open_channel_func_t open_channel;  /* opens a channel by name (may be absent) */
    serial_close_channel_func_t close_channel; /* closes a channel */
    serial_flush_channel_func_t flush_channel; /* completes pending work; may be NULL */
    BYTE nextbyte[SERIAL_CHANNELS];           /* byte read ahead per channel */
    BYTE nextok[SERIAL_CHANNELS];             /* 1 while nextbyte is valid */
    int nextst[SERIAL_CHANNELS];              /* read-ahead status (IEEE-488 devices) */
    int type;                                 /* the unit's attach device type */
    BYTE lastbyte[SERIAL_CHANNELS];           /* current byte (IEEE-488 devices) */
    BYTE lastok[SERIAL_CHANNELS];
    int lastst[SERIAL_CHANNELS];
} serial_device_t;

/* The slot of unit 0 to 15; callers pass only units in that range. */
serial_device_t *serial_device_get(unsigned int unit);

#endif
