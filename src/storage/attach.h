/* Temporary stand-in until the attach module exists.
 *
 * attach.h - what start-up and shutdown call of attaching disk images to units. */
#ifndef ZEMU_STORAGE_ATTACH_H
#define ZEMU_STORAGE_ATTACH_H

/* Attaching always fails: there are no disk images yet. */

int attach_resources_init(void);
int attach_cmdline_options_init(void);
int attach_disk(unsigned int unit, const char *filename);
void attach_detach_all(void);
void attach_shutdown(void);

#endif
