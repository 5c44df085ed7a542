/* tuimenu.h - the menu engine of the text-mode user interface: menus of
 * command, submenu and separator items, built by calls or from static
 * tables, whose callbacks both act and report the value text shown at the
 * right of each item; and the loop that shows a menu and handles its keys.
 * See tuimenu.cpp. */
#ifndef ZEMU_HOST_TUIMENU_H
#define ZEMU_HOST_TUIMENU_H

/* Item kinds. */
#define TUI_MENU_COMMAND 0
#define TUI_MENU_SUBMENU 1
#define TUI_MENU_SEPARATOR 2

/* What happens after an item was activated. */
#define TUI_MENU_STAY 0   /* the menu stays open */
#define TUI_MENU_CLOSE 1  /* the menu closes */
#define TUI_MENU_RESUME 2 /* every menu closes and the emulation resumes */

/* An item's callback. With activated 0 it only reports its value text (and
   may set *become_default to 1, which makes its item the menu's default);
   with activated 1 it performs the item's action, and may clear
   *become_default (set on entry) or change *behaviour for this activation.
   Returns the value text (copied by the caller), or NULL for none. */
typedef const char *(*tui_menu_callback_t)(int activated, void *param, int *become_default,
                                           int *behaviour);

typedef struct tui_menu_s tui_menu_t;

typedef struct tui_menu_item_s {
    int kind;                     /* TUI_MENU_COMMAND, _SUBMENU or _SEPARATOR */
    char *label;                  /* without the "_" marker */
    char *help;                   /* bottom line while highlighted, or NULL */
    char hotkey;                  /* upper-case letter after "_", or 0 */
    int hotkey_pos;               /* its index in label, or -1 */
    tui_menu_callback_t callback; /* or NULL */
    void *param;                  /* handed to the callback */
    char *value;                  /* last value text of the callback, or NULL */
    int value_width;              /* columns reserved for the value; 0 none */
    int behaviour;                /* TUI_MENU_STAY, _CLOSE or _RESUME */
    tui_menu_t *submenu;          /* for TUI_MENU_SUBMENU */
    struct tui_menu_item_s *next, *prev;
} tui_menu_item_t;

struct tui_menu_s {
    char *title;                  /* in the top edge, or NULL */
    int count;                    /* items, separators included */
    int width;                    /* widest line needed */
    int spacing;                  /* screen lines per item */
    tui_menu_item_t *first_item;  /* head of the list */
    tui_menu_item_t *last_item;   /* its tail, for appending */
    int default_item;             /* index of the item the cursor starts on */
};

/* One row of a static menu table; a table ends with a row whose label is
   NULL. A label beginning with "-" makes a separator; a row with a
   submenu table makes a submenu titled submenu_title. */
typedef struct tui_menu_entry_s {
    const char *label;                       /* "_" before the hotkey letter */
    const char *help;
    tui_menu_callback_t callback;
    void *param;
    int value_width;
    int behaviour;
    const struct tui_menu_entry_s *submenu;  /* or NULL */
    const char *submenu_title;
} tui_menu_entry_t;

#define TUI_MENU_ENTRY_LIST_END {} /* the row that ends a table */

/* ------------------------------------------------------------------------ */
/* Building */
/* An empty menu; the title (NULL for none) is copied. */
tui_menu_t *tui_menu_new(const char *title, int spacing);
/* Frees the menu with its items and submenus (NULL allowed). */
void tui_menu_free(tui_menu_t *menu);
/* Appends a command item; its callback is asked once for the value text. */
void tui_menu_append_item(tui_menu_t *menu, const char *label, const char *help,
                          tui_menu_callback_t callback, void *param, int value_width, int behaviour);
/* Appends a submenu item (the callback is not called now). */
void tui_menu_append_submenu(tui_menu_t *menu, const char *label, const char *help,
                             tui_menu_t *submenu, tui_menu_callback_t callback, void *param,
                             int value_width);
void tui_menu_append_separator(tui_menu_t *menu);
/* Appends the rows of a table in order, submenu tables as new menus. */
void tui_menu_append_table(tui_menu_t *menu, const tui_menu_entry_t *table);
/* Asks every callback, submenus too, for its value text again. */
void tui_menu_refresh(tui_menu_t *menu);

/* ------------------------------------------------------------------------ */
/* Running */
/* Shows the menu and handles keys until it closes; first_key (0 none) is
   handled before any key is read. 1: the emulation is to resume (every
   menu closes), 0: only this menu closed. */
int tui_menu_run(tui_menu_t *menu, int first_key);

/* ------------------------------------------------------------------------ */
/* Ready-made callback bodies */
/* On/off item of an integer setting: toggles it when activated; "On",
   "Off", or "Unknown" when the setting cannot be read. */
const char *tui_menu_toggle_resource(int activated, const char *resource_name);
/* One choice of a setting: when activated the setting is set to param
   (an int) and the item becomes the default; otherwise it becomes the
   default when the setting holds param. NULL. */
const char *tui_menu_radio_resource(int activated, void *param, int *become_default,
                                    const char *resource_name);

#endif
