/* Temporary stand-in until the fliplist module exists.
 *
 * fliplist.h - what start-up, shutdown and the attach layer call of
 * fliplists. */
#ifndef ZEMU_STORAGE_FLIPLIST_H
#define ZEMU_STORAGE_FLIPLIST_H

int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
void fliplist_shutdown(void);
/* The image attached last to a unit, the candidate for adding. */
void fliplist_set_current(unsigned int unit, const char *filename);

#endif
