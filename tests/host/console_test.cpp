/* console_test.cpp - the text console in console mode: lines read in
 * pieces of at most 1,023 characters without their CR and LF, the prompt
 * written unchanged, the end of the input, and reading again after the
 * console is opened anew; and the teletype writer of the text screen. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/main.h"
#include "framework/lib.h"
#include "host/console.h"
#include "host/platform/textscreen.h"

namespace {

// Runs the console on two temporary files in place of the terminal. A test keeps its open console
// in the console field, which TearDown closes.
class ConsoleMode : public ::testing::Test {
  protected:
    FILE *in = nullptr, *out = nullptr;
    host_console_t *console = nullptr;

    void SetUp() override
    {
        console_mode = 1;
        in = tmpfile();
        out = tmpfile();
        host_console_set_streams(in, out);
    }
    void TearDown() override
    {
        // The console goes first, then the streams are unhooked, so that neither refers to a file
        // already closed.
        if (console != nullptr)
            host_console_close(console);
        host_console_set_streams(nullptr, nullptr);
        fclose(in);
        fclose(out);
    }
    void feed(const std::string &text)
    {
        // Appends at the end and returns to the old read position, so unread text still comes
        // first. The seeks also clear the end-of-file state and allow the switch between reading
        // and writing.
        long pos = ftell(in);
        fseek(in, 0, SEEK_END);
        fputs(text.c_str(), in);
        fseek(in, pos, SEEK_SET);
    }
    std::string read(const char *prompt)
    {
        char *line = host_console_in(console, prompt);
        if (line == nullptr)
            return "<end>";
        std::string s = line;
        lib_free(line);
        return s;
    }
    std::string written()
    {
        // Collects the output from its very start, prompts of earlier reads included.
        fflush(out);
        rewind(out);
        std::string s;
        int c;
        while ((c = fgetc(out)) != EOF)
            s.push_back((char)c);
        return s;
    }
};

TEST_F(ConsoleMode, LongLinesComeInPiecesWithoutTheirLineEnd)
{
    console = host_console_open();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->columns, 80);
    EXPECT_EQ(console->rows, 25);
    EXPECT_EQ(console->can_stay_open, 0);
    // The 1,100 characters split into 1,023 and 77. The prompt with %s%n would show if prompts
    // were taken as formats.
    feed(std::string(1100, 'a') + "\nr\r\n");
    EXPECT_EQ(read("> "), std::string(1023, 'a'));
    EXPECT_EQ(read("> "), std::string(77, 'a'));
    EXPECT_EQ(read("%s%n "), "r");
    EXPECT_EQ(read("> "), "<end>");
    EXPECT_EQ(written(), "> > %s%n > ");
}

TEST_F(ConsoleMode, AReopenedConsoleReadsWhatCameAfterTheEnd)
{
    console = host_console_open();
    EXPECT_EQ(read(""), "<end>");
    host_console_close(console);
    // Fed after an end was already reported, so the reopened console has to read past it.
    feed("x\n");
    console = host_console_open();
    EXPECT_EQ(read(""), "x");
}

TEST_F(ConsoleMode, OutputIsWrittenUnchanged)
{
    console = host_console_open();
    EXPECT_EQ(host_console_out(console, "%s", "100% \t"), 0);
    EXPECT_EQ(written(), "100% \t");
}

TEST(ConsoleScreen, TeletypeWrapsScrollsAndMovesBack)
{
    console_mode = 0;
    host_console_t *console = host_console_open();
    EXPECT_EQ(textscreen_rows(), 43);
    EXPECT_EQ(textscreen_cursor_shape(), TEXTSCREEN_CURSOR_SOLID);
    char buf[TEXTSCREEN_COLS + 1];
    // The backspace lets c overwrite b, the tab moves from column 2 to 8, and after the return Y
    // overwrites a. The 85 w then fill row 1 and put five in row 2.
    host_console_out(console, "ab\bc\tx\rY\n%s", std::string(85, 'w').c_str());
    EXPECT_STREQ(textscreen_read_row(0, 0, 10, buf), "Yc      x ");
    EXPECT_STREQ(textscreen_read_row(0, 2, 6, buf), "wwwww ");
    // From row 2, 41 line ends lead to row 43, one past the last row 42, so the text scrolls once.
    for (int i = 0; i < 41; i++)
        host_console_out(console, "\n");
    host_console_out(console, "last");
    /* One line scrolled off the top. */
    EXPECT_STREQ(textscreen_read_row(0, 0, 6, buf), "wwwwww");
    EXPECT_STREQ(textscreen_read_row(0, 1, 6, buf), "wwwww ");
    EXPECT_STREQ(textscreen_read_row(0, 42, 5, buf), "last ");
    host_console_close(console);
    // Back to the mode the other tests use.
    console_mode = 1;
}

} // namespace
