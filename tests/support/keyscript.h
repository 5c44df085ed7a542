/* keyscript.h - scripted keys for the tests of the menus and dialogs.
 *
 * A KeyScript hangs on the platform keyboard's wait hook and hands out one
 * key per BIOS read, and only while a read waits for one: it is pressed
 * and released as the display library's host keys, so it travels the whole
 * way from scancode bytes through whatever handler is installed. Keys are
 * never queued ahead, so the discard of pending keys at the start of a menu
 * or dialog cannot swallow them. At every read the text screen is copied,
 * so a test can assert the cells as they stood when each key was read.
 *
 * A read with the script used up fails the test and answers Esc; the hook
 * is then removed, so any further read answers Esc at once (headless)
 * instead of hanging. A new script takes the hook over from an earlier
 * one, which keeps what it recorded; the destructor of the script that
 * holds the hook removes it. */
#ifndef ZEMU_TESTS_KEYSCRIPT_H
#define ZEMU_TESTS_KEYSCRIPT_H

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/types.h"
#include "host/platform/keyboard.h"

/* One key: a host key, pressed inside an optional modifier. A step made
   by keys::act runs its action instead, at the read that hands out the
   next key, before the screen is copied. */
struct ScriptKey {
    int host_key;                 /* the display library's key number */
    int modifier;                 /* its key number of Shift or Alt held around it, or 0 */
    std::string name;             /* for messages */
    std::function<void()> action; /* keys::act: run while the read waits */
};

namespace keys {
/* A character of the US layout: letters, digits, punctuation (shifted
   when they need it), ' ', '\r' Enter, '\t' Tab, '\b' Backspace, 27 Esc. */
ScriptKey ch(char c);
/* Alt with a letter or digit. */
ScriptKey alt(char c);
/* The characters of text, one key each. */
std::vector<ScriptKey> typed(const char *text);
/* n times the same key. */
std::vector<ScriptKey> repeat(const ScriptKey &key, int n);
/* A step that changes the world while the program waits for a key. */
ScriptKey act(std::function<void()> action);

extern const ScriptKey up, down, left, right, home, end, pgup, pgdn, del;
extern const ScriptKey enter, esc, tab, backspace, space;
} // namespace keys

/* Joins key lists: keys::typed("dis") + keys::enter. */
std::vector<ScriptKey> operator+(std::vector<ScriptKey> a, const std::vector<ScriptKey> &b);
std::vector<ScriptKey> operator+(std::vector<ScriptKey> a, const ScriptKey &b);
std::vector<ScriptKey> operator+(const ScriptKey &a, const std::vector<ScriptKey> &b);

/* The text screen as it stood when a read waited. */
struct ScreenShot {
    int cols = 0, rows = 0;
    std::vector<BYTE> cells;                /* character and attribute pairs, row by row */
    keyboard_int9_func_t vector = nullptr;  /* the keyboard handler installed then */
    int cursor_x = 0, cursor_y = 0;         /* the hardware cursor */
    int cursor_shape = 0;                   /* TEXTSCREEN_CURSOR_* */
    unsigned int beeps = 0;                 /* tui_beep calls so far */

    BYTE ch(int x, int y) const;
    BYTE attr(int x, int y) const;
    /* count characters of row y from column x. */
    std::string row(int x, int y, int count) const;
};

class KeyScript {
  public:
    struct State;
    KeyScript(std::initializer_list<ScriptKey> keys);
    explicit KeyScript(std::vector<ScriptKey> keys);
    ~KeyScript();
    KeyScript(const KeyScript &) = delete;
    KeyScript &operator=(const KeyScript &) = delete;

    /* Reads that waited for a key, those past the script's end included. */
    int reads() const;
    /* Keys not handed out yet. */
    int left() const;
    /* The screen at read n (from 0); an empty shot for a read not made. */
    const ScreenShot &screen(int n) const;
    /* The screen at the last read. */
    const ScreenShot &last_screen() const;

  private:
    State *state_;
};

#endif
