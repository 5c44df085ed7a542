/* keyboard.cpp - the PC keyboard as the program saw it: the display
 * library's key events become PC set-1 scancode bytes (with their 0xE0 and
 * 0xE1 prefixes) in a lock-free ring; the emulation thread drains the ring
 * and hands each byte to whatever interrupt-9 handler is installed: the
 * program's keyboard handler, a key capture, or the BIOS's own handler
 * below, which keeps the flag byte at 0x417 and a key buffer for the BIOS
 * read service. The LED command of the keyboard controller is recorded.
 *
 * Producers: the display library's input thread (keyboard_push_host_key)
 * or a test. Consumer: platform_poll and the key waits, on the emulation
 * thread; so handlers never run concurrently with the emulation. */
#include "host/platform/keyboard.h"

#include "host/platform/platform.h"

#include <allegro.h>

#include <atomic>
#include <cstdint>
#include <ctime>

/* ------------------------------------------------------------------------
 * State */

#define KEYBOARD_RING_SIZE 1024 /* bytes; a power of two */
#define KEYBOARD_BIOS_BUFFER 32 /* keys the BIOS buffer holds */

/* The scancode ring. head is written only by the consumer, tail only by
   the producer; indexes run freely and are masked on use. */
static BYTE keyboard_ring[KEYBOARD_RING_SIZE];
alignas(64) static std::atomic<uint32_t> keyboard_ring_head{0};
alignas(64) static std::atomic<uint32_t> keyboard_ring_tail{0};
static_assert((KEYBOARD_RING_SIZE & (KEYBOARD_RING_SIZE - 1)) == 0, "ring size not a power of two");

static keyboard_int9_func_t keyboard_vector = keyboard_bios_handler; /* interrupt 9 */
static int keyboard_draining = 0; /* a drain is running (no nesting) */

/* BIOS handler state. */
static BYTE bios_flags = 0;      /* the byte at 0x417 */
static int bios_prefix = 0;      /* an 0xE0 byte came before this one */
static int bios_skip = 0;        /* bytes of the Pause sequence still to skip */
static BYTE bios_held[128];      /* make codes now held (no typematic toggles) */
static int bios_buffer[KEYBOARD_BIOS_BUFFER];
static int bios_head = 0, bios_count = 0;

static void (*keyboard_wait_hook)(void) = nullptr; /* tests: replaces the sleep */

/* Keyboard controller. */
static int kbc_expect_led = 0;          /* the last byte was 0xED */
static BYTE kbc_leds = 0;               /* bit 0 Scroll, bit 1 Num, bit 2 Caps */
static unsigned int kbc_led_writes = 0; /* LED bytes received */

/* ------------------------------------------------------------------------
 * Host key numbers to set-1 scancodes */

/* One PC key: its make code, and 1 when it is sent after an 0xE0 byte. */
typedef struct keyboard_pc_key_s {
    BYTE code;     /* make code; 0 = no such key */
    BYTE extended; /* 1: preceded by 0xE0 */
} keyboard_pc_key_t;

/* Indexed by the display library's key number. */
static keyboard_pc_key_t keyboard_host_table[KEY_MAX];

static void keyboard_map(int host_key, BYTE code, BYTE extended)
{
    if (host_key > 0 && host_key < KEY_MAX)
        keyboard_host_table[host_key] = keyboard_pc_key_t{code, extended};
}

/* The US layout of the PC/AT keyboard: these make codes are what its
   controller sends in scancode set 1. */
