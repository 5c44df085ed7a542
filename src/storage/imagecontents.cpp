/* Temporary stand-in until the image contents module exists.
 *
 * imagecontents.cpp - listing records: creation and release; the reader
 * knows no medium yet and answers NULL. */
#include "storage/imagecontents.h"

#include "framework/lib.h"

imagecontents_t *imagecontents_new(void)
{
    imagecontents_t *contents = (imagecontents_t *)lib_calloc(1, sizeof *contents);
    contents->blocks_free = -1;
    return contents;
}

void imagecontents_destroy(imagecontents_t *contents)
{
    if (contents == nullptr)
        return;
    imagecontents_file_t *file = contents->files;
    while (file != nullptr) {
        imagecontents_file_t *next = file->next;
        lib_free(file);
        file = next;
    }
    lib_free(contents);
}

imagecontents_t *imagecontents_read(int kind, const char *file, int unit)
{
    return nullptr;
}
