/* tuimenu.cpp - the menu engine: a menu is a framed window with one line
 * per item; an item is a command, a submenu or a separator. Each command
 * and submenu item may carry a callback that performs its action and
 * returns the value text shown at the right of the item, so the tree always
 * shows the live settings. The menus are built once at start-up (from
 * tables and calls) and refreshed whenever settings may have changed.
 *
 * Callers: the menu tree of the user interface, which runs its root from
 * the menu hook between two instructions. Runs on the emulation thread
 * while the machine stands still, in text mode with the BIOS reading the
 * keys. */
#include "host/tuimenu.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "host/tui.h"

#include <cctype>
#include <cstdint>
#include <cstring>

/* ------------------------------------------------------------------------
 * Building */

tui_menu_t *tui_menu_new(const char *title, int spacing)
{
    tui_menu_t *menu = (tui_menu_t *)lib_calloc(1, sizeof *menu);
    menu->spacing = spacing;
    if (title != nullptr) {
        menu->title = lib_strdup(title);
        int width = (int)strlen(title) + 4;
        menu->width = (width + 1) & ~1; /* rounded up to an even number */
    }
    return menu;
}

void tui_menu_free(tui_menu_t *menu)
{
    if (menu == nullptr)
        return;
    tui_menu_item_t *item = menu->first_item;
    while (item != nullptr) {
        tui_menu_item_t *next = item->next;
        tui_menu_free(item->submenu);
        lib_free(item->label);
        lib_free(item->help);
        lib_free(item->value);
        lib_free(item);
        item = next;
    }
    lib_free(menu->title);
    lib_free(menu);
}

/* Replaces the item's value text by a copy of value (NULL clears it). */
static void tui_menu_set_value(tui_menu_item_t *item, const char *value)
{
    lib_free(item->value);
    item->value = value != nullptr ? lib_strdup(value) : nullptr;
}

/* A new item at the end of the menu, or NULL (logged) without a menu. The
   label is split at its first "_": the character after it is the hotkey
   (upper case) and the stored label goes without the marker. The item's
   width raises the menu's. */
static tui_menu_item_t *tui_menu_add(tui_menu_t *menu, int kind, const char *label, const char *help,
                                     tui_menu_callback_t callback, void *param, int value_width,
                                     int behaviour)
{
    if (menu == nullptr) {
        log_message(LOG_GENERAL, "Invalid menu!");
        return nullptr;
    }
    tui_menu_item_t *item = (tui_menu_item_t *)lib_calloc(1, sizeof *item);
    item->kind = kind;
    item->hotkey_pos = -1;
    item->callback = callback;
    item->param = param;
    item->value_width = value_width > 0 ? value_width : 0;
    item->behaviour = behaviour;
    const char *text = label != nullptr ? label : "";
    item->label = (char *)lib_malloc(strlen(text) + 1);
    const char *marker = strchr(text, '_');
    if (marker != nullptr) {
        size_t before = (size_t)(marker - text);
        memcpy(item->label, text, before);
        strcpy(item->label + before, marker + 1);
        if (marker[1] != '\0') {
            item->hotkey = (char)toupper((unsigned char)marker[1]);
            item->hotkey_pos = (int)before;
        }
    } else {
        strcpy(item->label, text);
    }
    item->help = help != nullptr ? lib_strdup(help) : nullptr;

    if (kind != TUI_MENU_SEPARATOR) {
        int width = (int)strlen(item->label);
        if (item->value_width > 0)
            width += 1 + item->value_width;
        if (width > menu->width)
            menu->width = width;
    }
    item->prev = menu->last_item;
    if (menu->last_item != nullptr)
        menu->last_item->next = item;
    else
        menu->first_item = item;
    menu->last_item = item;
    menu->count++;
    return item;
}

void tui_menu_append_item(tui_menu_t *menu, const char *label, const char *help,
                          tui_menu_callback_t callback, void *param, int value_width, int behaviour)
{
    tui_menu_item_t *item = tui_menu_add(menu, TUI_MENU_COMMAND, label, help, callback, param, value_width,
                                         behaviour);
    if (item != nullptr && callback != nullptr) {
        int become_default = 0, item_behaviour = behaviour; /* both ignored here */
        tui_menu_set_value(item, callback(0, param, &become_default, &item_behaviour));
    }
}

void tui_menu_append_submenu(tui_menu_t *menu, const char *label, const char *help,
                             tui_menu_t *submenu, tui_menu_callback_t callback, void *param,
                             int value_width)
{
    tui_menu_item_t *item = tui_menu_add(menu, TUI_MENU_SUBMENU, label, help, callback, param, value_width,
                                         TUI_MENU_STAY);
    if (item != nullptr)
        item->submenu = submenu;
}

void tui_menu_append_separator(tui_menu_t *menu)
{
    tui_menu_add(menu, TUI_MENU_SEPARATOR, "", nullptr, nullptr, nullptr, 0, TUI_MENU_STAY);
}