static void keyboard_build_host_table(void)
{
    static const BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; i++)
        keyboard_map(KEY_A + i, letters[i], 0);
    keyboard_map(KEY_0, 0x0B, 0);
    for (int i = 1; i <= 9; i++)
        keyboard_map(KEY_0 + i, (BYTE)(0x01 + i), 0);
    static const BYTE pad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    for (int i = 0; i < 10; i++)
        keyboard_map(KEY_0_PAD + i, pad[i], 0);
    for (int i = 0; i < 10; i++)
        keyboard_map(KEY_F1 + i, (BYTE)(0x3B + i), 0);
    keyboard_map(KEY_F11, 0x57, 0);
    keyboard_map(KEY_F12, 0x58, 0);
    keyboard_map(KEY_ESC, 0x01, 0);
    keyboard_map(KEY_TILDE, 0x29, 0);
    keyboard_map(KEY_MINUS, 0x0C, 0);
    keyboard_map(KEY_EQUALS, 0x0D, 0);
    keyboard_map(KEY_BACKSPACE, 0x0E, 0);
    keyboard_map(KEY_TAB, 0x0F, 0);
    keyboard_map(KEY_OPENBRACE, 0x1A, 0);
    keyboard_map(KEY_CLOSEBRACE, 0x1B, 0);
    keyboard_map(KEY_ENTER, 0x1C, 0);
    keyboard_map(KEY_COLON, 0x27, 0);
    keyboard_map(KEY_QUOTE, 0x28, 0);
    keyboard_map(KEY_BACKSLASH, 0x2B, 0);
    keyboard_map(KEY_BACKSLASH2, 0x56, 0);
    keyboard_map(KEY_COMMA, 0x33, 0);
    keyboard_map(KEY_STOP, 0x34, 0);
    keyboard_map(KEY_SLASH, 0x35, 0);
    keyboard_map(KEY_SPACE, 0x39, 0);
    keyboard_map(KEY_INSERT, 0x52, 1);
    keyboard_map(KEY_DEL, 0x53, 1);
    keyboard_map(KEY_HOME, 0x47, 1);
    keyboard_map(KEY_END, 0x4F, 1);
    keyboard_map(KEY_PGUP, 0x49, 1);
    keyboard_map(KEY_PGDN, 0x51, 1);
    keyboard_map(KEY_LEFT, 0x4B, 1);
    keyboard_map(KEY_RIGHT, 0x4D, 1);
    keyboard_map(KEY_UP, 0x48, 1);
    keyboard_map(KEY_DOWN, 0x50, 1);
    keyboard_map(KEY_SLASH_PAD, 0x35, 1);
    keyboard_map(KEY_ASTERISK, 0x37, 0);
    keyboard_map(KEY_MINUS_PAD, 0x4A, 0);
    keyboard_map(KEY_PLUS_PAD, 0x4E, 0);
    keyboard_map(KEY_DEL_PAD, 0x53, 0);
    keyboard_map(KEY_ENTER_PAD, 0x1C, 1);
    keyboard_map(KEY_PRTSCR, 0x37, 1);
    keyboard_map(KEY_LSHIFT, 0x2A, 0);
    keyboard_map(KEY_RSHIFT, 0x36, 0);
    keyboard_map(KEY_LCONTROL, 0x1D, 0);
    keyboard_map(KEY_RCONTROL, 0x1D, 1);
    keyboard_map(KEY_ALT, 0x38, 0);
    keyboard_map(KEY_ALTGR, 0x38, 1);
    keyboard_map(KEY_LWIN, 0x5B, 1);
    keyboard_map(KEY_RWIN, 0x5C, 1);
    keyboard_map(KEY_MENU, 0x5D, 1);
    keyboard_map(KEY_SCRLOCK, 0x46, 0);
    keyboard_map(KEY_NUMLOCK, 0x45, 0);
    keyboard_map(KEY_CAPSLOCK, 0x3A, 0);
}

/* ------------------------------------------------------------------------
 * Delivery */

int keyboard_push_scancode(BYTE scancode)
{
    uint32_t tail = keyboard_ring_tail.load(std::memory_order_relaxed);
    uint32_t head = keyboard_ring_head.load(std::memory_order_acquire);
    if (tail - head >= KEYBOARD_RING_SIZE)
        return -1;
    keyboard_ring[tail & (KEYBOARD_RING_SIZE - 1)] = scancode;
    keyboard_ring_tail.store(tail + 1, std::memory_order_release);
    return 0;
}

void keyboard_push_host_key(int host_key, int pressed)
{
    static int table_built = 0;
    if (!table_built) {
        keyboard_build_host_table();
        table_built = 1;
    }
    if (host_key == KEY_PAUSE) {
        /* Pause sends its whole make-and-break sequence on the press and
           nothing on the release. */
        static const BYTE pause[6] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
        if (pressed)
            for (BYTE b : pause)
                keyboard_push_scancode(b);
        return;
    }
    if (host_key <= 0 || host_key >= KEY_MAX)
        return;
    keyboard_pc_key_t key = keyboard_host_table[host_key];
    if (key.code == 0)
        return;
    if (key.extended)
        keyboard_push_scancode(0xE0);
    keyboard_push_scancode((BYTE)(pressed ? key.code : key.code | 0x80));
}

