/* Temporary stand-in until the fliplist module exists.
 *
 * fliplist.h - what start-up and shutdown call of fliplists. */
#ifndef ZEMU_STORAGE_FLIPLIST_H
#define ZEMU_STORAGE_FLIPLIST_H

int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
void fliplist_shutdown(void);

#endif
