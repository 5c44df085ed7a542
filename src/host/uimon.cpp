/* uimon.cpp - the monitor-window hooks of this host: the monitor's console
 * is the text console (console.cpp), opened when the monitor is entered
 * and closed when it is left. What the monitor prints while it is not
 * entered (a checkpoint's report before the monitor opens, tracepoints,
 * the commands of checkpoints) goes to the general log line by line, so
 * that it is not lost. */
#include "host/ui.h"

#include <cstdarg>
#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "host/console.h"

/* ------------------------------------------------------------------------ */
/* State */

static host_console_t *ui_monitor_console = nullptr; /* while the monitor is entered */
static char *ui_monitor_pending = nullptr;           /* a partial line made without console */

/* ------------------------------------------------------------------------ */
/* The window */

host_console_t *ui_monitor_window_open(void)
{
    ui_monitor_console = host_console_open();
    if (ui_monitor_pending != nullptr) {
        host_console_out(ui_monitor_console, "%s", ui_monitor_pending);
        lib_free(ui_monitor_pending);
        ui_monitor_pending = nullptr;
    }
    return ui_monitor_console;
}

host_console_t *ui_monitor_window_resume(void)
{
    return ui_monitor_window_open();
}

void ui_monitor_window_close(void)
{
    if (ui_monitor_console != nullptr)
        host_console_close(ui_monitor_console);
    ui_monitor_console = nullptr;
}

void ui_monitor_window_suspend(void)
{
    ui_monitor_window_close();
}

/* ------------------------------------------------------------------------ */
/* Output and input */

/* Appends text to the partial line and logs every line it completes. */
static void ui_monitor_log_text(const char *text)
{
    char *all = lib_sprintf_alloc("%s%s", ui_monitor_pending != nullptr ? ui_monitor_pending : "", text);
    lib_free(ui_monitor_pending);
    ui_monitor_pending = nullptr;

    char *start = all;
    char *end;
    while ((end = strchr(start, '\n')) != nullptr) {
        *end = '\0';
        log_message(LOG_GENERAL, "%s", start);
        start = end + 1;
    }
    if (*start != '\0')
        ui_monitor_pending = lib_strdup(start);
    lib_free(all);
}

int ui_monitor_out(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);

    int result = 0;
    if (ui_monitor_console != nullptr)
        result = host_console_out(ui_monitor_console, "%s", text);
    else
        ui_monitor_log_text(text);
    lib_free(text);
    return result;
}

char *ui_monitor_get_line(struct mon_interface_s *mon_interface, const char *prompt)
{
    if (ui_monitor_console == nullptr)
        return nullptr;
    return host_console_in(ui_monitor_console, prompt);
}

void ui_monitor_notify_change(void) {}

void ui_monitor_set_interfaces(struct mon_interface_s **interfaces, int count) {}