void tui_menu_append_table(tui_menu_t *menu, const tui_menu_entry_t *table)
{
    for (const tui_menu_entry_t *row = table; row != nullptr && row->label != nullptr; row++) {
        if (row->submenu != nullptr) {
            tui_menu_t *submenu = tui_menu_new(row->submenu_title, 1);
            tui_menu_append_table(submenu, row->submenu);
            tui_menu_append_submenu(menu, row->label, row->help, submenu, row->callback, row->param,
                                    row->value_width);
        } else if (row->label[0] == '-') {
            tui_menu_append_separator(menu);
        } else {
            tui_menu_append_item(menu, row->label, row->help, row->callback, row->param,
                                 row->value_width, row->behaviour);
        }
    }
}

void tui_menu_refresh(tui_menu_t *menu)
{
    if (menu == nullptr)
        return;
    int index = 0;
    for (tui_menu_item_t *item = menu->first_item; item != nullptr; item = item->next, index++) {
        if (item->kind == TUI_MENU_SEPARATOR)
            continue;
        if (item->callback != nullptr) {
            int become_default = 0, behaviour = item->behaviour;
            tui_menu_set_value(item, item->callback(0, item->param, &become_default, &behaviour));
            if (become_default)
                menu->default_item = index;
        }
        if (item->kind == TUI_MENU_SUBMENU)
            tui_menu_refresh(item->submenu);
    }
}

/* ------------------------------------------------------------------------
 * Drawing */

static tui_menu_item_t *tui_menu_item_at(const tui_menu_t *menu, int index)
{
    if (index < 0)
        return nullptr;
    tui_menu_item_t *item = menu->first_item;
    for (int i = 0; item != nullptr && i < index; i++)
        item = item->next;
    return item;
}

/* One item line of w columns from (x, y), black on cyan when highlighted,
   else on grey: a blank, the label (its hotkey in red) cut before the last
   column, the value ending before the last column, blanks between. A value
   longer than its width shows ".." and its last width - 2 characters. */
static void tui_menu_draw_item(const tui_menu_item_t *item, int x, int y, int w, int highlighted)
{
    int background = highlighted ? TUI_CYAN : TUI_LIGHTGREY;
    tui_set_attr(TUI_BLACK, background, 0);
    tui_hline(x, y, ' ', w);
    int len = (int)strlen(item->label);
    for (int i = 0; i < len && x + 1 + i < x + w - 1; i++) {
        tui_set_attr(i == item->hotkey_pos ? TUI_RED : TUI_BLACK, background, 0);
        tui_put_char(x + 1 + i, y, (BYTE)item->label[i]);
    }
    tui_set_attr(TUI_BLACK, background, 0);
    int v = item->value_width;
    if (item->value == nullptr || v <= 0)
        return;
    int l = (int)strlen(item->value);
    if (l <= v) {
        tui_put_string(x + w - 1 - l, y, 0, "%s", item->value);
    } else if (v >= 2) {
        tui_put_string(x + w - 1 - v, y, 0, "..%s", item->value + l - (v - 2));
    } else {
        tui_put_string(x + w - 1 - v, y, 0, "%s", item->value + l - v);
    }
}

/* The help line: the bottom screen row, black on grey. */
static void tui_menu_draw_help(const tui_menu_item_t *item)
{
    tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
    const char *help = item != nullptr && item->help != nullptr ? item->help : "";
    tui_put_string(0, tui_rows() - 1, tui_cols(), "%s", help);
}

/* ------------------------------------------------------------------------
 * Running */

/* The window of a menu. */
typedef struct tui_menu_frame_s {
    int x, y;          /* top left */
    int width, height; /* with the frame */
} tui_menu_frame_t;

static void tui_menu_draw_items(const tui_menu_t *menu, const tui_menu_frame_t *frame)
{
    int index = 0;
    for (tui_menu_item_t *item = menu->first_item; item != nullptr; item = item->next, index++)
        if (item->kind != TUI_MENU_SEPARATOR)
            tui_menu_draw_item(item, frame->x + 1, frame->y + 1 + menu->spacing * index,
                               frame->width - 2, 0);
}

/* The next (step 1) or previous (step -1) item from index that is not a
   separator; from an end of the menu, or from no item, the other end;
   the other end too when no such item is left. */
static int tui_menu_step(const tui_menu_t *menu, int index, int step)
{
    int first = 0, last = menu->count - 1;
    int from_end = step > 0 ? last : first, to_end = step > 0 ? first : last;
    if (index < 0 || index >= menu->count || index == from_end)
        return to_end;
    const tui_menu_item_t *item = tui_menu_item_at(menu, index);
    for (int i = index + step; i >= first && i <= last; i += step) {
        item = step > 0 ? item->next : item->prev;
        if (item->kind != TUI_MENU_SEPARATOR)
            return i;
    }
    return to_end;
}

/* Activates the item at index: runs its submenu, then its callback with
   activated 1. 1 when the menu closes with the result in *result. */
