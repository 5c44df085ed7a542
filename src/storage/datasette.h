/* Temporary stand-in until the datasette module exists.
 *
 * datasette.h - the cassette lines the computer's CPU port drives, and the
 * TAP image the tape layer hands to the deck. */
#ifndef ZEMU_STORAGE_DATASETTE_H
#define ZEMU_STORAGE_DATASETTE_H

struct tap_s;

/* The motor line changed: 1 = the motor runs. */
void datasette_set_motor(int on);
/* The write line changed: 0 or 8. */
void datasette_write_bit(int level);
/* The TAP image in the deck, or NULL for none; the tape layer owns it. */
void datasette_set_tape_image(struct tap_s *image);

#endif
