/* Temporary stand-in until the fliplist module exists.
 *
 * fliplistcmd.h - the fliplist commands of the hot keys. See fliplistcmd.cpp. */
#ifndef ZEMU_STORAGE_FLIPLISTCMD_H
#define ZEMU_STORAGE_FLIPLISTCMD_H

/* Attaches the next (direction 1) or previous (0) image of the unit's list. */
void fliplist_attach_next(unsigned int unit, int direction);
/* Adds the image attached to the unit to its list. */
void fliplist_add_current(unsigned int unit);
/* Removes the named entry, or the current one for NULL. */
void fliplist_remove(unsigned int unit, const char *name);

#endif
