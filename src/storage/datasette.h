/* Temporary stand-in until the datasette module exists.
 *
 * datasette.h - the cassette lines the computer's CPU port drives. */
#ifndef ZEMU_STORAGE_DATASETTE_H
#define ZEMU_STORAGE_DATASETTE_H

/* The motor line changed: 1 = the motor runs. */
void datasette_set_motor(int on);
/* The write line changed: 0 or 8. */
void datasette_write_bit(int level);

#endif
