/* serial.h - the serial bus of the emulated computer as the emulator
 * serves it: the table of 16 unit slots (device numbers 0 to 15) that
 * every serial-bus peripheral fills, the Kernal's trapped serial
 * routines, the bus's life cycle and the pass-through to the channel
 * layer (fsdrive.h). See serial.cpp. */
#ifndef ZEMU_SERIAL_H
#define ZEMU_SERIAL_H

#include "framework/traps.h"
#include "framework/types.h"

#define SERIAL_MAXDEVICES 16 /* units 0 to 15 */
#define SERIAL_CHANNELS 16   /* secondary addresses 0 to 15 */

/* CBM bus statuses, as the channel operations answer them and as they are
   ORed into the Kernal's status byte $90. */
#define SERIAL_ST_OK 0x00
#define SERIAL_ST_ERROR 0x02             /* the Kernal's read time-out bit */
#define SERIAL_ST_EOF 0x40               /* end of file (EOI) */
#define SERIAL_ST_NOT_PRESENT 0x80       /* device not present */
#define SERIAL_ST_WRITE_NOT_PRESENT 0x83 /* device not present, on a write */

/* Channel operations of a unit; each returns a CBM bus status (above).
   context: the unit's drive record (attach_get_vdrive) for units 8 to 15,
   NULL for units 0 to 7. */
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
    serial_read_byte_func_t read_byte;        /* next byte of a channel into *data */
    serial_write_byte_func_t write_byte;      /* one byte for a channel */
    serial_open_channel_func_t open_channel;  /* opens a channel; name NULL, length 0:
                                                 a data channel never named */
    serial_close_channel_func_t close_channel; /* closes a channel */
    serial_flush_channel_func_t flush_channel; /* completes pending work (a command
                                                  written to channel 15); may be NULL */
    BYTE nextbyte[SERIAL_CHANNELS];           /* byte read ahead per channel */
    BYTE nextok[SERIAL_CHANNELS];             /* 1 while nextbyte is valid */
    int nextst[SERIAL_CHANNELS];              /* read-ahead status (IEEE-488 devices) */
    int type;                                 /* the unit's attach_device_type_t */
    BYTE lastbyte[SERIAL_CHANNELS];           /* current byte (IEEE-488 devices) */
    BYTE lastok[SERIAL_CHANNELS];
    int lastst[SERIAL_CHANNELS];
} serial_device_t;

/* A status callback: receives the status of a bus call. */
typedef void (*serial_status_func_t)(BYTE status);
/* The attention and end-of-file callbacks. */
typedef void (*serial_callback_func_t)(void);

/* ------------------------------------------------------------------------ */
/* The table */

/* The slot of unit 0 to 15; callers pass only units in that range. The
   slot code (app/machinebus.h) fills and empties the slots. */
serial_device_t *serial_device_get(unsigned int unit);
/* The unit's attach_device_type_t. */
int serial_device_get_type(unsigned int unit);
void serial_device_set_type(int type, unsigned int unit);
/* 1 for units 0 to 7, and for 8 to 15 unless their type is REAL or RAW. */
int serial_device_is_emulated(unsigned int unit);
/* 1 only for units 8 to 15 of type REAL. */
int serial_device_is_real(unsigned int unit);
/* No real device can be attached on this host: claiming fails (-1),
   releasing does nothing. */
int serial_realdevice_claim(unsigned int unit);
void serial_realdevice_release(void);

/* ------------------------------------------------------------------------ */
/* Life cycle */

/* Opens the log "Serial", removes the traps of a previous table, keeps
   the new one (ended by a row without a handler) and installs its traps,
   then puts the serial printers on the bus. 0, or -1 when that fails. */
int serial_init(const trap_t *trap_list);
/* Opens the channel layer, starts the bus-level devices and keeps the
   address where the receive trap stores each byte ($A4). 0. */
int serial_init_devices(WORD receive_addr);
/* Install or remove every trap of the kept table, once. 0. */
int serial_install_traps(void);
int serial_remove_traps(void);
/* Machine reset: every open channel of every unit is closed; the stored
   unit and secondary bytes stay. */
void serial_reset(void);
/* Empties units 0 to 15. */
void serial_shutdown(void);
int serial_resources_init(void);
int serial_cmdline_options_init(void);

/* Hardware-level drive emulation on (1) or off: while on, the traps serve
   only units 4 and 5. */
void serial_set_truedrive(int flag);
/* Install (or, with NULL, clear) the callbacks: attention runs after every
   served attention byte, end-of-file when a received byte came with the
   end-of-file status. */
void serial_set_eof_callback(serial_callback_func_t func);
void serial_set_attention_callback(serial_callback_func_t func);
/* The status callback of the traps: ORs the bits into the Kernal's status
   byte $90. */
void serial_set_status(BYTE bits);

/* 1 while the trap "SerialListen" is in place in the Kernal: its bytes
   matched and are patched ("VirtualDevices" on). */
int serial_listen_trap_in_place(void);

/* ------------------------------------------------------------------------ */
/* The Kernal's serial routines, trapped (return 1: served) */

int serial_trap_attention(void); /* "SerialListen", "SerialSaListen" */
int serial_trap_send(void);      /* "SerialSendByte" */
int serial_trap_receive(void);   /* "SerialReceiveByte" */
int serial_trap_ready(void);     /* "SerialReady" */

/* ---- pass-through to the channel layer ----
   device: the LISTEN or TALK byte (unit in the low nibble); secondary: the
   secondary byte (0x6x, 0xEx or 0xFx, channel in the low nibble); st_func
   receives the resulting status. */
void serial_bus_init(void);
void serial_bus_reset(void);
void serial_bus_open(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void serial_bus_close(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void serial_bus_listentalk(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void serial_bus_unlisten(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void serial_bus_untalk(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void serial_bus_write(unsigned int device, BYTE secondary, BYTE data,
                      serial_status_func_t st_func);
BYTE serial_bus_read(unsigned int device, BYTE secondary, serial_status_func_t st_func);

#endif