static int tui_menu_activate(tui_menu_t *menu, int index, tui_menu_item_t *item,
                             const tui_menu_frame_t *frame, int *result)
{
    int outcome = 0, become_default = 1;
    tui_menu_draw_item(item, frame->x + 1, frame->y + 1 + menu->spacing * index, frame->width - 2, 1);
    if (item->kind == TUI_MENU_SUBMENU)
        outcome = tui_menu_run(item->submenu, 0);
    int behaviour = item->behaviour;
    if (item->callback != nullptr)
        tui_menu_set_value(item, item->callback(1, item->param, &become_default, &behaviour));
    if (become_default)
        menu->default_item = index;
    if (outcome == 0 && behaviour == TUI_MENU_STAY)
        return 0;
    *result = behaviour == TUI_MENU_RESUME ? 1 : outcome;
    return 1;
}

int tui_menu_run(tui_menu_t *menu, int first_key)
{
    if (menu == nullptr) {
        log_message(LOG_GENERAL, "Invalid menu!");
        return 0;
    }
    int cols = tui_cols(), rows = tui_rows();
    tui_cursor_off();
    tui_flush_keys();

    tui_menu_frame_t frame;
    frame.width = menu->width + 4;
    if (frame.width > cols - 2)
        frame.width = cols - 2;
    if (menu->spacing < 2)
        frame.height = menu->spacing * menu->count + 2;
    else
        frame.height = menu->spacing * menu->count - menu->spacing + 3;
    frame.x = (cols - frame.width) / 2;
    frame.y = (rows - frame.height) / 2;
    tui_area_t *area = nullptr;
    tui_window(frame.x, frame.y, frame.width, frame.height, TUI_WHITE, TUI_LIGHTGREY, menu->title, &area);

    int current = menu->default_item;
    int redraw = 1, result = 0, closed = 0;
    while (!closed) {
        if (redraw) {
            tui_menu_draw_items(menu, &frame);
            redraw = 0;
        }
        tui_menu_item_t *item = tui_menu_item_at(menu, current);
        int row = frame.y + 1 + menu->spacing * current;
        if (item != nullptr && item->kind != TUI_MENU_SEPARATOR)
            tui_menu_draw_item(item, frame.x + 1, row, frame.width - 2, 1);
        tui_menu_draw_help(item);

        int key = first_key;
        if (key != 0)
            first_key = 0;
        else
            key = tui_get_key();
        if (item != nullptr && item->kind != TUI_MENU_SEPARATOR)
            tui_menu_draw_item(item, frame.x + 1, row, frame.width - 2, 0);

        switch (key) {
        case TUI_KEY_TAB:
            result = 1;
            closed = 1;
            break;
        case TUI_KEY_ESC:
        case TUI_KEY_LEFT:
            result = 0;
            closed = 1;
            break;
        case TUI_KEY_HOME:
            current = 0;
            break;
        case TUI_KEY_END:
            current = menu->count - 1;
            break;
        case TUI_KEY_UP:
            current = tui_menu_step(menu, current, -1);
            break;
        case TUI_KEY_DOWN:
            current = tui_menu_step(menu, current, 1);
            break;
        case TUI_KEY_ENTER:
        case ' ':
        case TUI_KEY_RIGHT:
            /* A separator has nothing to activate. */
            if (item != nullptr && item->kind != TUI_MENU_SEPARATOR) {
                closed = tui_menu_activate(menu, current, item, &frame, &result);
                redraw = 1;
            }
            break;
        default:
            if (key > 0 && key <= 0xFF && isalnum(key)) {
                int hotkey = toupper(key), index = 0;
                for (tui_menu_item_t *i = menu->first_item; i != nullptr; i = i->next, index++) {
                    if (i->kind != TUI_MENU_SEPARATOR && i->hotkey == hotkey) {
                        current = index;
                        closed = tui_menu_activate(menu, current, i, &frame, &result);
                        redraw = 1;
                        break;
                    }
                }
            }
            break;
        }
    }
    tui_area_restore(area, frame.x, frame.y);
    tui_area_free(area);
    return result;
}

/* ------------------------------------------------------------------------
 * Ready-made callback bodies */

const char *tui_menu_toggle_resource(int activated, const char *resource_name)
{
    if (activated)
        resources_toggle(resource_name, nullptr);
    int value = 0;
    /* Only an integer setting can be read into an int. */
    if (resources_query_type(resource_name) != RESOURCE_INT || resources_get_value(resource_name, &value) < 0)
        return "Unknown";
    return value ? "On" : "Off";
}

const char *tui_menu_radio_resource(int activated, void *param, int *become_default,
                                    const char *resource_name)
{
    int choice = (int)(intptr_t)param;
    if (activated) {
        resources_set_value(resource_name, choice);
        *become_default = 1;
    } else {
        int value = 0;
        if (resources_query_type(resource_name) == RESOURCE_INT &&
            resources_get_value(resource_name, &value) == 0 && value == choice)
            *become_default = 1;
    }
    return nullptr;
}
