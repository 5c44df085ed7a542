/* keyscript.cpp - scripted keys on the platform keyboard's wait hook; see
 * keyscript.h. */
#include "support/keyscript.h"

#include <gtest/gtest.h>

#include "host/platform/textscreen.h"
#include "host/tui.h"

#include <allegro.h>

#include <cstring>

/* ------------------------------------------------------------------------
 * Keys */

namespace {

// Turns characters into host key presses and feeds them to code that waits on the keyboard, one
// key per wait. Making a script stores its steps and installs a hook; each call of the hook runs
// the actions that are due, copies the text screen, then pushes the next key. A file-level pointer
// tells the hook which script is active, so the newest one takes over, and a destructor lets go of
// the hook only while that pointer still names its own state.
ScriptKey plain(int host_key, const char *name)
{
    return ScriptKey{host_key, 0, name, nullptr};
}

/* The US layout's punctuation: unshifted and shifted, on the same keys. */
const char punct_plain[] = "`1234567890-=[]\\;',./";
const char punct_shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
const int punct_keys[] = {KEY_TILDE, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7,
                          KEY_8, KEY_9, KEY_0, KEY_MINUS, KEY_EQUALS, KEY_OPENBRACE,
                          KEY_CLOSEBRACE, KEY_BACKSLASH, KEY_COLON, KEY_QUOTE, KEY_COMMA,
                          KEY_STOP, KEY_SLASH};
// The two strings and the key table are read with one index, so their lengths must agree; the - 1
// drops the terminating zero. An entry added to just one of them stops the build instead of
// pairing characters with the wrong keys.
static_assert(sizeof punct_plain - 1 == sizeof punct_keys / sizeof punct_keys[0]);
static_assert(sizeof punct_shifted - 1 == sizeof punct_keys / sizeof punct_keys[0]);

} // namespace

namespace keys {

const ScriptKey up = plain(KEY_UP, "Up");
const ScriptKey down = plain(KEY_DOWN, "Down");
const ScriptKey left = plain(KEY_LEFT, "Left");
const ScriptKey right = plain(KEY_RIGHT, "Right");
const ScriptKey home = plain(KEY_HOME, "Home");
const ScriptKey end = plain(KEY_END, "End");
const ScriptKey pgup = plain(KEY_PGUP, "PgUp");
const ScriptKey pgdn = plain(KEY_PGDN, "PgDn");
const ScriptKey del = plain(KEY_DEL, "Del");
const ScriptKey enter = plain(KEY_ENTER, "Enter");
const ScriptKey esc = plain(KEY_ESC, "Esc");
const ScriptKey tab = plain(KEY_TAB, "Tab");
const ScriptKey backspace = plain(KEY_BACKSPACE, "Backspace");
const ScriptKey space = plain(KEY_SPACE, "Space");

ScriptKey ch(char c)
{
    std::string name(1, c);
    if (c >= 'a' && c <= 'z')
        return ScriptKey{KEY_A + (c - 'a'), 0, name, nullptr};
    if (c >= 'A' && c <= 'Z')
        return ScriptKey{KEY_A + (c - 'A'), KEY_LSHIFT, name, nullptr};
    switch (c) {
    case ' ': return space;
    case '\r': return enter;
    case '\t': return tab;
    case '\b': return backspace;
    case 27: return esc;
    default: break;
    }
    // The index found in either string picks the key: '1' is entry 1 of the plain string and '!'
    // entry 1 of the shifted one, so both give KEY_1, the second with Shift.
    for (size_t i = 0; i < sizeof punct_keys / sizeof punct_keys[0]; i++) {
        if (c == punct_plain[i])
            return ScriptKey{punct_keys[i], 0, name, nullptr};
        if (c == punct_shifted[i])
            return ScriptKey{punct_keys[i], KEY_LSHIFT, name, nullptr};
    }
    ADD_FAILURE() << "no key types the character " << (int)(unsigned char)c;
    return esc;
}

ScriptKey alt(char c)
{
    ScriptKey k = ch(c);
    // A ScriptKey holds one modifier, so a character that needs Shift cannot take Alt as well. The
    // Esc test also catches characters that ch() could not map, because it answers those with Esc.
    if (k.modifier != 0 || k.host_key == KEY_ESC)
        ADD_FAILURE() << "Alt takes a plain letter or digit, not " << (int)(unsigned char)c;
    return ScriptKey{k.host_key, KEY_ALT, "Alt+" + k.name, nullptr};
}

std::vector<ScriptKey> typed(const char *text)
{
    std::vector<ScriptKey> out;
    for (const char *p = text; *p != '\0'; p++)
        out.push_back(ch(*p));
    return out;
}

std::vector<ScriptKey> repeat(const ScriptKey &key, int n)
{
    // A negative n gives an empty list; cast straight to size_t it would ask for a huge one.
    return std::vector<ScriptKey>((size_t)(n > 0 ? n : 0), key);
}

ScriptKey act(std::function<void()> action)
{
    // The key number 0 is never pushed: the hook tells steps apart by whether action is set.
    return ScriptKey{0, 0, "action", std::move(action)};
}

} // namespace keys

