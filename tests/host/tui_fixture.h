/* tui_fixture.h - a rig for the tests of the menus, dialogs, file selector
 * and text viewer: the platform keyboard at its start state (the BIOS
 * reads the keys, as inside every dialog), no wait hook, an 80 x 25 text
 * screen cleared to the menus' background. Keys come from a KeyScript. */
#ifndef ZEMU_TESTS_TUI_FIXTURE_H
#define ZEMU_TESTS_TUI_FIXTURE_H

#include <gtest/gtest.h>

#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "host/tui.h"
#include "support/keyscript.h"

#include <string>
#include <vector>

namespace tui_test {

class TuiScreenTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        keyboard_reset();
        keyboard_set_wait_hook(nullptr);
        tui_init_screen();
        tui_clear_screen();
    }

    void TearDown() override
    {
        keyboard_set_wait_hook(nullptr);
        keyboard_reset();
    }

    /* Every cell of the screen now: character and attribute pairs. */
    static std::vector<BYTE> cells()
    {
        const BYTE *mem = textscreen_memory();
        return std::vector<BYTE>(mem, mem + textscreen_cols() * textscreen_rows() * 2);
    }

    static std::string row_text(int x, int y, int count)
    {
        char buffer[256];
        return textscreen_read_row(x, y, count, buffer);
    }
};

} // namespace tui_test

#endif
