/* Temporary stand-in until the host-directory drive module exists.
 *
 * fsdevice.h - what start-up and shutdown call of the host-directory drive. */
#ifndef ZEMU_STORAGE_FSDEVICE_H
#define ZEMU_STORAGE_FSDEVICE_H

int fsdevice_resources_init(void);
int fsdevice_cmdline_options_init(void);
void fsdevice_shutdown(void);

#endif