std::vector<ScriptKey> operator+(std::vector<ScriptKey> a, const std::vector<ScriptKey> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<ScriptKey> operator+(std::vector<ScriptKey> a, const ScriptKey &b)
{
    a.push_back(b);
    return a;
}

std::vector<ScriptKey> operator+(const ScriptKey &a, const std::vector<ScriptKey> &b)
{
    return std::vector<ScriptKey>{a} + b;
}

/* ------------------------------------------------------------------------
 * Screen shots */

BYTE ScreenShot::ch(int x, int y) const
{
    if (x < 0 || x >= cols || y < 0 || y >= rows)
        return 0;
    // Each cell takes two bytes, the character first. In 80 columns, x = 3, y = 1 is cell 83, so
    // its character is at 166 and its attribute at 167.
    return cells[(size_t)(y * cols + x) * 2];
}

BYTE ScreenShot::attr(int x, int y) const
{
    if (x < 0 || x >= cols || y < 0 || y >= rows)
        return 0;
    return cells[(size_t)(y * cols + x) * 2 + 1];
}

std::string ScreenShot::row(int x, int y, int count) const
{
    std::string s;
    // Columns outside the screen add zero characters, so the string keeps its length of count even
    // when it runs over the edge.
    for (int i = 0; i < count; i++)
        s.push_back((char)ch(x + i, y));
    return s;
}

/* ------------------------------------------------------------------------
 * The script */

struct KeyScript::State {
    std::vector<ScriptKey> keys;
    size_t next = 0;
    std::vector<ScreenShot> shots;
};

namespace {

KeyScript::State *current = nullptr; /* the script holding the hook */
const ScreenShot empty_shot;

void push_key(const ScriptKey &k)
{
    // The modifier goes down first and comes up last, so the handler sees the key while Shift or
    // Alt is held.
    if (k.modifier != 0)
        keyboard_push_host_key(k.modifier, 1);
    keyboard_push_host_key(k.host_key, 1);
    keyboard_push_host_key(k.host_key, 0);
    if (k.modifier != 0)
        keyboard_push_host_key(k.modifier, 0);
}

/* Called by a key wait that found the BIOS buffer empty. */
void keyscript_hook(void)
{
    KeyScript::State *state = current;
    if (state == nullptr) {
        keyboard_set_wait_hook(nullptr);
        return;
    }
    // Actions in a row all run in this one read, so the copy below shows their effect. The step is
    // copied out and next moved on before the call, so a key wait inside the action continues with
    // the following step instead of running this one again. Actions at the end of a script run
    // only if one more read comes, and that read then fails the test.
    while (state->next < state->keys.size() && state->keys[state->next].action) {
        std::function<void()> action = state->keys[state->next++].action;
        action();
    }
    ScreenShot shot;
    shot.cols = textscreen_cols();
    shot.rows = textscreen_rows();
    const BYTE *mem = textscreen_memory();
    shot.cells.assign(mem, mem + (size_t)(shot.cols * shot.rows * 2));
    shot.vector = keyboard_get_vector();
    textscreen_get_cursor(&shot.cursor_x, &shot.cursor_y);
    shot.cursor_shape = textscreen_cursor_shape();
    shot.beeps = tui_beep_count();
    // The shot is stored before the key is pushed, so screen(n) shows what stood there before key
    // n, counting from 0 without the actions, could change anything.
    state->shots.push_back(std::move(shot));

    if (state->next < state->keys.size()) {
        push_key(state->keys[state->next++]);
        return;
    }
    ADD_FAILURE() << "a key was read after all " << state->keys.size() << " keys of the script";
    keyboard_set_wait_hook(nullptr); /* later reads answer Esc at once */
    push_key(keys::esc);
}

} // namespace

KeyScript::KeyScript(std::initializer_list<ScriptKey> keys) : KeyScript(std::vector<ScriptKey>(keys)) {}

KeyScript::KeyScript(std::vector<ScriptKey> keys) : state_(new State)
{
    state_->keys = std::move(keys);
    // The pointer is set before the hook goes in, so the hook finds this script from its first
    // call on. An earlier script keeps its own state and can still be asked for its shots.
    current = state_;
    keyboard_set_wait_hook(keyscript_hook);
}

KeyScript::~KeyScript()
{
    if (current == state_) {
        keyboard_set_wait_hook(nullptr);
        current = nullptr;
    }
    delete state_;
}

int KeyScript::reads() const
{
    return (int)state_->shots.size();
}

int KeyScript::left() const
{
    int n = 0;
    // Actions are left out of the count because they hand out no key.
    for (size_t i = state_->next; i < state_->keys.size(); i++)
        n += state_->keys[i].action ? 0 : 1;
    return n;
}

const ScreenShot &KeyScript::screen(int n) const
{
    if (n < 0 || (size_t)n >= state_->shots.size())
        return empty_shot;
    // The reference points into the list of shots, which may move when the next read adds one;
    // copy the shot to keep it across further reads.
    return state_->shots[(size_t)n];
}

const ScreenShot &KeyScript::last_screen() const
{
    return state_->shots.empty() ? empty_shot : state_->shots.back();
}
