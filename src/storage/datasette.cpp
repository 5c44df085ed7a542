/* Temporary stand-in until the datasette module exists.
 *
 * datasette.cpp - no deck: the lines go nowhere; a TAP image handed in is
 * only kept, never played. */
#include "storage/datasette.h"

static struct tap_s *datasette_image = nullptr; /* the tape in the deck */

void datasette_set_motor(int on) {}

void datasette_write_bit(int level) {}

void datasette_set_tape_image(struct tap_s *image)
{
    datasette_image = image;
}
