/* printer_fixture.h - what the printer tests share: a synthetic MPS-803
 * character set whose glyphs make every dot's place visible, the test's
 * own rendering of text lines from those glyphs (written apart from the
 * driver), a reader of the one-bit page pictures, files in a folder on
 * the system-file path, and the printer module's start-up and end. */
#ifndef ZEMU_TESTS_PRINTER_FIXTURE_H
#define ZEMU_TESTS_PRINTER_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/machinebus.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "framework/types.h"
#include "peripherals/printer.h"
#include "peripherals/printerserial.h"
#include "peripherals/printeruserport.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "video/gfxoutput.h"
#include "video/palette.h"

namespace printer_fixture
{

const int COLUMNS = 480;   /* dots per line */
const int DOT_ROWS = 7;    /* rows of a printed line */
const int PAGE_ROWS = 594; /* rows of a page */

/* Dot row r of character c of set s: bits 7 to 2 are dot columns 0 to 5.
   A scrambled pattern of one to five dots per row, different from row to
   row and from character to character (and between the sets), so a dot
   in the wrong place, a wrong row, set or character shows. */
inline BYTE glyph(int set, int c, int r)
{
    uint32_t h = (uint32_t)(set * 256 + c) * 7u + (uint32_t)r;
    h ^= h >> 16; /* a 32-bit mixer: neighbouring rows share nothing */
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return (BYTE)((h % 62 + 1) << 2);
}

/* The 3,584 bytes of the system file "mps803". */
inline std::string charset(void)
{
    std::string s;
    for (int set = 0; set < 2; set++)
        for (int c = 0; c < 256; c++)
            for (int r = 0; r < DOT_ROWS; r++)
                s.push_back((char)glyph(set, c, r));
    return s;
}

/* One printed line as the test expects it: 7 rows of 480 dots. */
struct Line {
    std::vector<std::string> rows = std::vector<std::string>(DOT_ROWS, std::string(COLUMNS, ' '));

    void dot(int col, int row, bool on)
    {
        if (col >= 0 && col < COLUMNS)
            rows[row][col] = on ? '*' : ' ';
    }
    /* Character c of set s at dot column col; width 6 or 12. */
    Line &put(int col, int c, int set = 0, bool reverse = false, bool twice = false)
    {
        for (int r = 0; r < DOT_ROWS; r++)
            for (int j = 0; j < 6; j++) {
                bool on = ((glyph(set, c, r) >> (7 - j)) & 1) != reverse;
                if (twice) {
                    dot(col + 2 * j, r, on);
                    dot(col + 2 * j + 1, r, on);
                } else {
                    dot(col + j, r, on);
                }
            }
        return *this;
    }
    Line &text(int col, const std::string &s)
    {
        for (size_t i = 0; i < s.size(); i++)
            put(col + 6 * (int)i, (BYTE)s[i]);
        return *this;
    }
    /* A bit-image column: bit 6 the top dot. */
    Line &column(int col, BYTE b)
    {
        for (int r = 0; r < DOT_ROWS; r++)
            dot(col, r, (b >> (6 - r)) & 1);
        return *this;
    }
    /* The printer's output: the rows, each ended by a line feed, and three
       empty rows after a text line. */
    std::string out(bool text_line = true) const
    {
        std::string s;
        for (const std::string &row : rows)
            s += row + "\n";
        if (text_line)
            s += "\n\n\n";
        return s;
    }
};

/* A one-bit BMP page as written by the printers: size and dots. */
struct Page {
    std::string file;
    unsigned int width = 0, height = 0, bpp = 0, data = 0;

    static unsigned int le(const std::string &s, size_t off, int n)
    {
        unsigned int v = 0;
        for (int i = n - 1; i >= 0; i--)
            v = v << 8 | (BYTE)s[off + (size_t)i];
        return v;
    }
    explicit Page(const std::string &bytes) : file(bytes)
    {
        if (file.size() < 62 || file.compare(0, 2, "BM") != 0)
            return;
        width = le(file, 18, 4);
        height = le(file, 22, 4);
        bpp = le(file, 28, 2);
        data = le(file, 10, 4);
    }
    bool valid() const { return width > 0 && bpp == 1; }
    unsigned int row_size() const { return ((width + 7) / 8 + 3) & ~3u; }
    /* true for a dot (palette entry 0) at x, y (y 0 the top row). */
    bool dot(unsigned int x, unsigned int y) const
    {
        size_t at = data + (size_t)(height - 1 - y) * row_size() + x / 8;
        return at < file.size() && ((BYTE)file[at] & (0x80 >> (x % 8))) == 0;
    }
    /* Row y as '*' and ' '. */
    std::string row(unsigned int y) const
    {
        std::string s;
        for (unsigned int x = 0; x < width; x++)
            s.push_back(dot(x, y) ? '*' : ' ');
        return s;
    }
};

/* A folder on the system-file path with the synthetic character set and
   the project's printer palette. */
struct SystemFiles {
    TestTempDir dir;
    explicit SystemFiles(bool with_charset = true, bool with_palette = true)
    {
        if (with_charset)
            dir.write("mps803", charset());
        if (with_palette)
            dir.write("mps803.zpl", TestTempDir::read(std::string(ZEMU_SOURCE_DIR)
                                                      + "/data/PRINTER/mps803.zpl"));
    }
    const std::string &path() const { return dir.path(); }
};

/* The printer module started as the machine starts it: the settings with
   their factory values, the system-file path on `directory`, text device 1
   writing `text_file`, the picture drivers, the bus's late attach (the bus
   comes first, as serial_init attaches the printers), printer_init and the
   user port's BUSY callback; the log so far is taken. Call it under
   ASSERT_NO_FATAL_FAILURE. */
inline void start_printers(const std::string &directory, const std::string &text_file,
                           void (*busy)(int))
{
    log_init_with_file(test_log());
    sysfile_init("C64");
    ASSERT_EQ(resources_init("C64"), 0);
    ASSERT_EQ(sysfile_resources_init(), 0);
    ASSERT_EQ(printer_resources_init(), 0);
    ASSERT_EQ(resources_set_defaults(), 0);
    ASSERT_EQ(resources_set_value("Directory", directory.c_str()), 0);
    ASSERT_EQ(resources_set_value("PrinterTextDevice1", text_file.c_str()), 0);
    palette_init();
    gfxoutput_init();
    ASSERT_EQ(printer_serial_late_init(), 0);
    printer_init();
    printer_userport_init(busy);
    take_log();
}

/* OPEN with `secondary`, the bytes and CLOSE through the channel
   operations of printer 4's bus unit, each expected to succeed. */
inline void print_on_unit4(const std::vector<BYTE> &bytes, unsigned int secondary)
{
    serial_device_t *d = serial_device_get(4);
    EXPECT_EQ(d->open_channel(nullptr, nullptr, 0, secondary), 0);
    for (BYTE b : bytes)
        EXPECT_EQ(d->write_byte(nullptr, b, secondary), 0);
    EXPECT_EQ(d->close_channel(nullptr, secondary), 0);
}

/* The program's end for the printer module and the settings. */
inline void stop_printers()
{
    printer_shutdown();
    printer_resources_shutdown();
    gfxoutput_shutdown();
    resources_shutdown();
}

} // namespace printer_fixture

#endif
