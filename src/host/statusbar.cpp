/* Temporary stand-in until the status bar module exists.
 *
 * statusbar.cpp - no bar is ever shown; every call does nothing. */
#include "host/statusbar.h"

int statusbar_create(void)
{
    return 0;
}

void statusbar_destroy(void) {}

int statusbar_is_shown(void)
{
    return 0;
}

void statusbar_erase(void) {}
void statusbar_blit(void) {}
void statusbar_hide(void) {}
void statusbar_draw_drive(int drive) {}
void statusbar_draw_tape(void) {}
