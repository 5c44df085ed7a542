/* Temporary stand-in until the status bar module exists.
 *
 * statusbar.h - what the user-interface hooks and the hot keys call of the
 * status bar. See statusbar.cpp. */
#ifndef ZEMU_HOST_STATUSBAR_H
#define ZEMU_HOST_STATUSBAR_H

int statusbar_create(void);
void statusbar_destroy(void);
/* 1 while the bar is on the screen. */
int statusbar_is_shown(void);
void statusbar_erase(void);
void statusbar_blit(void);
void statusbar_hide(void);
void statusbar_draw_drive(int drive);
void statusbar_draw_tape(void);

#endif
