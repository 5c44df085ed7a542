/* log.cpp - named logs: one log output for the whole program, shared by
 * many named logs.
 *
 * Each module opens a log under its own name at initialisation ("Sound",
 * "VDrive", "ZFile", ...) and reports through it at three levels; a line
 * is the name, ": ", the level's prefix and the text. LOG_GENERAL, and a
 * log opened with the empty name, write the bare text. The output is the
 * file named by "LogFileName", standard output for "-", or the host's
 * default log file ("zemu.log" in the program's directory) when the name
 * is empty; it is written line by line. Until log_init opens it, lines go
 * to the host's default logger (standard error), so start-up messages
 * reach a user at a terminal; they are also kept and written to the log
 * file once log_init has opened it, so the file tells the whole start-up. */
#include "framework/log.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "host/host.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

/* Table of log names, indexed by log_t. A free slot holds NULL. The table
   exists (logs != NULL) from the first log_open until log_close_all. */
static char **logs = NULL;
static int num_logs = 0; /* slots in the table */

/* The log output, or NULL while none is open. Set by log_init and kept
   open for the rest of the run. */
static FILE *log_file = NULL;

/* Current value of "LogFileName"; read only by the next log_init. */
static char *log_file_name = NULL;

/* Lines written before the first log_init, for the log file it opens; at
   most LOG_EARLY_MAX bytes are kept (the rest reached standard error
   only). */
#define LOG_EARLY_MAX (64 * 1024)
static std::string log_early_lines;
static int log_early_dropped = 0; /* lines not kept */
static int log_early_done = 0;    /* log_init has run: nothing more is kept */

/* While the program starts, error lines also go to standard error, so a
   user at a terminal sees why a start-up fails. */
static int log_errors_to_stderr = 0;

static const char *const level_prefix[] = {
    "",           /* LOG_LEVEL_MESSAGE */
    "Warning - ", /* LOG_LEVEL_WARNING */
    "Error - "    /* LOG_LEVEL_ERROR */
};

/* ------------------------------------------------------------------------
 * Settings and options
 * ------------------------------------------------------------------------ */

int log_set_logfile_name(const char *val, void *param)
{
    util_set_string(&log_file_name, val);
    return 0;
}

static const resource_t log_resources[] = {
    {"LogFileName", RESOURCE_STRING, "", &log_file_name, log_set_logfile_name, NULL},
    RESOURCE_LIST_END};

int log_resources_init(void)
{
    return resources_register(log_resources);
}

void log_resources_shutdown(void)
{
    lib_free(log_file_name);
    log_file_name = NULL;
}

static const cmdline_option_t log_cmdline_options[] = {{"-logfile", OPTION_SETS_RESOURCE, 1, NULL,
                                                        NULL, "LogFileName", 0, "<name>",
                                                        "Specify log file name"},
                                                       CMDLINE_LIST_END};

int log_cmdline_options_init(void)
{
    return cmdline_register_options(log_cmdline_options);
}

/* ------------------------------------------------------------------------
 * Opening and closing logs
 * ------------------------------------------------------------------------ */

log_t log_open(const char *name)
{
    int i;

    for (i = 0; i < num_logs; i++) {
        if (logs[i] == NULL)
            break;
    }
    if (i == num_logs) {
        /* No free slot: grow by exactly one. */
        i = num_logs;
        num_logs++;
        logs = (char **)lib_realloc(logs, sizeof(char *) * (size_t)num_logs);
    }
    /* A NULL name is taken as the empty name: bare lines. */
    logs[i] = lib_strdup(name != NULL ? name : "");
    return (log_t)i;
}

int log_close(log_t log)
{
    if (log < 0 || log >= num_logs || logs == NULL || logs[log] == NULL)
        return -1;
    lib_free(logs[log]);
    logs[log] = NULL;
    return 0;
}

void log_close_all(void)
{
    for (int i = 0; i < num_logs; i++)
        lib_free(logs[i]);
    lib_free(logs);
    logs = NULL;
    num_logs = 0;
}

/* ------------------------------------------------------------------------
 * Writing lines
 * ------------------------------------------------------------------------ */

/* Keeps one line written before the first log_init. */
static void log_keep_early(const char *prefix, const char *line)
{
    if (log_early_done)
        return;
    size_t len = strlen(prefix) + strlen(line) + 1;
    if (log_early_lines.size() + len > LOG_EARLY_MAX) {
        log_early_dropped++;
        return;
    }
    log_early_lines.append(prefix).append(line).append("\n");
}

/* Writes the kept start-up lines to the newly opened output; from now on
   nothing is kept. */
static void log_write_early(void)
{
    if (log_file != NULL) {
        fputs(log_early_lines.c_str(), log_file);
        if (log_early_dropped > 0)
            fprintf(log_file, "(%d more lines of the start-up went to standard error only.)\n",
                    log_early_dropped);
    }
    log_early_lines.clear();
    log_early_lines.shrink_to_fit();
    log_early_dropped = 0;
    log_early_done = 1;
}

