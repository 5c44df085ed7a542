/* fliplist.h - per disk unit 8 to 11, a ring of disk-image names with a
 * current entry, for programs that come on several disks: adding the image
 * attached last, removing, flipping to the next or previous image, and the
 * fliplist file. See fliplist.cpp. */
#ifndef ZEMU_STORAGE_FLIPLIST_H
#define ZEMU_STORAGE_FLIPLIST_H

#define FLIPLIST_ALL_UNITS (-1) /* the unit argument meaning units 8 to 11 */

/* One image of a ring. */
typedef struct fliplist_entry_s fliplist_entry_t;

int fliplist_resources_init(void);
int fliplist_cmdline_options_init(void);
/* Frees the rings and the candidate. */
void fliplist_shutdown(void);

/* Remembers a copy of the name and the unit of the image attached last,
   the candidate for fliplist_add_current (the attach layer's call after
   each disk attached). */
void fliplist_set_current(unsigned int unit, const char *filename);
/* Adds the candidate to its unit's ring, in front of the current entry,
   and makes it current; nothing without a candidate or for an empty name. */
void fliplist_add_current(void);
/* Removes the named entry from the unit's ring; NULL (or the current
   entry's name) removes the current entry, and its next becomes current. */
void fliplist_remove(int unit, const char *name);
/* Makes the next (forward non-zero) or previous entry current and attaches
   its image to its unit. */
void fliplist_attach_next(int unit, int forward);
/* Empties the unit's ring (FLIPLIST_ALL_UNITS: every ring). */
void fliplist_clear(int unit);

/* Reads a fliplist file into the unit's ring, or with FLIPLIST_ALL_UNITS
   into the rings its "UNIT" lines name; with attach the entry after the
   new current one is attached. 0, or -1 for no name, a file that cannot
   be read, or one without the fliplist header (the rings then stay as
   they were). */
int fliplist_load_file(int unit, const char *filename, int attach);
/* Writes the unit's ring (FLIPLIST_ALL_UNITS: every non-empty ring) to a
   fliplist file; no file when the rings are empty. 0, or -1 when the file
   cannot be written (an old file then stays as it was). */
int fliplist_save_file(int unit, const char *filename);

/* Logs the entries of the unit's ring (FLIPLIST_ALL_UNITS: every ring). */
void fliplist_log_contents(int unit);

/* The current entry (NULL for an empty ring), which starts an iteration;
   then each further entry in ring order, NULL once the ring is done. */
fliplist_entry_t *fliplist_iterate_first(int unit);
fliplist_entry_t *fliplist_iterate_next(int unit);

/* The names of the current entry and of its neighbours; NULL for an empty
   ring. */
const char *fliplist_current_name(int unit);
const char *fliplist_next_name(int unit);
const char *fliplist_prev_name(int unit);

const char *fliplist_entry_name(const fliplist_entry_t *entry);
int fliplist_entry_unit(const fliplist_entry_t *entry);

#endif
