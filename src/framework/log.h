/* log.h - named logs. See log.cpp.
 * A line is the log's name, ": ", the level prefix ("", "Warning - ",
 * "Error - ") and the text; LOG_GENERAL and logs with the empty name write
 * the bare text. Calls return 0, or -1 on failure (LOG_INVALID, a closed
 * handle, a failed write). */
#ifndef ZEMU_LOG_H
#define ZEMU_LOG_H

#include <cstdarg>
#include <cstdio>

typedef int log_t;

#define LOG_INVALID ((log_t)-1) /* every call with it fails, writes nothing */
#define LOG_GENERAL ((log_t)-2) /* the default log: lines without a name */

enum log_level_t { LOG_LEVEL_MESSAGE = 0, LOG_LEVEL_WARNING = 1, LOG_LEVEL_ERROR = 2 };

log_t log_open(const char *name);
int log_close(log_t log);
void log_close_all(void);

int log_message(log_t log, const char *format, ...) __attribute__((format(printf, 2, 3)));
int log_warning(log_t log, const char *format, ...) __attribute__((format(printf, 2, 3)));
int log_error(log_t log, const char *format, ...) __attribute__((format(printf, 2, 3)));
int log_debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
int log_write_line(log_t log, int level, const char *format, va_list args);

/* Opens the log output chosen by "LogFileName" and writes to it the lines
   logged before (they went to standard error as well). 0, or -1 when the
   named file cannot be opened (errno tells why; lines go on to standard
   error) or a log is already open. */
int log_init(void);
int log_init_with_file(FILE *f);

int log_resources_init(void);
int log_cmdline_options_init(void);
void log_resources_shutdown(void);
int log_set_logfile_name(const char *val, void *param);

/* While on, error lines also go to standard error (unless the log output
   is a standard stream itself): the start-up turns it on once the log is
   open and off when the machine runs, so the reason of a failed start-up
   reaches the terminal. */
void log_set_errors_to_stderr(int on);

/* File descriptor of the open log output, or -1 while none is open. For
   handlers that cannot trust the program's state and write(2) directly. */
int log_output_fd(void);

#endif
