/* Temporary stand-in until the attach module exists.
 *
 * attach.h - what start-up and shutdown call of attaching disk images to
 * units, and the virtual-drive records of units 8 to 11. */
#ifndef ZEMU_STORAGE_ATTACH_H
#define ZEMU_STORAGE_ATTACH_H

struct vdrive_s;

/* Attaching always fails: there is no attach layer yet. */

int attach_resources_init(void);
int attach_cmdline_options_init(void);
int attach_disk(unsigned int unit, const char *filename);
void attach_detach_all(void);
void attach_shutdown(void);

/* The virtual drive of unit 8 to 11 (set up on first use), NULL for any
   other unit. */
struct vdrive_s *attach_get_vdrive(unsigned int unit);

#endif
