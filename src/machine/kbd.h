/* Temporary stand-in until the keyboard module exists.
 *
 * kbd.h - what start-up and shutdown call of the keyboard matrix. */
#ifndef ZEMU_MACHINE_KBD_H
#define ZEMU_MACHINE_KBD_H

int kbd_init(void);
void kbd_shutdown(void);

#endif
