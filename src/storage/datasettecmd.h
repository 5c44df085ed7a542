/* Temporary stand-in until the datasette module exists.
 *
 * datasettecmd.h - the datasette's buttons as the hot keys and menus press
 * them. See datasettecmd.cpp. */
#ifndef ZEMU_STORAGE_DATASETTECMD_H
#define ZEMU_STORAGE_DATASETTECMD_H

/* 0 stop, 1 start (play), 2 forward, 3 rewind, 4 record. */
void datasette_control(int command);

#endif
