/* cbmimage.cpp - new empty media images for the menu's image creation: a
 * tape image for the datasette's type, a disk image for every other. */
#include "storage/cbmimage.h"

#include "storage/diskimage.h"
#include "storage/tape.h"

int cbmimage_create(const char *name, unsigned int type)
{
    if (type == CBMIMAGE_TYPE_TAPE)
        return tape_image_create(name);
    return diskimage_create(name, (int)type);
}
