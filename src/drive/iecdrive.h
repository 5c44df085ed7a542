/* Temporary stand-in until the serial-bus drive family module exists.
 *
 * iecdrive.h - the entry points of the serial-bus drive family (1541,
 * 1541-II, 1570, 1571, 1571CR and 1581) that the machine's drive glue
 * calls for every drive context. The bus operations, the chips (1541
 * VIA1, 1571 CIA, 1581 CIA) and the memory maps exist; no setting or ROM
 * file of the family does yet. Which models count as having a ROM is set
 * with iecdrive_rom_standin_set_loaded (none at first). */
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
void iecdrive_idling_method(unsigned int number);
void iecdrive_vsync_hook(void);
void iecdrive_port_default(drive_context_t *drv);

int iecdrive_rom_load(void);
void iecdrive_rom_setup_image(unsigned int number);
/* 0 and the byte, or -1 for a type outside the family. */
int iecdrive_rom_read(unsigned int type, WORD addr, BYTE *data);
/* 0 when the model's ROM is usable, -1 otherwise. */
int iecdrive_rom_check_loaded(unsigned int type);
void iecdrive_rom_do_checksum(unsigned int number);

int iecdrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s);
int iecdrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s);
/* 0 when the family took the image, -1 otherwise. */
int iecdrive_image_attach(struct diskimage_s *image, unsigned int unit);
int iecdrive_image_detach(struct diskimage_s *image, unsigned int unit);

int iecdrive_resources_init(void);
void iecdrive_resources_shutdown(void);
int iecdrive_cmdline_options_init(void);

/* Whether the model counts as having a loaded ROM. */
void iecdrive_rom_standin_set_loaded(int type, int loaded);

#endif
