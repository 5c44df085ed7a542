/* Temporary stand-in until the autostart module exists.
 *
 * autostart.h - what start-up and shutdown call of autostart. */
#ifndef ZEMU_STORAGE_AUTOSTART_H
#define ZEMU_STORAGE_AUTOSTART_H

/* Nothing is recognised yet: autostart_autodetect answers -1. */

int autostart_autodetect(const char *file_name, const char *program_name,
                         unsigned int program_number, unsigned int runmode);
void autostart_reset(void);
void autostart_shutdown(void);

/* Non-zero when the machine reset now running was asked for by autostart
   (the datasette then keeps the tape where autostart put it); cleared by
   autostart_reset. Nothing asks for one yet but the tests, through the
   setter. */
int autostart_reset_requested(void);
void autostart_set_reset_requested(int requested);

#endif
