/* Temporary stand-in until the palette module exists.
 *
 * palette.cpp - every call does nothing and succeeds. */
#include "video/palette.h"

int palette_init(void)
{
    return 0;
}
