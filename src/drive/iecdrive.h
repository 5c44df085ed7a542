/* iecdrive.h - the serial-bus drive family (1541, 1541-II, 1570, 1571,
 * 1571CR and 1581): the entry points that the machine's drive glue calls
 * for every drive context, the family's per-unit settings (parallel
 * cable, idle method, RAM expansions) and options, and the six DOS ROM
 * images with their file-name settings. See iecdrive.cpp. */
#ifndef ZEMU_DRIVE_IECDRIVE_H
#define ZEMU_DRIVE_IECDRIVE_H

#include "drive/drive.h"
#include "framework/types.h"

struct diskimage_s;
struct snapshot_s;

void iecdrive_setup_context(drive_context_t *drv);
void iecdrive_init(drive_context_t *drv);
void iecdrive_reset(drive_context_t *drv);
void iecdrive_shutdown(drive_context_t *drv);
void iecdrive_mem_init(drive_context_t *drv, int type);
/* Sets "Drive%iIdleMethod" of unit number + 8 again, so its ROM patches
   follow the current type. */
void iecdrive_idling_method(unsigned int number);
void iecdrive_vsync_hook(void);
void iecdrive_port_default(drive_context_t *drv);

/* Loads the six ROMs (1541 first, 1581 last); the 1581's result. */
int iecdrive_rom_load(void);
/* Copies the model's ROM into drive number's record (after start-up). */
void iecdrive_rom_setup_image(unsigned int number);
/* 0 and the byte at addr AND $7FFF, or -1 for a type outside the family. */
int iecdrive_rom_read(unsigned int type, WORD addr, BYTE *data);
/* 0 when the model's ROM is usable, -1 otherwise; DRIVE_TYPE_ANY asks
   for any of the six. Before drive start-up every model counts as
   usable. */
int iecdrive_rom_check_loaded(unsigned int type);
/* Repeats the 1541 sum check for drive number's ROM. */
void iecdrive_rom_do_checksum(unsigned int number);

int iecdrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s);
int iecdrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s);
/* 0 when the family took the image (a D81 for the WD1770), -1 otherwise. */
int iecdrive_image_attach(struct diskimage_s *image, unsigned int unit);
int iecdrive_image_detach(struct diskimage_s *image, unsigned int unit);

int iecdrive_resources_init(void);
void iecdrive_resources_shutdown(void);
int iecdrive_cmdline_options_init(void);

#endif