void keyboard_drain(void)
{
    if (keyboard_draining)
        return;
    keyboard_draining = 1;
    for (;;) {
        uint32_t head = keyboard_ring_head.load(std::memory_order_relaxed);
        uint32_t tail = keyboard_ring_tail.load(std::memory_order_acquire);
        if (head == tail)
            break;
        BYTE b = keyboard_ring[head & (KEYBOARD_RING_SIZE - 1)];
        keyboard_ring_head.store(head + 1, std::memory_order_release);
        /* Read the vector per byte: a handler may install another one. */
        keyboard_vector(b);
    }
    keyboard_draining = 0;
}

void keyboard_inject(const BYTE *bytes, int count)
{
    for (int i = 0; i < count; i++)
        keyboard_push_scancode(bytes[i]);
    keyboard_drain();
}

void keyboard_inject_key(BYTE make_code, int extended, int pressed)
{
    if (extended)
        keyboard_push_scancode(0xE0);
    keyboard_push_scancode((BYTE)(pressed ? make_code & 0x7F : make_code | 0x80));
    keyboard_drain();
}

/* ------------------------------------------------------------------------
 * Interrupt 9 */

keyboard_int9_func_t keyboard_get_vector(void)
{
    return keyboard_vector;
}

int keyboard_set_vector(keyboard_int9_func_t handler)
{
    if (handler == nullptr)
        return -1;
    keyboard_vector = handler;
    return 0;
}

/* ------------------------------------------------------------------------
 * BIOS handler */

#define BIOS_RSHIFT 0x01
#define BIOS_LSHIFT 0x02
#define BIOS_CTRL 0x04
#define BIOS_ALT 0x08
#define BIOS_SCROLL 0x10
#define BIOS_NUM 0x20
#define BIOS_CAPS 0x40
#define BIOS_INSERT 0x80

/* Characters of the make codes 0x00-0x39, unshifted and shifted (0: the
   key has no character and reads as 0x100 plus its scancode). */
static const char bios_plain[0x3A] = {
    0,   27,  '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 8,   9,
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']', 13,  0,   'a', 's',
    'd', 'f', 'g', 'h', 'j', 'k', 'l', ';', '\'', '`', 0,  '\\', 'z', 'x', 'c', 'v',
    'b', 'n', 'm', ',', '.', '/', 0,   '*', 0,   ' '};
static const char bios_shifted[0x3A] = {
    0,   27,  '!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '_', '+', 8,   0,
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 13,  0,   'A', 'S',
    'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"', '~', 0,   '|', 'Z', 'X', 'C', 'V',
    'B', 'N', 'M', '<', '>', '?', 0,   '*', 0,   ' '};
/* Keypad 0x47-0x53 with Num Lock: digits and the decimal point. */
static const char bios_keypad[0x0D] = {'7', '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.'};

static void bios_buffer_put(int key)
{
    if (bios_count >= KEYBOARD_BIOS_BUFFER)
        return; /* the BIOS beeps and drops the key */
    bios_buffer[(bios_head + bios_count) % KEYBOARD_BIOS_BUFFER] = key;
    bios_count++;
}

/* The BIOS read code of a make code with the current flags. */
static int bios_key_code(BYTE code, int extended)
{
    if (extended || (bios_flags & BIOS_ALT))
        return 0x100 + code;
    int shift = (bios_flags & (BIOS_LSHIFT | BIOS_RSHIFT)) != 0;
    if (code >= 0x47 && code <= 0x53) {
        if (code == 0x4A || code == 0x4E || ((bios_flags & BIOS_NUM) != 0) != shift)
            return bios_keypad[code - 0x47];
        return 0x100 + code;
    }
    if (code >= 0x3A)
        return 0x100 + code;
    int c = shift ? bios_shifted[code] : bios_plain[code];
    if (c >= 'a' && c <= 'z' && (bios_flags & BIOS_CAPS))
        c = shift ? bios_plain[code] : bios_shifted[code];
    else if (c >= 'A' && c <= 'Z' && (bios_flags & BIOS_CAPS))
        c = bios_plain[code];
    if (bios_flags & BIOS_CTRL) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return c & 0x1F;
        if (c == 13)
            return 10;
        return 0x100 + code;
    }
    return c != 0 ? c : 0x100 + code;
}

