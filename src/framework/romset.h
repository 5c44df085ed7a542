/* romset.h - ROM-set files (".zrs") and ROM-set archives. See romset.cpp. */
#ifndef ZEMU_ROMSET_H
#define ZEMU_ROMSET_H

/* Applies the resource lines of a ROM-set file found on the system-file
   path: 0, 1 when some line was invalid (the others applied), -1 when the
   name is NULL or the file cannot be opened. */
int romset_load(const char *filename);

/* Writes each listed resource (NULL-terminated list) as a configuration
   line; 0 or -1. */
int romset_dump(const char *filename, const char **resource_list);

/* Archives: several named sets in one file. 0 or -1 unless noted. */
int romset_archive_load(const char *filename, int autoset);
int romset_archive_save(const char *filename);
int romset_archive_item_select(const char *romset_name);
int romset_archive_item_create(const char *romset_name, const char **resource_list); /* 0 */
int romset_archive_item_save(const char *filename, const char *romset_name);
int romset_archive_item_delete(const char *romset_name);
void romset_archive_clear(void);
int romset_archive_get_number(void);
/* The item's name (owned by the archive), or NULL outside 0..number-1. */
const char *romset_archive_get_item(int number);

#endif
