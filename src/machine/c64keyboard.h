/* c64keyboard.h - the RESTORE key as a source of NMIs and the keyboard's
 * light-pen hook. See c64keyboard.cpp. */
#ifndef ZEMU_C64KEYBOARD_H
#define ZEMU_C64KEYBOARD_H

#include "framework/types.h"

/* Adds the interrupt source "RestoreKEY" and registers the matrix hook
   with the keyboard. */
void c64_restore_key_init(void);
/* Asserts (pressed non-zero) or releases the RESTORE key's NMI source. */
void c64_restore_key_nmi(int pressed);
/* After every latch of the key matrix. */
void c64_keyboard_matrix_hook(const int32_t *latched_rows);

#endif