void keyboard_bios_handler(BYTE scancode)
{
    if (bios_skip > 0) {
        bios_skip--;
        return;
    }
    if (scancode == 0xE0) {
        bios_prefix = 1;
        return;
    }
    if (scancode == 0xE1) {
        bios_skip = 5; /* Pause: the BIOS holds still; nothing is buffered */
        bios_prefix = 0;
        return;
    }
    int extended = bios_prefix;
    bios_prefix = 0;
    BYTE code = scancode & 0x7F;
    int release = (scancode & 0x80) != 0;

    /* The extended shift codes the keyboard wraps around some keys. */
    if (extended && (code == 0x2A || code == 0x36))
        return;

    BYTE bit = 0;
    switch (code) {
    case 0x2A: bit = BIOS_LSHIFT; break;
    case 0x36: bit = BIOS_RSHIFT; break;
    case 0x1D: bit = BIOS_CTRL; break;
    case 0x38: bit = BIOS_ALT; break;
    default: break;
    }
    if (bit) {
        if (release)
            bios_flags &= (BYTE)~bit;
        else
            bios_flags |= bit;
        return;
    }
    if (release) {
        bios_held[code] = 0;
        return;
    }
    int repeat = bios_held[code];
    bios_held[code] = 1;
    switch (extended ? 0 : code) {
    case 0x46:
        if (!repeat)
            bios_flags ^= BIOS_SCROLL;
        return;
    case 0x45:
        if (!repeat)
            bios_flags ^= BIOS_NUM;
        return;
    case 0x3A:
        if (!repeat)
            bios_flags ^= BIOS_CAPS;
        return;
    default: break;
    }
    if (code == 0x52 && !repeat && (extended || !(bios_flags & BIOS_NUM)))
        bios_flags ^= BIOS_INSERT;
    bios_buffer_put(bios_key_code(code, extended));
}

/* ------------------------------------------------------------------------
 * BIOS keyboard services */

int keyboard_bios_key_ready(void)
{
    keyboard_drain();
    return bios_count > 0;
}

int keyboard_bios_poll_key(void)
{
    keyboard_drain();
    if (bios_count == 0)
        return -1;
    int key = bios_buffer[bios_head];
    bios_head = (bios_head + 1) % KEYBOARD_BIOS_BUFFER;
    bios_count--;
    return key;
}

int keyboard_bios_peek_key(void)
{
    keyboard_drain();
    return bios_count > 0 ? bios_buffer[bios_head] : -1;
}

void keyboard_wait_round(void)
{
    platform_poll();
    if (keyboard_wait_hook != nullptr) {
        keyboard_wait_hook();
    } else {
        struct timespec ts = {0, 5 * 1000 * 1000}; /* 5 ms */
        nanosleep(&ts, nullptr);
    }
}

int keyboard_input_possible(void)
{
    return !platform_is_headless() || keyboard_wait_hook != nullptr;
}

int keyboard_bios_read_key(void)
{
    for (;;) {
        int key = keyboard_bios_poll_key();
        if (key >= 0)
            return key;
        /* Without a display nobody can press a key: answer Esc rather than
           wait for ever. */
        if (!keyboard_input_possible())
            return 27;
        keyboard_wait_round();
    }
}

void keyboard_bios_flush(void)
{
    keyboard_drain();
    bios_head = bios_count = 0;
}

BYTE keyboard_bios_flags(void)
{
    return bios_flags;
}

void keyboard_set_wait_hook(void (*hook)(void))
{
    keyboard_wait_hook = hook;
}

/* ------------------------------------------------------------------------
 * Keyboard controller */

void keyboard_controller_write(BYTE value)
{
    if (kbc_expect_led) {
        kbc_expect_led = 0;
        kbc_leds = value & 0x07;
        kbc_led_writes++;
        return;
    }
    if (value == 0xED)
        kbc_expect_led = 1;
}

BYTE keyboard_leds(void)
{
    return kbc_leds;
}

unsigned int keyboard_led_writes(void)
{
    return kbc_led_writes;
}

/* ------------------------------------------------------------------------
 * Reset */

void keyboard_reset(void)
{
    keyboard_ring_head.store(keyboard_ring_tail.load(std::memory_order_acquire), std::memory_order_release);
    keyboard_vector = keyboard_bios_handler;
    bios_flags = 0;
    bios_prefix = bios_skip = 0;
    for (BYTE &h : bios_held)
        h = 0;
    bios_head = bios_count = 0;
    kbc_expect_led = 0;
    kbc_leds = 0;
    kbc_led_writes = 0;
}
