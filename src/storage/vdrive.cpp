/* Temporary stand-in until the virtual drive module exists.
 *
 * vdrive.cpp - every call does nothing and succeeds. */
#include "storage/vdrive.h"

void vdrive_init(void) {}
