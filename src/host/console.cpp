/* console.cpp - the text console of the machine-language monitor. Outside
 * console mode it is the platform's text screen in its 43-line mode, with
 * a teletype writer (CR, LF, Backspace, Tab, wrap, scroll) and a line
 * reader on the BIOS keyboard service (echo, Backspace, Enter, Ctrl+Z for
 * the end of the input), as the PC's console device was; a Ctrl+C met
 * while it reads or writes raises the interrupt signal, so that the
 * monitor stops a long listing. In console mode it is standard input and
 * output, and the video mode never changes.
 *
 * The monitor reaches it only through the monitor-window hooks
 * (uimon.cpp), on the emulation path while the machine stands still. */
#include "host/console.h"

#include <csignal>
#include <cstdarg>
#include <cstring>

#include "app/main.h"
#include "framework/lib.h"
#include "host/kbdint.h"
#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "host/video.h"

/* ------------------------------------------------------------------------ */
/* State */

#define CONSOLE_TEXT_ROWS 43  /* the text mode the console sets */
#define CONSOLE_ATTRIBUTE 0x07 /* light grey on black */
#define CONSOLE_TAB 8         /* tab stops */

#define CONSOLE_KEY_CTRL_C 3
#define CONSOLE_KEY_BACKSPACE 8
#define CONSOLE_KEY_ENTER 13
#define CONSOLE_KEY_CTRL_Z 26

static FILE *console_in_stream = nullptr;  /* console mode; NULL: standard input */
static FILE *console_out_stream = nullptr; /* console mode; NULL: standard output */

static FILE *console_in(void)
{
    return console_in_stream != nullptr ? console_in_stream : stdin;
}

static FILE *console_out(void)
{
    return console_out_stream != nullptr ? console_out_stream : stdout;
}

/* ------------------------------------------------------------------------ */
/* The teletype writer on the text screen */

static void console_scroll(void)
{
    int cols = textscreen_cols();
    int rows = textscreen_rows();
    BYTE *cells = textscreen_memory();
    memmove(cells, cells + cols * 2, (size_t)((rows - 1) * cols * 2));
    for (int x = 0; x < cols; x++)
        textscreen_put(x, rows - 1, ' ', CONSOLE_ATTRIBUTE);
    textscreen_touch();
}

static void console_tty_put(BYTE c)
{
    int x, y;
    textscreen_get_cursor(&x, &y);
    int cols = textscreen_cols();

    switch (c) {
    case '\r': x = 0; break;
    case '\n': /* a text stream's line end is CR LF */
        x = 0;
        y++;
        break;
    case '\b':
        if (x > 0)
            x--;
        break;
    case '\t':
        do {
            textscreen_put(x++, y, ' ', CONSOLE_ATTRIBUTE);
        } while (x % CONSOLE_TAB != 0 && x < cols);
        break;
    case '\a': break;
    default:
        textscreen_put(x++, y, c, CONSOLE_ATTRIBUTE);
        break;
    }
    if (x >= cols) {
        x = 0;
        y++;
    }
    if (y >= textscreen_rows()) {
        console_scroll();
        y = textscreen_rows() - 1;
    }
    textscreen_set_cursor(x, y);
}

static void console_tty_write(const char *text)
{
    for (const char *p = text; *p != '\0'; p++)
        console_tty_put((BYTE)*p);
}

/* The console device looked for Ctrl+C on every call; other keys stay in
   the buffer for the next read. */
static void console_check_break(void)
{
    if (keyboard_bios_peek_key() == CONSOLE_KEY_CTRL_C) {
        keyboard_bios_poll_key();
        console_tty_write("^C\n");
        raise(SIGINT);
    }
}

/* One line from the BIOS keys, echoed. NULL at the end of the input. */
static char *console_tty_read(const char *prompt)
{
    char *line = (char *)lib_malloc(HOST_CONSOLE_LINE_MAX + 1);
    size_t len = 0;

    for (;;) {
        if (!keyboard_input_possible() && !keyboard_bios_key_ready()) {
            /* No display and nothing typed: nobody can type a line. */
            lib_free(line);
            return nullptr;
        }
        int key = keyboard_bios_read_key();
        switch (key) {
        case CONSOLE_KEY_ENTER:
            console_tty_write("\n");
            line[len] = '\0';
            return line;
        case CONSOLE_KEY_BACKSPACE:
            if (len > 0) {
                len--;
                console_tty_write("\b \b");
            }
            break;
        case CONSOLE_KEY_CTRL_C:
            /* The line is dropped and typed anew after the prompt. */
            console_tty_write("^C\n");
            raise(SIGINT);
            console_tty_write(prompt);
            len = 0;
            break;
        case CONSOLE_KEY_CTRL_Z:
            console_tty_write("^Z\n");
            lib_free(line);
            return nullptr;
        default:
            if (key >= ' ' && key <= 0xFF && key != 0x7F && len < HOST_CONSOLE_LINE_MAX) {
                char echo[2] = {(char)key, '\0'};
                line[len++] = (char)key;
                console_tty_write(echo);
            }
            break;
        }
    }
}

/* ------------------------------------------------------------------------ */
/* Open, close, output, input */

int host_console_init(void)
{
    return 0;
}

int host_console_close_all(void)
{
    return 0;
}

void host_console_set_streams(FILE *in, FILE *out)
{
    console_in_stream = in;
    console_out_stream = out;
}

host_console_t *host_console_open(void)
{
    host_console_t *console = (host_console_t *)lib_malloc(sizeof(host_console_t));
    *console = host_console_t{80, 25, 0, 0};

    if (console_mode) {
        /* A closed input of an earlier entry may have more to give now. */
        clearerr(console_in());
        return console;
    }
    host_video_to_text_mode();
    kbdint_uninstall(); /* the BIOS reads the keys now */
    textscreen_set_mode(CONSOLE_TEXT_ROWS);
    textscreen_set_cursor_shape(TEXTSCREEN_CURSOR_SOLID);
    textscreen_show(1);
    return console;
}

int host_console_close(host_console_t *console)
{
    if (!console_mode) {
        textscreen_show(0);
        host_video_to_graphics();
        kbdint_reinstall();
    }
    lib_free(console);
    return 0;
}

int host_console_out(host_console_t *console, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);

    int result = 0;
    if (console_mode) {
        FILE *out = console_out();
        if (fputs(text, out) < 0 || fflush(out) != 0)
            result = -1;
    } else {
        console_check_break();
        console_tty_write(text);
    }
    lib_free(text);
    return result;
}

char *host_console_in(host_console_t *console, const char *prompt)
{
    if (!console_mode) {
        console_check_break();
        console_tty_write(prompt);
        return console_tty_read(prompt);
    }

    FILE *out = console_out();
    fputs(prompt, out);
    fflush(out);
    char *line = (char *)lib_malloc(HOST_CONSOLE_LINE_MAX + 1);
    if (fgets(line, HOST_CONSOLE_LINE_MAX + 1, console_in()) == nullptr) {
        lib_free(line);
        return nullptr;
    }
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
        line[--len] = '\0';
    return line;
}
