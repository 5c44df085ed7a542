/* kbd.cpp - the C64 key matrix as CIA1 sees it. Host key presses and
 * releases go through the keymap (keymap.cpp) into the live matrix; one
 * alarm "Keyboard" copies the live matrix into the latched matrix after a
 * random delay, and only the latched matrix reaches the machine. Every
 * latch and every RESTORE change is recorded as an input event.
 *
 * Callers: the keyboard interrupt handler (host/kbdint.cpp) with key
 * events from the platform's scancode ring, CIA1 with the latched words,
 * the event player with recorded matrices. Everything runs on the
 * emulation thread: host threads only queue raw events. */
#include "machine/kbd.h"

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/event.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "host/kbdint.h"
#include "machine/c64.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"

#include <cstdlib>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

kbd_matrix_t kbd_live;
kbd_matrix_t kbd_latched;
kbd_keymap_t kbd_keymap = {
    nullptr, 0, 0, 0, 0, 0, 0, KBD_VSHIFT_NONE, {-1, -1}, -1, -1,
    {{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
};

log_t kbd_log = LOG_INVALID;
static alarm_t *kbd_alarm;                 /* "Keyboard": the latch */
static int kbd_is_initialised;             /* kbd_init has run */
static kbd_machine_func_t kbd_machine_func; /* sees every latched matrix */
static kbd_key_func_t kbd_column4080_func;
static kbd_key_func_t kbd_caps_func;
static int (*kbd_random)(void) = rand;     /* latch delay source */

/* Shift state: which shift keys the keys held down ask for (0 or 1). */
static int kbd_left_held, kbd_right_held, kbd_virtual_held;
/* Position of the last keymap entry a press or release processed. */
static int kbd_last_row, kbd_last_column;

/* ------------------------------------------------------------------------
 * Matrix */

static int kbd_position_valid(int row, int column)
{
    return row >= 0 && row < KBD_ROWS && column >= 0 && column < KBD_COLUMNS;
}

static void kbd_matrix_set(kbd_matrix_t *m, int row, int column, int pressed)
{
    if (!kbd_position_valid(row, column))
        return;
    if (pressed) {
        m->rows[row] |= 1 << column;
        m->columns[column] |= 1 << row;
    } else {
        m->rows[row] &= ~(1 << column);
        m->columns[column] &= ~(1 << row);
    }
}

static void kbd_matrix_clear(kbd_matrix_t *m)
{
    memset(m, 0, sizeof *m);
}

/* Copies live into latched and lets the machine see it. */
static void kbd_publish(void)
{
    kbd_latched = kbd_live;
    if (kbd_machine_func != nullptr)
        kbd_machine_func(kbd_latched.rows);
}

cycle_count_t kbd_input_latch_delay(void)
{
    return (cycle_count_t)(kbd_random() & 0x3FFF);
}

void kbd_set_random_source(int (*source)(void))
{
    kbd_random = source != nullptr ? source : rand;
}

/* One alarm for the whole matrix: a later change moves the latch time, so
   changes within the delay become visible together. */
static void kbd_arm_latch(void)
{
    if (kbd_alarm == nullptr)
        return;
    alarm_set(kbd_alarm, maincpu_clk + kbd_input_latch_delay());
}

void kbd_set_key(int row, int column, int pressed)
{
    if (!kbd_position_valid(row, column))
        return;
    kbd_matrix_set(&kbd_live, row, column, pressed);
    kbd_arm_latch();
}

void kbd_set_key_immediate(int row, int column, int pressed)
{
    if (!kbd_position_valid(row, column))
        return;
    kbd_matrix_set(&kbd_live, row, column, pressed);
    kbd_publish();
}

void kbd_clear_matrix(void)
{
    kbd_matrix_clear(&kbd_live);
    kbd_matrix_clear(&kbd_latched);
}

void kbd_clear_all(void)
{
    if (event_playback_active())
        return;
    kbd_clear_matrix();
    joystick_clear_all();
    kbd_left_held = kbd_right_held = kbd_virtual_held = 0;
    joystick_keymap_clear();
}

/* ------------------------------------------------------------------------
 * Callbacks */

void kbd_register_machine(kbd_machine_func_t func)
{
    kbd_machine_func = func;
}

void kbd_register_column4080_key(kbd_key_func_t func)
{
    kbd_column4080_func = func;
}

void kbd_register_caps_key(kbd_key_func_t func)
{
    kbd_caps_func = func;
}

/* ------------------------------------------------------------------------
 * Key events */

static void kbd_put_le32(BYTE *p, int32_t v)
{
    DWORD u = (DWORD)v;
    p[0] = (BYTE)u;
    p[1] = (BYTE)(u >> 8);
    p[2] = (BYTE)(u >> 16);
    p[3] = (BYTE)(u >> 24);
}

static int32_t kbd_get_le32(const BYTE *p)
{
    return (int32_t)((DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24));
}

static void kbd_restore(int pressed)
{
    BYTE data[4];
    if (c64_set_restore_key(pressed)) {
        kbd_put_le32(data, pressed);
        event_record(EVENT_RESTORE_KEY, data, sizeof data);
    }
}

void kbd_restore_key(int pressed)
{
    if (event_playback_active())
        return;
    kbd_restore(pressed);
}

static int kbd_is_restore_key(int keysym)
{
    return keysym == kbd_keymap.restore_key[0] || keysym == kbd_keymap.restore_key[1];
}

/* Presses or releases both shift positions as the shift state asks. */
static void kbd_apply_shift_state(void)
{
    int right = kbd_right_held || (kbd_virtual_held && kbd_keymap.vshift == KBD_VSHIFT_RIGHT);
    int left = kbd_left_held || (kbd_virtual_held && kbd_keymap.vshift == KBD_VSHIFT_LEFT);
    kbd_matrix_set(&kbd_live, kbd_keymap.rshift_row, kbd_keymap.rshift_column, right);
    kbd_matrix_set(&kbd_live, kbd_keymap.lshift_row, kbd_keymap.lshift_column, left);
}

void kbd_key_down(int keysym)
{
    if (event_playback_active())
        return;
    if (kbd_is_restore_key(keysym)) {
        kbd_restore(1);
        return;
    }
    if (keysym == kbd_keymap.column4080_key) {
        if (kbd_column4080_func != nullptr)
            kbd_column4080_func();
        return;
    }
    if (keysym == kbd_keymap.caps_key) {
        if (kbd_caps_func != nullptr)
            kbd_caps_func();
        return;
    }
    if (joystick_keymap_key_down(keysym, 1) || joystick_keymap_key_down(keysym, 2))
        return;
    if (kbd_keymap.table == nullptr)
        return;

    int matched = 0;
    for (const kbd_keymap_entry_t *e = kbd_keymap.table; e->keysym != 0; e++) {
        if (e->keysym != keysym || e->row < 0)
            continue;
        matched = 1;
        kbd_last_row = e->row;
        kbd_last_column = e->column;
        if (e->shift == KBD_SHIFT_NONE || (e->shift & KBD_SHIFT_DESHIFT)) {
            /* Typed unshifted: release both shift keys; the state stays, so
               they come back when this key is released. */
            kbd_matrix_set(&kbd_live, kbd_keymap.lshift_row, kbd_keymap.lshift_column, 0);
            kbd_matrix_set(&kbd_live, kbd_keymap.rshift_row, kbd_keymap.rshift_column, 0);
        } else {
            if (e->shift & KBD_SHIFT_VIRTUAL)
                kbd_virtual_held = 1;
            if (e->shift & KBD_SHIFT_LEFT)
                kbd_left_held = 1;
            if (e->shift & KBD_SHIFT_RIGHT)
                kbd_right_held = 1;
            if (kbd_left_held || (kbd_virtual_held && kbd_keymap.vshift == KBD_VSHIFT_LEFT))
                kbd_matrix_set(&kbd_live, kbd_keymap.lshift_row, kbd_keymap.lshift_column, 1);
            if (kbd_right_held || (kbd_virtual_held && kbd_keymap.vshift == KBD_VSHIFT_RIGHT))
                kbd_matrix_set(&kbd_live, kbd_keymap.rshift_row, kbd_keymap.rshift_column, 1);
        }
        if (!((e->shift & KBD_SHIFT_COMBINE) && (kbd_left_held || kbd_right_held)))
            break;
    }
    if (!matched)
        return;
    kbd_matrix_set(&kbd_live, kbd_last_row, kbd_last_column, 1);
    kbd_arm_latch();
}

void kbd_key_up(int keysym)
{
    if (event_playback_active())
        return;
    if (kbd_is_restore_key(keysym)) {
        kbd_restore(0);
        return;
    }
    if (joystick_keymap_key_up(keysym, 1) || joystick_keymap_key_up(keysym, 2))
        return;
    if (kbd_keymap.table == nullptr)
        return;

    /* A key with several entries is released along its whole chain, shift
       held or not: its press may have taken a later entry while a shift was
       down, and that shift may have gone up first. Every position visited
       is released, so no position of the key stays down. */
    int processed = 0;
    for (const kbd_keymap_entry_t *e = kbd_keymap.table; e->keysym != 0; e++) {
        if (e->keysym != keysym || e->row < 0)
            continue;
        processed = 1;
        kbd_last_row = e->row;
        kbd_last_column = e->column;
        if (e->shift & KBD_SHIFT_VIRTUAL)
            kbd_virtual_held = 0;
        if (e->shift & KBD_SHIFT_LEFT)
            kbd_left_held = 0;
        if (e->shift & KBD_SHIFT_RIGHT)
            kbd_right_held = 0;
        kbd_apply_shift_state();
        if (!(e->shift & KBD_SHIFT_COMBINE))
            break;
        kbd_matrix_set(&kbd_live, e->row, e->column, 0);
    }
    if (!processed)
        return;
    kbd_matrix_set(&kbd_live, kbd_last_row, kbd_last_column, 0);
    kbd_arm_latch();
}

/* ------------------------------------------------------------------------
 * Latch alarm and events */

void kbd_latch_alarm(cycle_count_t offset, void *data)
{
    alarm_unset(kbd_alarm);
    kbd_publish();
    BYTE rows[KBD_ROWS * 4];
    for (int r = 0; r < KBD_ROWS; r++)
        kbd_put_le32(rows + 4 * r, kbd_latched.rows[r]);
    event_record(EVENT_KEYMATRIX, rows, sizeof rows);
}

void kbd_event_playback(cycle_count_t offset, void *data)
{
    const BYTE *p = (const BYTE *)data;
    for (int r = 0; r < KBD_ROWS; r++)
        kbd_live.rows[r] = kbd_get_le32(p + 4 * r);
    /* Rebuild the column view from the eight columns of every row. */
    for (int c = 0; c < KBD_COLUMNS; c++) {
        kbd_live.columns[c] = 0;
        for (int r = 0; r < KBD_ROWS; r++)
            if (kbd_live.rows[r] & (1 << c))
                kbd_live.columns[c] |= 1 << r;
    }
    kbd_publish();
}

void kbd_restore_event_playback(cycle_count_t offset, void *data)
{
    c64_set_restore_key(kbd_get_le32((const BYTE *)data));
}

/* ------------------------------------------------------------------------
 * Init and shutdown */

int kbd_initialised(void)
{
    return kbd_is_initialised;
}

int kbd_init(void)
{
    kbd_log = log_open("Keyboard");
    if (kbd_alarm == nullptr && maincpu_alarm_context != nullptr)
        kbd_alarm = alarm_new(maincpu_alarm_context, "Keyboard", kbd_latch_alarm, nullptr);
    int none[JOYSTICK_NUM_SETS][JOYSTICK_NUM_DIRECTIONS];
    for (auto &set : none)
        for (int &key : set)
            key = -1;
    joystick_keymap_set_keys(none);
    memcpy(kbd_keymap.joy_keys, none, sizeof none);
    kbdint_init();
    kbd_is_initialised = 1;

    int index;
    if (resources_get_value("KeymapIndex", &index) < 0)
        return 0;
    /* The setter loads the file and keeps the index only on success. */
    return kbd_set_keymap_index(index, nullptr) < 0 ? -1 : 0;
}

void kbd_shutdown(void)
{
    /* Back to the start state: no table, no special keys. */
    kbd_keymap_free(&kbd_keymap);
    kbd_keymap.lshift_row = kbd_keymap.lshift_column = 0;
    kbd_keymap.rshift_row = kbd_keymap.rshift_column = 0;
    kbd_keymap.vshift = KBD_VSHIFT_NONE;
    kbd_keymap.restore_key[0] = kbd_keymap.restore_key[1] = -1;
    kbd_keymap.column4080_key = kbd_keymap.caps_key = -1;
    if (kbd_alarm != nullptr) {
        alarm_destroy(kbd_alarm);
        kbd_alarm = nullptr;
    }
    kbd_is_initialised = 0;
    kbd_machine_func = nullptr;
    kbd_column4080_func = kbd_caps_func = nullptr;
    kbd_left_held = kbd_right_held = kbd_virtual_held = 0;
    kbd_clear_matrix();
}
