/* fsel.h - the file selector of the text-mode user interface: one
 * directory in four columns, directories first, filtered by wildcard
 * patterns, with type-ahead search and navigation into directories; and
 * the image browser, which shows a disk or tape image's directory in the
 * Commodore character set so that one program of it can be chosen.
 * See fsel.cpp. */
#ifndef ZEMU_HOST_FSEL_H
#define ZEMU_HOST_FSEL_H

#include "framework/types.h"
#include "storage/imagecontents.h"

/* The type-ahead buffer's size in characters. */
#define FSEL_TYPEAHEAD_MAX 256

/* One entry of a listing. */
typedef struct fsel_entry_s {
    char name[256];   /* as the directory holds it, 0-terminated */
    int is_directory; /* 1 for a directory */
} fsel_entry_t;

/* A listing: grows by 100 entries whenever it is full. */
typedef struct fsel_dir_s {
    int capacity;
    int count;
    fsel_entry_t *entries;
} fsel_dir_t;

/* Reads a medium's directory: reader(kind, file name, unit) gives the
   listing (freed by the caller with imagecontents_destroy) or NULL.
   imagecontents_read fits. */
typedef imagecontents_t *(*fsel_contents_reader_t)(int kind, const char *file, int unit);

/* Runs the selector titled title on start_directory (NULL: the working
   directory). patterns: wildcards separated by ";" (NULL: every file),
   matched without regard to case; default_name is preselected when listed.
   With a reader, Space opens the image browser on the highlighted file
   (reader(preview_kind, file, unit)); a program chosen there comes back as
   a new string in *program_name and its place in the image's directory,
   from 1, in *program_index (both cleared first; either may be NULL). The
   chosen file's full path as a new string, or NULL after Esc or when the
   directory cannot be listed. */
char *fsel_select(const char *title, const char *start_directory, const char *patterns,
                  const char *default_name, int preview_kind, fsel_contents_reader_t reader, int unit,
                  char **program_name, int *program_index);

/* Lists directory ("" for ".") with opendir, readdir and stat: every entry
   but "." whose status can be read; directories always, files when no
   patterns are given, else once for every pattern they match. Sorted with
   fsel_compare. NULL when the directory cannot be opened. */
fsel_dir_t *fsel_read_dir_lfn(const char *directory, const char *patterns);
void fsel_dir_free(fsel_dir_t *dir);
/* Directories before files, then names without regard to case. */
int fsel_compare(const void *a, const void *b);

/* The image browser on file: the chosen program's name (a new string) and
   its place from 1 in *program_index, or NULL after Esc or Left, or when
   the reader gives no listing ("Invalid image" is shown then). */
char *fsel_preview_image(int preview_kind, const char *file, fsel_contents_reader_t reader, int unit,
                         int *program_index);

#endif
