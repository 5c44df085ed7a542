/* psiddrv.h - the SID player's 6502 driver as a relocatable o65 object,
 * assembled from psiddrv.a65 and embedded by the build (psiddrv.cmake).
 * psid.cpp copies it, relocates the copy and stores the text into RAM. */
#ifndef ZEMU_MACHINE_PSIDDRV_H
#define ZEMU_MACHINE_PSIDDRV_H

#include <cstddef>

#include "framework/types.h"

/* Offsets into the driver's text (its first 32 bytes are fixed). */
#define PSIDDRV_SAVED 3         /* 9 bytes: $8000-$8008 before the autostart block */
#define PSIDDRV_TUNE 12         /* tune number, counted from 1 */
#define PSIDDRV_SONGS 13        /* number of songs, low byte */
#define PSIDDRV_LOAD 14         /* load address, low byte first */
#define PSIDDRV_INIT 16         /* init address */
#define PSIDDRV_PLAY 18         /* play address */
#define PSIDDRV_SPEED 20        /* speed, 4 bytes, lowest first */
#define PSIDDRV_PAL 24          /* 1 on PAL */
#define PSIDDRV_PLAY_CONFIG 25  /* the driver's work byte */
#define PSIDDRV_VECTORS 26      /* IRQ, BRK and NMI handler addresses */

extern const BYTE psiddrv_object[];
extern const size_t psiddrv_object_size;

#endif
