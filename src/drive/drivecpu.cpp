/* Temporary stand-in until the drive CPU module exists.
 *
 * drivecpu.cpp - every call does nothing and succeeds. */
#include "drive/drivecpu.h"

void drivecpu_early_init_all(void) {}
