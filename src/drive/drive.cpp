/* Temporary stand-in until the drive module exists.
 *
 * drive.cpp - every call does nothing and succeeds. */
#include "drive/drive.h"

void drive_setup_context(void) {}

void drive_shutdown(void) {}
