/* Temporary stand-in until the monitor module exists.
 *
 * mon.cpp - every call does nothing and succeeds. */
#include "monitor/mon.h"

void mon_shutdown(void) {}
