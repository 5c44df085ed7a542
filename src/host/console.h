/* Temporary stand-in until the host console module exists.
 *
 * console.h - what start-up and shutdown call of the text console. */
#ifndef ZEMU_HOST_CONSOLE_H
#define ZEMU_HOST_CONSOLE_H

int host_console_init(void);
void host_console_close_all(void);

#endif
