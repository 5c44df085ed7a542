/* Temporary stand-in until the IEEE-488 drive family module exists.
 *
 * ieeedrive.h - the entry points of the IEEE-488 drive family (2031, 2040,
 * 3040, 4040, 1001, 8050 and 8250) that the machine's drive glue calls for
 * every drive context. No chip, memory map, setting or ROM file of the
 * family exists yet: the handshake operations do nothing, and an ATN
 * change told to a drive only reaches the hook a test sets. Which models
 * count as having a ROM is set with ieeedrive_rom_standin_set_loaded (none
 * at first). */
#ifndef ZEMU_DRIVE_IEEEDRIVE_H
#define ZEMU_DRIVE_IEEEDRIVE_H

#include "drive/drive.h"
#include "framework/types.h"

struct diskimage_s;
struct snapshot_s;

void ieeedrive_setup_context(drive_context_t *drv);
void ieeedrive_init(drive_context_t *drv);
void ieeedrive_reset(drive_context_t *drv);
void ieeedrive_shutdown(drive_context_t *drv);
void ieeedrive_mem_init(drive_context_t *drv, int type);
void ieeedrive_vsync_hook(void);

int ieeedrive_rom_load(void);
void ieeedrive_rom_setup_image(unsigned int number);
/* 0 and the byte, or -1 for a type outside the family. */
int ieeedrive_rom_read(unsigned int type, WORD addr, BYTE *data);
/* 0 when the model's ROM is usable, -1 otherwise. */
int ieeedrive_rom_check_loaded(unsigned int type);
void ieeedrive_rom_do_checksum(unsigned int number);

int ieeedrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s);
int ieeedrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s);
/* 0 when the family took the image, -1 otherwise. */
int ieeedrive_image_attach(struct diskimage_s *image, unsigned int unit);
int ieeedrive_image_detach(struct diskimage_s *image, unsigned int unit);

/* An ATN change of the IEEE-488 bus seen by the drive (1 pulled). */
void ieeedrive_set_atn(int state, drive_context_t *drv);

int ieeedrive_resources_init(void);
void ieeedrive_resources_shutdown(void);
int ieeedrive_cmdline_options_init(void);

/* Receives every ieeedrive_set_atn call while set (NULL at first). */
extern void (*ieeedrive_standin_atn_hook)(int state, drive_context_t *drv);

/* Whether the model counts as having a loaded ROM. */
void ieeedrive_rom_standin_set_loaded(int type, int loaded);

#endif
