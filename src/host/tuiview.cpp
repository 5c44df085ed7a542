/* tuiview.cpp - the text viewer: a framed window, white on grey, whose
 * right edge carries a scroll bar (an up arrow, the shaded column, a down
 * arrow) and whose inside shows the text in black on grey from a current
 * line, long lines carried on into the next row. The cursor and page keys
 * move the current line; Enter or Esc close the window.
 *
 * Text files come in through the framework's bounded text reader, so a
 * huge or endless file ends in an error box instead of filling memory.
 *
 * Callers: the information items of the menus. Runs on the emulation
 * thread while the machine stands still. */
#include "host/tuiview.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/textfile.h"
#include "framework/util.h"
#include "host/tui.h"

#include <cerrno>
#include <cstring>

/* ------------------------------------------------------------------------
 * Viewer */

void tui_view_text(int width, int height, const char *title, const char *text)
{
    int cols = tui_cols(), rows = tui_rows();
    /* The frame, the scroll bar's three parts and a column of text. */
    if (width > cols)
        width = cols;
    if (width < 5)
        width = 5;
    if (height > rows)
        height = rows;
    if (height < 4)
        height = 4;
    if (text == nullptr)
        text = "";
    int x = (cols - width) / 2, y = (rows - height) / 2;
    tui_area_t *area = nullptr;
    tui_window(x, y, width, height, TUI_WHITE, TUI_LIGHTGREY, title, &area);
    int bar = x + width - 1;
    tui_put_char(bar, y + 1, 30);
    for (int row = y + 2; row < y + height - 2; row++)
        tui_put_char(bar, row, 177);
    tui_put_char(bar, y + height - 2, 31);

    const char *line = text; /* the first line shown */
    int page = height - 3;
    for (int done = 0; !done;) {
        tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
        tui_text_block(x + 2, y + 1, width - 4, height - 2, line);
        switch (tui_get_key()) {
        case TUI_KEY_UP:
        case TUI_KEY_LEFT:
            line = util_find_prev_line(text, line);
            break;
        case TUI_KEY_DOWN:
        case TUI_KEY_RIGHT:
            line = util_find_next_line(line);
            break;
        case TUI_KEY_PGUP:
            for (int i = 0; i < page; i++)
                line = util_find_prev_line(text, line);
            break;
        case TUI_KEY_PGDN:
            for (int i = 0; i < page; i++)
                line = util_find_next_line(line);
            break;
        case TUI_KEY_ENTER:
        case TUI_KEY_ESC:
            done = 1;
            break;
        default:
            break;
        }
    }
    tui_area_restore(area, x, y);
    tui_area_free(area);
}

/* ------------------------------------------------------------------------
 * Text files */

int tui_view_file(int width, int height, const char *title, const char *file_name)
{
    FILE *f = textfile_open(file_name, LOG_GENERAL);
    if (f == nullptr) {
        tui_error("Cannot read `%s': %s.", file_name != nullptr ? file_name : "", strerror(errno));
        return -1;
    }
    size_t size = 0, capacity = 4096;
    char *text = (char *)lib_malloc(capacity);
    size_t got;
    while ((got = fread(text + size, 1, capacity - size - 1, f)) > 0) {
        size += got;
        if (capacity - size - 1 == 0) {
            capacity *= 2;
            text = (char *)lib_realloc(text, capacity);
        }
    }
    int failed = ferror(f);
    int error = errno;
    fclose(f);
    if (failed) {
        lib_free(text);
        if (error == EFBIG)
            tui_error("Cannot read `%s': larger than %d MiB.", file_name, TEXTFILE_MAX_SIZE / (1024 * 1024));
        else
            tui_error("Cannot read `%s': %s.", file_name, strerror(error));
        return -1;
    }
    /* The viewer shows text: a 0 byte would end it early, a carriage return
       before a line feed would show as a character. */
    size_t n = 0;
    for (size_t i = 0; i < size; i++) {
        if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n')
            continue;
        text[n++] = text[i] == '\0' ? ' ' : text[i];
    }
    text[n] = '\0';
    tui_view_text(width, height, title, text);
    lib_free(text);
    return 0;
}
