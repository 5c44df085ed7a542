/* Temporary stand-in until the printer module exists.
 *
 * printer.cpp - every call does nothing and succeeds. */
#include "peripherals/printer.h"

void printer_shutdown(void) {}
