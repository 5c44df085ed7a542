/* Temporary stand-in until the screenshot module exists.
 *
 * screenshot.cpp - every call does nothing and succeeds. */
#include "video/screenshot.h"

void screenshot_init(void) {}
