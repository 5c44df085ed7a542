/* Temporary stand-in until the serial bus library exists.
 *
 * seriallib.cpp - no transaction reaches the bus yet: nothing is read. */
#include "storage/seriallib.h"

size_t serial_read_file(unsigned int unit, const char *name, BYTE **buffer)
{
    *buffer = NULL;
    return 0;
}
