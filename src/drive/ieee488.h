/* ieee488.h - the IEEE-488 bus between the computer's interface cartridge,
 * the hardware-level IEEE-488 drives and the virtual devices, and the
 * handshake state machine through which the virtual devices take part.
 * See ieee488.cpp. */
#ifndef ZEMU_DRIVE_IEEE488_H
#define ZEMU_DRIVE_IEEE488_H

#include "framework/types.h"

/* Drivers of the bus lines: each handshake line is the set of drivers
   pulling it. A driver releases a line by ANDing with its release mask. */
#define IEEE488_DRIVER_EMU 0x01   /* the virtual devices */
#define IEEE488_DRIVER_CPU 0x02   /* the computer's interface */
#define IEEE488_DRIVER_DRV0 0x04  /* the hardware drive of unit 8 */
#define IEEE488_DRIVER_DRV1 0x08  /* the hardware drive of unit 9 */
#define IEEE488_DRIVER_DRV2 0x10  /* the hardware drive of unit 10 */
#define IEEE488_DRIVER_DRV3 0x20  /* the hardware drive of unit 11 */
#define IEEE488_RELEASE_EMU 0xFE
#define IEEE488_RELEASE_CPU 0xFD
#define IEEE488_RELEASE_DRV0 0xFB
#define IEEE488_RELEASE_DRV1 0xF7
#define IEEE488_RELEASE_DRV2 0xEF
#define IEEE488_RELEASE_DRV3 0xDF

/* States of the handshake machine, the rows of its table. */
#define IEEE488_STATE_WAITATN 0  /* idle: waiting for ATN */
#define IEEE488_STATE_IN1 1      /* listening: waiting for DAV low */
#define IEEE488_STATE_IN2 2      /* listening: byte taken, waiting for DAV high */
#define IEEE488_STATE_OLDPET 3   /* talker: waiting for a listener's NDAC */
#define IEEE488_STATE_OUT1 4     /* talking: waiting for NRFD high */
#define IEEE488_STATE_OUT1A 5    /* talking: byte offered, waiting for NRFD low */
#define IEEE488_STATE_OUT2 6     /* talking: waiting for NDAC high (accepted) */
#define IEEE488_STATES 7

/* Events, the slots of a state's row. */
#define IEEE488_EVENT_ATN_LO 0
#define IEEE488_EVENT_ATN_HI 1
#define IEEE488_EVENT_DAV_LO 2
#define IEEE488_EVENT_DAV_HI 3
#define IEEE488_EVENT_NDAC_LO 4
#define IEEE488_EVENT_NDAC_HI 5
#define IEEE488_EVENT_NRFD_LO 6
#define IEEE488_EVENT_NRFD_HI 7
#define IEEE488_EVENTS 8

/* The one bus. */
typedef struct ieee488_bus_s {
    BYTE eoi;          /* drivers pulling EOI */
    BYTE ndac;         /* drivers pulling NDAC */
    BYTE nrfd;         /* drivers pulling NRFD */
    BYTE dav;          /* drivers pulling DAV */
    BYTE atn;          /* drivers pulling ATN */
    BYTE bus;          /* data lines (active low): AND of the six drivers' bytes */
    int status;        /* last virtual-device result: CBM status in bits 0-7, the
                          LISTEN/TALK address byte in bits 8-15 */
    int state;         /* IEEE488_STATE_* */
    int emulation;     /* 1: the virtual devices take part ("VirtualDevices") */
    BYTE send_byte;    /* the byte offered by the virtual talker */
    BYTE taken_byte;   /* the byte a completed send took */
} ieee488_bus_t;

extern ieee488_bus_t ieee488_bus;

/* A handler of the handshake machine; receives its event number. */
typedef void (*ieee488_handler_t)(int event);

/* One state: its name and a handler per event. */
typedef struct ieee488_state_s {
    const char *name;
    ieee488_handler_t on[IEEE488_EVENTS]; /* indexed by IEEE488_EVENT_* */
} ieee488_state_t;

/* ---- line operations ----
   set: line |= bits, and on the line's first pull the current state's
   low-event handler runs; clr: line &= mask, and on its last release the
   high-event handler runs. EOI runs no handler. */
void ieee488_set_eoi(BYTE bits);
void ieee488_clr_eoi(BYTE mask);
void ieee488_set_ndac(BYTE bits);
void ieee488_clr_ndac(BYTE mask);
void ieee488_set_nrfd(BYTE bits);
void ieee488_clr_nrfd(BYTE mask);
void ieee488_set_dav(BYTE bits);
void ieee488_clr_dav(BYTE mask);

/* The computer's ATN output, non-zero pulls: every enabled drive CPU runs
   up to the main clock first; on a change of the line the handler runs,
   then every enabled drive is told. */
void ieee488_cpu_set_atn(int state);
/* ATN only: no handler, no drive told (snapshot restore). */
void ieee488_set_atn_silent(BYTE bits);
void ieee488_clr_atn_silent(BYTE mask);

/* Each driver's byte on the data lines. */
void ieee488_emu_set_bus(BYTE byte);
void ieee488_cpu_set_bus(BYTE byte);
void ieee488_drv0_set_bus(BYTE byte);
void ieee488_drv1_set_bus(BYTE byte);
void ieee488_drv2_set_bus(BYTE byte);
void ieee488_drv3_set_bus(BYTE byte);

/* The virtual devices take part (1) or not (0). */
void ieee488_set_emulation(int flag);

/* The name of a state ("WaitATN" ...) and of an event ("ATN low" ...);
   "?" outside the tables. */
const char *ieee488_state_name(int state);
const char *ieee488_event_name(int event);

#endif
