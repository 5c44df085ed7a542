/* Temporary stand-in until the tape module exists.
 *
 * tape.cpp - every call does nothing; attaching fails (-1) and no file
 * opens as a tape while no images exist. */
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

tape_image_t *tape_image_open_file(const char *name, unsigned int read_only)
{
    return nullptr;
}

int tape_image_close_file(tape_image_t *tape)
{
    return 0;
}

int tape_image_seek_start(tape_image_t *tape)
{
    return -1;
}

int tape_image_seek_to_file(tape_image_t *tape, unsigned int file_number)
{
    return -1;
}

tape_file_record_t *tape_image_get_current_file(tape_image_t *tape)
{
    return nullptr;
}

int tape_image_read(tape_image_t *tape, BYTE *buf, size_t size)
{
    return 0;
}
