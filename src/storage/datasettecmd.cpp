/* Temporary stand-in until the datasette module exists.
 *
 * datasettecmd.cpp - no tape deck: every button does nothing. */
#include "storage/datasettecmd.h"

void datasette_control(int command) {}
