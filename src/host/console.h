/* console.h - the text console the monitor talks through: printf-style
 * output and whole input lines. See console.cpp. */
#ifndef ZEMU_HOST_CONSOLE_H
#define ZEMU_HOST_CONSOLE_H

#include <cstdio>

/* What the monitor gets of an open console. */
typedef struct host_console_s {
    int columns;       /* 80 */
    int rows;          /* 25 */
    int can_stay_open; /* 0: the console cannot stay open while the machine runs */
    int spare;
} host_console_t;

#define HOST_CONSOLE_LINE_MAX 1023 /* characters one input call returns at most */

/* Start-up and shutdown steps: nothing to do. 0. */
int host_console_init(void);
int host_console_close_all(void);

/* Opens the console: outside console mode the 43-line text screen (cleared,
   solid cursor) with the keyboard given back to the BIOS handler; in console
   mode standard input and output. A new record {80, 25, 0}. */
host_console_t *host_console_open(void);
/* Back to graphics and the program's keyboard handler (outside console
   mode); frees the record. 0. */
int host_console_close(host_console_t *console);

/* printf-style output: 0, or -1 when the text could not be written. */
int host_console_out(host_console_t *console, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
/* Writes the prompt unchanged, then reads one line of at most 1,023
   characters, without its CR and LF; the caller frees it. NULL at the end
   of the input (a closed input, Ctrl+Z, or no key that can arrive). */
char *host_console_in(host_console_t *console, const char *prompt);

/* The streams of console mode: standard input and output unless set
   otherwise (tests: a scripted input and a transcript). NULL restores the
   standard ones. */
void host_console_set_streams(FILE *in, FILE *out);

#endif
