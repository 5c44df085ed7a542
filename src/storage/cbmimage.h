/* cbmimage.h - new empty media images of every kind. See cbmimage.cpp. */
#ifndef ZEMU_STORAGE_CBMIMAGE_H
#define ZEMU_STORAGE_CBMIMAGE_H

/* The image type of a tape for the 1531 datasette; every other type is a
   disk image type (DISKIMAGE_TYPE_*). */
#define CBMIMAGE_TYPE_TAPE 1531

/* Writes a new empty image of the type; 0 or -1. */
int cbmimage_create(const char *name, unsigned int type);

#endif
