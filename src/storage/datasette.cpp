/* Temporary stand-in until the datasette module exists.
 *
 * datasette.cpp - no deck: the lines go nowhere. */
#include "storage/datasette.h"

void datasette_set_motor(int on) {}

void datasette_write_bit(int level) {}
