/* kbd.h - the C64 key matrix, host key events and the keymap state.
 * See kbd.cpp; keymap files and the keymap settings are in keymap.cpp. */
#ifndef ZEMU_MACHINE_KBD_H
#define ZEMU_MACHINE_KBD_H

#include "framework/log.h"
#include "framework/types.h"
#include "machine/joystick.h"

#define KBD_ROWS 16   /* row words kept; CIA1 scans rows 0-7 */
#define KBD_COLUMNS 8 /* column words */

/* One copy of the key matrix, kept in both views so CIA1 never has to
   scan: bit c of rows[r] is set while the key at row r, column c is down,
   and bit r of columns[c] mirrors it. */
typedef struct kbd_matrix_s {
    int32_t rows[KBD_ROWS];       /* bit c: column c of the row is down */
    int32_t columns[KBD_COLUMNS]; /* bit r: row r of the column is down */
} kbd_matrix_t;

extern kbd_matrix_t kbd_live;    /* changed by key events */
extern kbd_matrix_t kbd_latched; /* what the machine sees */

/* Shift flags of a keymap entry. */
#define KBD_SHIFT_NONE 0x00    /* typed unshifted: both shift keys released */
#define KBD_SHIFT_VIRTUAL 0x01 /* typed with the virtual shift */
#define KBD_SHIFT_LEFT 0x02    /* holds the left shift */
#define KBD_SHIFT_RIGHT 0x04   /* holds the right shift */
#define KBD_SHIFT_ALLOW 0x08   /* leaves the shift state alone */
#define KBD_SHIFT_DESHIFT 0x10 /* a press releases both shifts whatever else is set */
#define KBD_SHIFT_COMBINE 0x20 /* with a shift held, later entries of the key count */

/* Virtual shift choices. */
#define KBD_VSHIFT_NONE 0
#define KBD_VSHIFT_RIGHT 1
#define KBD_VSHIFT_LEFT 2

/* One keymap table row; a key number of 0 ends the table. */
typedef struct kbd_keymap_entry_s {
    int32_t keysym; /* host key number */
    int32_t row;    /* matrix row 0-15 */
    int32_t column; /* matrix column 0-7 */
    int32_t shift;  /* KBD_SHIFT_* */
} kbd_keymap_entry_t;

#define KBD_KEYMAP_FIRST_CAPACITY 149 /* a fresh table: 150 slots, one for the end */

/* Everything a keymap file sets. Files are read into a copy and the copy
   replaces the current keymap only when the read succeeds. */
typedef struct kbd_keymap_s {
    kbd_keymap_entry_t *table; /* capacity + 1 entries, or NULL: no table */
    int count;                 /* entries before the end entry */
    int capacity;              /* usable entries */
    int lshift_row, lshift_column; /* left shift position */
    int rshift_row, rshift_column; /* right shift position */
    int vshift;                /* KBD_VSHIFT_* */
    int restore_key[2];        /* RESTORE key numbers, -1 none */
    int column4080_key;        /* 40/80-column key number, -1 none */
    int caps_key;              /* CAPS key number, -1 none */
    int joy_keys[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS]; /* keymap joystick sets, -1 none */
} kbd_keymap_t;

extern kbd_keymap_t kbd_keymap; /* the current keymap */

/* ------------------------------------------------------------------------ */
/* Start-up */
int kbd_init(void);
void kbd_shutdown(void);

/* ------------------------------------------------------------------------ */
/* Key events (host key numbers) */
void kbd_key_down(int keysym);
void kbd_key_up(int keysym);
/* RESTORE pressed (1) or released (0), recorded as an event; nothing
   happens during event playback. */
void kbd_restore_key(int pressed);

/* ------------------------------------------------------------------------ */
/* Matrix */
/* Presses or releases one position in the live matrix and arms the latch;
   positions outside rows 0-15 / columns 0-7 are ignored. */
void kbd_set_key(int row, int column, int pressed);
/* The same, visible at once in the latched matrix. */
void kbd_set_key_immediate(int row, int column, int pressed);
void kbd_clear_matrix(void);
void kbd_clear_all(void);

/* ------------------------------------------------------------------------ */
/* Callbacks */
typedef void (*kbd_machine_func_t)(const int32_t *latched_rows);
typedef void (*kbd_key_func_t)(void);
void kbd_register_machine(kbd_machine_func_t func);
void kbd_register_column4080_key(kbd_key_func_t func);
void kbd_register_caps_key(kbd_key_func_t func);

/* ------------------------------------------------------------------------ */
/* Latch and events */
void kbd_latch_alarm(cycle_count_t offset, void *data);
/* EVENT_KEYMATRIX: 64 bytes, the 16 row words little-endian. */
void kbd_event_playback(cycle_count_t offset, void *data);
/* EVENT_RESTORE_KEY: a 32-bit little-endian value, 1 pressed, 0 released. */
void kbd_restore_event_playback(cycle_count_t offset, void *data);

/* The delay in cycles (0..16383) before a host input change reaches the
   latched copy: the low 14 bits of the C library's generator, which is
   never seeded. The keyboard and the joysticks both draw through here. */
cycle_count_t kbd_input_latch_delay(void);
/* Replaces the generator (tests pin the delay); NULL restores rand. */
void kbd_set_random_source(int (*source)(void));

/* ------------------------------------------------------------------------ */
/* Keymaps (keymap.cpp) */
int kbd_keymap_load(const char *name);
int kbd_keymap_dump(const char *name);
int kbd_keymap_set_entry(int keysym, int row, int column, int shift);
int kbd_set_keymap_index(int index, void *param);
int kbd_set_keymap_file(const char *name, void *param);
/* Registers "KeymapIndex", "KeymapSymFile", "KeymapPosFile" and the
   options "-keymap", "-symkeymap", "-poskeymap"; 0 or -1. */
int kbd_resources_init(void);
int kbd_cmdline_options_init(void);
void kbd_resources_shutdown(void);

/* Internal to the keyboard: the log "Keyboard" and whether kbd_init has
   run, used by keymap.cpp. */
extern log_t kbd_log;
int kbd_initialised(void);
/* Releases the table of a keymap record and makes it empty (NULL). */
void kbd_keymap_free(kbd_keymap_t *map);

#endif