/* Hands the text to the host's default logger line by line; -1 at the
   first negative answer. */
static int log_to_default_logger(const char *prefix, const char *text)
{
    const char *p = text;
    for (;;) {
        const char *nl = strchr(p, '\n');
        size_t len = nl != NULL ? (size_t)(nl - p) : strlen(p);
        char *line = (char *)lib_malloc(len + 1);
        memcpy(line, p, len);
        line[len] = '\0';
        int rc = host_default_logger(len == 0 ? "" : prefix, line);
        log_keep_early(len == 0 ? "" : prefix, line);
        lib_free(line);
        if (rc < 0)
            return -1;
        if (nl == NULL)
            return 0;
        p = nl + 1;
    }
}

int log_write_line(log_t log, int level, const char *format, va_list args)
{
    if (log == LOG_INVALID)
        return -1;
    if (log != LOG_GENERAL && (log < 0 || log >= num_logs || logs == NULL || logs[log] == NULL))
        return -1;
    if (level < LOG_LEVEL_MESSAGE || level > LOG_LEVEL_ERROR)
        return -1;

    /* LOG_GENERAL and a log with the empty name write the bare text, also
       for warnings and errors. */
    char *prefix;
    if (log == LOG_GENERAL || logs[log][0] == '\0')
        prefix = lib_strdup("");
    else
        prefix = lib_sprintf_alloc("%s: %s", logs[log], level_prefix[level]);

    int rc = 0;
    if (log_file != NULL) {
        if (log_errors_to_stderr && level == LOG_LEVEL_ERROR && log_file != stdout && log_file != stderr) {
            va_list copy;
            va_copy(copy, args);
            fputs(prefix, stderr);
            vfprintf(stderr, format, copy);
            fputc('\n', stderr);
            va_end(copy);
        }
        /* The message is written whole after one prefix, with the C
           library's conversions. */
        if (fputs(prefix, log_file) < 0)
            rc = -1;
        if (rc == 0 && vfprintf(log_file, format, args) < 0)
            rc = -1;
        if (rc == 0 && fputc('\n', log_file) == EOF)
            rc = -1;
        if (rc < 0)
            clearerr(log_file); /* the next line is tried again */
    } else {
        char *text = lib_vsprintf_alloc(format, args);
        rc = log_to_default_logger(prefix, text);
        lib_free(text);
    }

    lib_free(prefix);
    return rc;
}

#define LOG_WRITE_BODY(log, level)                                                                 \
    va_list ap;                                                                                    \
    va_start(ap, format);                                                                          \
    int rc = log_write_line(log, level, format, ap);                                               \
    va_end(ap);                                                                                    \
    return rc

int log_message(log_t log, const char *format, ...)
{
    LOG_WRITE_BODY(log, LOG_LEVEL_MESSAGE);
}

int log_warning(log_t log, const char *format, ...)
{
    LOG_WRITE_BODY(log, LOG_LEVEL_WARNING);
}

int log_error(log_t log, const char *format, ...)
{
    LOG_WRITE_BODY(log, LOG_LEVEL_ERROR);
}

int log_debug(const char *format, ...)
{
    LOG_WRITE_BODY(LOG_GENERAL, LOG_LEVEL_MESSAGE);
}

/* ------------------------------------------------------------------------
 * Init
 * ------------------------------------------------------------------------ */

int log_init_with_file(FILE *f)
{
    if (f == NULL)
        return -1;
    log_file = f;
    return 0;
}

int log_init(void)
{
    /* Must run before the first log_open: refuse once any log exists. */
    if (logs != NULL)
        return -1;

    /* Every output is line-buffered: each line reaches the file when it
       ends, so the log can be followed while the program runs and keeps
       every finished line when the program is killed. */
    if (log_file_name == NULL || *log_file_name == '\0') {
        /* When the default file cannot be created the host has warned;
           lines go on to standard error. */
        log_file = host_open_default_log();
        if (log_file != NULL)
            setvbuf(log_file, NULL, _IOLBF, BUFSIZ);
        log_write_early();
        return 0;
    }

    if (strcmp(log_file_name, "-") == 0)
        log_file = stdout;
    else
        log_file = fopen(log_file_name, "w");

    if (log_file == NULL) {
        int err = errno;
        log_write_early();
        errno = err;
        return -1;
    }
    setvbuf(log_file, NULL, _IOLBF, BUFSIZ);
    log_write_early();
    return 0;
}

void log_set_errors_to_stderr(int on)
{
    log_errors_to_stderr = on;
}

int log_output_fd(void)
{
    return log_file != NULL ? fileno(log_file) : -1;
}
