/* c64drive.h - the machine's glue between the drive core and the drive
 * families: every entry point of the serial-bus family, VIA2 and the
 * IEEE-488 family for a drive context, in that order, and the ROM store
 * of both families. See c64drive.cpp. */
#ifndef ZEMU_C64DRIVE_H
#define ZEMU_C64DRIVE_H

#include "drive/drive.h"
#include "framework/types.h"

struct diskimage_s;
struct snapshot_s;

/* Chip contexts and bus operations, chip start-up, shutdown and reset. */
void c64_drive_setup_context(drive_context_t *drv);
void c64_drive_init(drive_context_t *drv);
void c64_drive_shutdown(drive_context_t *drv);
void c64_drive_reset(drive_context_t *drv);
/* The families fill the plain page tables for the type. */
void c64_drive_mem_init(drive_context_t *drv, int type);
/* Releases the unit's serial-bus lines. */
void c64_drive_port_default(drive_context_t *drv);
/* Applies "Drive%iIdleMethod" of drive `number` again. */
void c64_drive_idling_method(unsigned int number);
void c64_drive_vsync_hook(void);

/* 0 when either family took the image, -1 when neither did. */
int c64_drive_image_attach(struct diskimage_s *image, unsigned int unit);
int c64_drive_image_detach(struct diskimage_s *image, unsigned int unit);

/* "Drive%iType" of units 8-11 (unit 8 a 1541), then the families'
   settings; 0 or -1. */
int c64_drive_resources_init(void);
void c64_drive_resources_shutdown(void);
int c64_drive_cmdline_options_init(void);

/* The ROM store: loading, the copy into drive `number`, one byte of a
   model's ROM (0, or -1 for an unknown model), whether a model's ROM is
   usable (0 or -1; DRIVE_TYPE_ANY: any ROM at all) and the 1541 sum
   check. */
void c64_drive_rom_load(void);
void c64_drive_rom_setup_image(unsigned int number);
int c64_drive_rom_read(unsigned int type, WORD address, BYTE *data);
int c64_drive_rom_check_loaded(unsigned int type);
void c64_drive_rom_do_checksum(unsigned int number);

/* The drive's chip modules; 0, or -1 at the first failure. */
int c64_drive_snapshot_write(drive_context_t *drv, struct snapshot_s *s);
int c64_drive_snapshot_read(drive_context_t *drv, struct snapshot_s *s);

#endif
