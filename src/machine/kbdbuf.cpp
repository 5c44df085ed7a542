/* Temporary stand-in until the keyboard buffer module exists.
 *
 * kbdbuf.cpp - every call does nothing and succeeds. */
#include "machine/kbdbuf.h"

int kbdbuf_cmdline_options_init(void)
{
    return 0;
}

void kbdbuf_shutdown(void) {}
