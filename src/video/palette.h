/* palette.h - palette records and palette files (".zpl"). See palette.cpp. */
#ifndef ZEMU_VIDEO_PALETTE_H
#define ZEMU_VIDEO_PALETTE_H

#include "framework/log.h"
#include "framework/types.h"

typedef struct palette_entry_s {
    char *name;  /* a copy owned by the palette, or NULL */
    BYTE red;    /* 0..255 */
    BYTE green;  /* 0..255 */
    BYTE blue;   /* 0..255 */
    BYTE dither; /* 0..15, brightness order for dithering renderers */
} palette_entry_t;

typedef struct palette_s {
    unsigned int num_entries; /* number of colours */
    palette_entry_t *entries; /* num_entries colours, owned */
} palette_t;

/* Opens the log "Palette" and returns its handle. */
log_t palette_init(void);

/* A new palette of num_entries zeroed colours; with entry_names (one per
   entry) the names are copied, else they are NULL. */
palette_t *palette_create(unsigned int num_entries, const char *const *entry_names);

/* Frees names, entries and the record; NULL is allowed. */
void palette_free(palette_t *palette);

/* Fills the colours of palette_return from the file (found along the
   system-file path, also with ".zpl" appended); names are untouched. On any
   error the palette is left as it was. 0 or -1. */
int palette_load(const char *file_name, palette_t *palette_return);

/* Writes the palette in the palette-file format. 0 or -1. */
int palette_save(const char *file_name, const palette_t *palette);

#endif
