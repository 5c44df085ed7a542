/* c1351.h - the 1351 proportional mouse on a joystick port. See c1351.cpp. */
#ifndef ZEMU_MACHINE_C1351_H
#define ZEMU_MACHINE_C1351_H

#include "framework/types.h"

extern int c1351_enabled; /* "Mouse": non-zero while the mouse is emulated */
extern int c1351_port;    /* "Mouseport": 1 or 2 */

int c1351_resources_init(void);
int c1351_cmdline_options_init(void);
void c1351_init(void);

/* Buttons: left acts as fire, right as up, on the mouse's joystick port. */
void c1351_button_left(int pressed);
void c1351_button_right(int pressed);

/* POT X and POT Y as the SID reads them while "Mouse" is set. */
BYTE c1351_get_x(void);
BYTE c1351_get_y(void);

#endif
