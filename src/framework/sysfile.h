/* sysfile.h - finding and loading system files (ROM images, keymaps,
 * palettes, ROM sets) along the "Directory" search path. See sysfile.cpp. */
#ifndef ZEMU_SYSFILE_H
#define ZEMU_SYSFILE_H

#include <cstdio>

/* Keeps the host's default path for the machine; runs before the resources
   are registered. 0. */
int sysfile_init(const char *machine_name);
void sysfile_shutdown(void);

int sysfile_resources_init(void);        /* registers "Directory" */
void sysfile_resources_shutdown(void);
int sysfile_cmdline_options_init(void);  /* registers "-directory" */

/* Setter of "Directory": "$$" becomes the default path and relative entries
   are bound to the current directory. 0, or -1 when the current directory
   is needed but cannot be read. */
int sysfile_set_path(const char *path, void *param);

/* The expanded search path (absolute entries separated by ";"), or NULL. */
const char *sysfile_get_search_path(void);

/* Finds name with read access and opens it in the given mode. The stream,
   with the full path as a new string in *complete_path_return when that is
   not NULL; NULL (and *complete_path_return NULL) when not found. */
FILE *sysfile_open(const char *name, char **complete_path_return, const char *open_mode);

/* Finds and test-opens name: 0 with the full path as a new string, or -1. */
int sysfile_locate(const char *name, char **complete_path_return);

/* Loads a ROM image of minsize..maxsize bytes into dest (maxsize bytes).
   A file of maxsize + 2 bytes loses its first two bytes (a start address),
   a shorter file lands at the end of the area, a longer one is cut.
   The number of bytes read, or -1. */
int sysfile_load(const char *name, unsigned char *dest, int minsize, int maxsize);

#endif
