/* rs232.cpp - host serial devices: this host offers none. Opening a device
 * always fails, writing a byte fails and no byte is ever received; the
 * settings and options of the layer are empty. */
#include "host/platform/rs232.h"

int rs232_resources_init(void)
{
    return 0;
}

int rs232_cmdline_options_init(void)
{
    return 0;
}

void rs232_resources_shutdown(void) {}
void rs232_init(void) {}
void rs232_reset(void) {}

int rs232_open(int device)
{
    return -1;
}

void rs232_close(int fd) {}

int rs232_putc(int fd, BYTE b)
{
    return -1;
}

int rs232_getc(int fd, BYTE *b)
{
    return 0;
}
