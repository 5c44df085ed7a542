/* Temporary stand-in until the tape module exists.
 *
 * tape.cpp - every call does nothing; attaching fails (-1) while no images exist. */
#include "storage/tape.h"

int tape_image_attach(unsigned int unit, const char *name)
{
    return -1;
}

int tape_image_detach(unsigned int unit)
{
    return 0;
}

int tape_image_create(const char *name)
{
    return -1;
}

void tape_shutdown(void) {}
