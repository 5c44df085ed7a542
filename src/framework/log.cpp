/* log.cpp - named logs (temporary minimal form: every line to stderr). */
#include "framework/log.h"

#include <vector>
#include <string>

static std::vector<std::string> log_names;

log_t log_open(const char *name)
{
    log_names.push_back(name ? name : "");
    return (log_t)(log_names.size() - 1);
}

int log_close(log_t log)
{
    return 0;
}

void log_close_all(void)
{
    log_names.clear();
}

int log_write_line(log_t log, int level, const char *format, va_list args)
{
    static const char *levels[] = {"", "Warning - ", "Error - "};
    if (log == LOG_INVALID)
        return -1;
    if (log >= 0 && (size_t)log < log_names.size() && !log_names[log].empty())
        fprintf(stderr, "%s: %s", log_names[log].c_str(), levels[level]);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    return 0;
}

#define LOG_BODY(lvl)                                                                              \
    va_list ap;                                                                                    \
    va_start(ap, format);                                                                          \
    int rc = log_write_line(log, lvl, format, ap);                                                 \
    va_end(ap);                                                                                    \
    return rc;

int log_message(log_t log, const char *format, ...) { LOG_BODY(LOG_LEVEL_MESSAGE) }
int log_warning(log_t log, const char *format, ...) { LOG_BODY(LOG_LEVEL_WARNING) }
int log_error(log_t log, const char *format, ...) { LOG_BODY(LOG_LEVEL_ERROR) }

int log_debug(const char *format, ...)
{
    log_t log = LOG_GENERAL;
    LOG_BODY(LOG_LEVEL_MESSAGE)
}

int log_init(void) { return 0; }
int log_init_with_file(FILE *f) { return f ? 0 : -1; }
int log_resources_init(void) { return 0; }
int log_cmdline_options_init(void) { return 0; }
void log_resources_shutdown(void) {}
int log_set_logfile_name(const char *val, void *param) { return 0; }
