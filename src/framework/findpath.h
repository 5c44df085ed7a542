/* findpath.h - finding a file along a ";"-separated search path.
 * See findpath.cpp. */
#ifndef ZEMU_FINDPATH_H
#define ZEMU_FINDPATH_H

/* The full path of name as a new string, or NULL.
   A name containing "/" is a path of its own: a relative one is joined to
   the current directory, the result is normalised ("//", "/./", "/../")
   and returned without testing the file. Any other name is tried in every
   entry of path in order; the first candidate allowing the access mode
   (bits 4 read, 2 write, 1 execute, as for ioutil_access) is the result. */
char *findpath_search(const char *name, const char *path, int mode);

#endif
