/* ieeedrive.h - the IEEE-488 drive family (2031, 2040, 3040, 4040, 1001,
 * 8050 and 8250): the entry points the machine's drive glue calls for
 * every drive context, the family's DOS ROMs with their settings and
 * options, the drives' line drivers on the bus and the hand-over of ATN
 * changes to the drives' chips. See ieeedrive.cpp. */
#ifndef ZEMU_DRIVE_IEEEDRIVE_H
#define ZEMU_DRIVE_IEEEDRIVE_H

#include "drive/drive.h"
#include "framework/types.h"

struct diskimage_s;
struct snapshot_s;

/* Fills the unit's IEEE-488 slots (unit 8 pulls the lines with driver bit
   4, units 9 to 11 with 8, 16 and 32) and creates the 2031 VIA1, RIOT1
   and RIOT2 contexts. */
void ieeedrive_setup_context(drive_context_t *drv);
void ieeedrive_init(drive_context_t *drv);
/* The 2031 VIA1, the disk controller for the drive's type, RIOT1, RIOT2. */
void ieeedrive_reset(drive_context_t *drv);
void ieeedrive_shutdown(drive_context_t *drv);
/* The model's memory map (ieeedrivemem.cpp); other types change nothing. */
void ieeedrive_mem_init(drive_context_t *drv, int type);
void ieeedrive_vsync_hook(void);

/* Loads the five ROMs (2031, 2040, 3040, 4040, 1001) once drive start-up
   allows it; the result is the 1001's. */
int ieeedrive_rom_load(void);
/* Copies the drive's model ROM into its ROM image (after start-up). */
void ieeedrive_rom_setup_image(unsigned int number);
/* 0 and the byte at the address's offset in the model's ROM, or -1 for a
   type outside the family (or, on a 3040 or 4040, an address below
   $D000). */
int ieeedrive_rom_read(unsigned int type, WORD addr, BYTE *data);
/* 0 when the model's ROM is usable, -1 otherwise; DRIVE_TYPE_ANY asks for
   any of the five. Before drive start-up every model counts as usable. */
int ieeedrive_rom_check_loaded(unsigned int type);
void ieeedrive_rom_do_checksum(unsigned int number);

/* A 2031's VIA1 module; a controller-based drive's RIOT1, RIOT2 and
   controller modules. 0, or -1 at the first failure. */
int ieeedrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s);
int ieeedrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s);
/* Handed to the disk controller: 0 when it took the image, -1 otherwise. */
int ieeedrive_image_attach(struct diskimage_s *image, unsigned int unit);
int ieeedrive_image_detach(struct diskimage_s *image, unsigned int unit);

/* An ATN change of the IEEE-488 bus seen by the drive (1 pulled): the
   2031 VIA1, then RIOT2, each for its own models. */
void ieeedrive_set_atn(int state, drive_context_t *drv);

/* "DosName2031", "DosName2040", "DosName3040", "DosName4040",
   "DosName1001" and their "-dos..." options. */
int ieeedrive_resources_init(void);
void ieeedrive_resources_shutdown(void);
int ieeedrive_cmdline_options_init(void);

#endif
