/* cartcrt.h - cartridge images in the CRT file format: a 64-byte header
 * and CHIP packets of a 16-byte header and the ROM data, multi-byte
 * numbers big-endian. Reading fills the attach work buffer; writing saves
 * the Expert cartridge's RAM. See cartcrt.cpp. */
#ifndef ZEMU_PERIPHERALS_CARTCRT_H
#define ZEMU_PERIPHERALS_CARTCRT_H

#include <cstdio>

#include "framework/types.h"

#define CART_CRT_TYPE_MAX 20 /* the highest hardware type */

/* The file header. */
typedef struct cart_crt_header_s {
    BYTE signature[16];    /* "C64 CARTRIDGE   " */
    BYTE header_length[4]; /* not read: the first packet follows at 64 */
    BYTE version[2];       /* not read */
    BYTE hardware_type[2]; /* cart_type_t 0 to 20 */
    BYTE exrom;            /* not read */
    BYTE game;             /* not read */
    BYTE reserved[6];
    BYTE name[32];         /* zero-padded, not read */
} cart_crt_header_t;

/* The header of one CHIP packet; the data follows it. */
typedef struct cart_crt_chip_s {
    BYTE magic[4];     /* "CHIP", not compared */
    BYTE length[4];    /* 16 + data size, not read */
    BYTE chip_type[2]; /* 0 ROM, 1 RAM, 2 flash; not read */
    BYTE bank[2];      /* only the low byte counts */
    BYTE load[2];      /* only the high byte (the page) counts */
    BYTE size[2];      /* only the high byte counts: pages of 256 bytes */
} cart_crt_chip_t;

/* The signature, all 16 bytes of it compared. */
extern const BYTE cart_crt_signature[16];

/* Reads a CRT file into the work buffer (CART_WORK_BUFFER_SIZE bytes):
   bank n of 8 KB at offset n * 8 KB, 16 KB types bank n at n * 16 KB.
   *crt_type gets the hardware type of the header, or for hardware type 0
   the generic type its chips make (-3 8 KB, -2 16 KB, -6 ultimax). Bytes
   no packet fills keep what the buffer held. 0, or -1 for a missing file,
   a bad header, a type above 20 or 14 (Magic Formel), or packets its type
   does not take. An Expert file sets "CartridgeMode" to 2. */
int cart_crt_read(const char *name, BYTE *buffer, int *crt_type);
/* The same from an open stream, read from its current position. */
int cart_crt_read_stream(FILE *f, BYTE *buffer, int *crt_type);

/* Writes the Expert's 8 KB of RAM (ROML bank 0) as a CRT file of 8,272
   bytes; a failed write leaves an existing file as it was. 0 or -1. */
int cart_crt_write_expert(const char *name);

#endif
