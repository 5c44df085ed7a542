/* textfile.h - text files from outside (palettes, keymaps, the configuration
 * file, ROM sets, flip lists, monitor command and label files) read through
 * a stream with a size bound. See textfile.cpp.
 *
 * Contract for readers: read the returned stream with any C-library call
 * and close it with fclose (which closes the file below it as well). When
 * the file is larger than TEXTFILE_MAX_SIZE, or a read fails, the stream's
 * error indicator is set and stays set, every further read fails, and one
 * message naming the file and the reason has gone to the given log. So a
 * reader loops until its line call fails and then treats ferror() as the
 * end of a bad file: it fails without taking what it read so far. */
#ifndef ZEMU_TEXTFILE_H
#define ZEMU_TEXTFILE_H

#include <cstdio>

#include "framework/log.h"

/* 1 MiB: far more than any real text file the emulator reads needs, and
   little enough that an endless or huge file ends at once. */
#define TEXTFILE_MAX_SIZE (1024 * 1024)

/* Puts the bound on f, an open stream read from its start. The bounded
   stream, or NULL (f closed, errno set) when it cannot be made. `name` is
   used in the message and copied. */
FILE *textfile_wrap(FILE *f, const char *name, log_t log);

/* Opens name for reading as a bounded stream. NULL with errno set when it
   cannot be opened (no message: the caller decides whether a missing file
   is worth one). */
FILE *textfile_open(const char *name, log_t log);

#endif
