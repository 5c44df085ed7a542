/* vdriveinternal.h - the virtual drive on an image file that no unit has
 * attached: image-contents listings and the menu's new images. See
 * vdriveinternal.cpp. */
#ifndef ZEMU_STORAGE_VDRIVEINTERNAL_H
#define ZEMU_STORAGE_VDRIVEINTERNAL_H

#include "storage/vdrive.h"

/* Opens the log. */
void vdrive_internal_init(void);

/* A drive on the image file: for units 8 to 11 the unit's own record;
   otherwise a new record of unit 100 with the file opened (read-only when
   asked), or NULL when it cannot be opened. */
vdrive_t *vdrive_internal_open_image(const char *name, unsigned int unit, int read_only);
/* Undoes the open (units 8 to 11 stay as they are): 0, or -1 when the
   image could not be closed (nothing is freed then). */
int vdrive_internal_close_image(vdrive_t *vdrive);

/* Formats an image file with the text of an N command (name[,id]; NULL
   or empty: " "): 0 or -1. */
int vdrive_internal_format(const char *name, const char *text);
/* Creates a new empty image file of a type and formats it: 0 or -1. */
int vdrive_internal_create_format_image(const char *name, const char *text, unsigned int type);

#endif
