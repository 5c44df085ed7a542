/* rs232.h - the host serial devices the emulated serial interfaces (the
 * ACIA, the user-port RS232) would talk to. See rs232.cpp.
 *
 * This host has none: every open fails, so no emulated serial line ever
 * reaches a port of the host. The interface stays so that the callers'
 * paths (open at DTR, bytes in and out, close) read as they would with a
 * device. */
#ifndef ZEMU_RS232_H
#define ZEMU_RS232_H

#include "framework/types.h"

/* No settings and no options: 0. */
int rs232_resources_init(void);
int rs232_cmdline_options_init(void);
void rs232_resources_shutdown(void);
void rs232_init(void);
void rs232_reset(void);

/* A handle for host device `device`, or -1 (always, here). */
int rs232_open(int device);
void rs232_close(int fd);
/* 0 when the byte went out, -1 otherwise. */
int rs232_putc(int fd, BYTE b);
/* Non-zero when a received byte was stored in *b; 0 when none came. */
int rs232_getc(int fd, BYTE *b);

#endif
