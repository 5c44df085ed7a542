/* nl10_test.cpp - the NL-10 printer driver through printer 4's channel
 * operations, with a synthetic ROM (nl10_fixture.h): the dots of every
 * renderer and bit-image mode compared row for row with what the test
 * draws itself from the dot formulas, advances measured on the printed
 * rows, character maps read back from the glyphs that printed, the
 * commands and their log texts, pages through the "text" and "graphics"
 * outputs, and the inputs that could run away (unreachable margins and
 * tab stops, self-replaying macros and quote sequences, dots outside the
 * band) each ending after a bounded amount of paper.
 *
 * The printer module is started as the machine starts it, with the
 * system-file path on a folder holding the ROM and the project's palette
 * file and text device 1 in a fresh folder. Each print switches the
 * NL-10 on afresh, sends its bytes between an OPEN and a CLOSE, switches
 * it off (which closes its output) and reads the output back. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/machinebus.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "nl10_fixture.h"
#include "peripherals/nl10.h"
#include "peripherals/printer.h"
#include "peripherals/printerserial.h"
#include "peripherals/printeruserport.h"
#include "printer_fixture.h"
#include "support/hosttools.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "video/gfxoutput.h"
#include "video/palette.h"

using namespace nl10_fixture;
using Bytes = std::vector<BYTE>;
using Rows = std::vector<std::string>;

namespace
{

const BYTE ESC = 27;
const BYTE CR = 13;
/* Standard mode: the ASCII character map. */
const Bytes STANDARD = {ESC, ']', 1};
/* One line feed of 145 rows from a fresh phase: the whole band. */
const Bytes FEED = {ESC, 'J', 109};
const std::string EMPTY_ROW;                       /* a page's top and bottom */
const std::string PAPER((size_t)COLUMNS, ' ');     /* a row without dots */

Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

Bytes repeat(BYTE b, size_t n)
{
    return Bytes(n, b);
}

/* Characters one after another in a style, as the printer counts them. */
enum Kind { DRAFT, NLQ, NLQ_ITALIC, REVERSE };

int draw(Band &band, const std::vector<int> &glyphs, Style st, Kind kind = DRAFT, int x = 16)
{
    for (int g : glyphs) {
        switch (kind) {
        case DRAFT:
            x = draft(band, draft_glyph(g), x, st);
            break;
        case NLQ:
        case NLQ_ITALIC:
            x = nlq(band, nlq_glyph(g, kind == NLQ_ITALIC), x, st);
            break;
        case REVERSE:
            x = reverse(band, draft_glyph(g), x, st.wide ? 2 * st.mag : st.mag);
            break;
        }
        st.count++;
    }
    return x;
}

Rows split_rows(const std::string &file)
{
    Rows rows;
    size_t at = 0;
    while (at < file.size()) {
        size_t end = file.find('\n', at);
        if (end == std::string::npos)
            end = file.size();
        rows.push_back(file.substr(at, end - at));
        at = end + 1;
    }
    return rows;
}

/* Where two row lists first differ, for the failure message. */
::testing::AssertionResult same_rows(const Rows &got, const Rows &want, size_t from = 0)
{
    if (got.size() < from + want.size())
        return ::testing::AssertionFailure()
               << "only " << got.size() << " rows, " << from + want.size() << " wanted";
    for (size_t r = 0; r < want.size(); r++) {
        const std::string &g = got[from + r];
        if (g != want[r]) {
            size_t c = 0;
            while (c < g.size() && c < want[r].size() && g[c] == want[r][c])
                c++;
            return ::testing::AssertionFailure()
                   << "row " << from + r << " differs at column " << c << " (got '"
                   << (c < g.size() ? g[c] : '$') << "')";
        }
    }
    return ::testing::AssertionSuccess();
}

/* The first columns of the dot clusters of a row (dots more than six
   columns apart start a new cluster). */
std::vector<int> clusters(const std::string &row)
{
    std::vector<int> starts;
    int last = -100;
    for (int c = 0; c < (int)row.size(); c++) {
        if (row[(size_t)c] != '*')
            continue;
        if (c - last > 6)
            starts.push_back(c);
        last = c;
    }
    return starts;
}

std::vector<int> differences(const std::vector<int> &v)
{
    std::vector<int> d;
    for (size_t i = 1; i < v.size(); i++)
        d.push_back(v[i] - v[i - 1]);
    return d;
}

/* An output that checks every row it is given and keeps count. */
struct Capture {
    long rows = 0;         /* rows so far */
    long row_bytes = 0;    /* characters of the row in progress */
    bool bad = false;      /* a row that is neither empty nor 2432 dots wide */
} capture;

int capture_open(unsigned int prnr, output_params_t *params)
{
    return 0;
}
void capture_close(unsigned int prnr) {}
int capture_putc(unsigned int prnr, BYTE b)
{
    if (b == '\n') {
        if (capture.row_bytes != 0 && capture.row_bytes != COLUMNS)
            capture.bad = true;
        capture.rows++;
        capture.row_bytes = 0;
    } else if ((b != '*' && b != ' ') || ++capture.row_bytes > COLUMNS) {
        capture.bad = true;
    }
    return 0;
}
int capture_getc(unsigned int prnr, BYTE *b)
{
    return -1;
}
int capture_flush(unsigned int prnr)
{
    return 0;
}
const output_device_t capture_output = {"capture",    capture_open,  capture_close,
                                        capture_putc, capture_getc, capture_flush};

class Nl10Test : public ::testing::Test
{
  protected:
    TestTempDir sys;
    TestTempDir out;
    std::string text_file; /* PrinterTextDevice1 */
    std::string log_text;  /* what the last print logged */

    void SetUp() override
    {
        ASSERT_TRUE(sys.ok() && out.ok());
        write_system_files(true, true);
        ASSERT_NO_FATAL_FAILURE(start());
    }

    void write_system_files(bool with_rom, bool valid_id)
    {
        if (with_rom)
            sys.write("nl10-cbm", rom(valid_id));
        else
            remove(sys.file("nl10-cbm").c_str());
        sys.write("mps803.zpl", TestTempDir::read(std::string(ZEMU_SOURCE_DIR)
                                                  + "/data/PRINTER/mps803.zpl"));
    }

    void start()
    {
        text_file = out.file("zemuprnt.out");
        ASSERT_NO_FATAL_FAILURE(printer_fixture::start_printers(sys.path(), text_file, nullptr));
        output_device_register(&capture_output);
        ASSERT_EQ(resources_set_value("Printer4", 1), 0);
        ASSERT_EQ(resources_set_value("Printer4Driver", "nl10"), 0);
        take_log();
    }

    void TearDown() override { printer_fixture::stop_printers(); }

    /* The NL-10 switched on: power-on state and no output open. */
    void power_on()
    {
        nl10_shutdown();
        nl10_init();
        take_log();
    }

    /* OPEN with `secondary`, the bytes, CLOSE, power off; the output's
       file and what the bytes logged. */
    std::string print_file(const Bytes &bytes, unsigned int secondary = 4)
    {
        power_on();
        remove(text_file.c_str());
        printer_fixture::print_on_unit4(bytes, secondary);
        log_text = take_log();
        nl10_shutdown();
        return TestTempDir::read(text_file);
    }

    Rows print(const Bytes &bytes, unsigned int secondary = 4)
    {
        return split_rows(print_file(bytes, secondary));
    }

    /* The band after the bytes, on the first line of a page: the two
       empty top rows and 145 rows of the line feed that follows. */
    Rows band_after(const Bytes &bytes, unsigned int secondary = 4)
    {
        Rows rows = print(bytes + FEED, secondary);
        EXPECT_EQ(rows.size(), 2u + BAND);
        if (rows.size() != 2u + BAND)
            return Rows(BAND, "<missing>");
        EXPECT_EQ(rows[0], EMPTY_ROW);
        EXPECT_EQ(rows[1], EMPTY_ROW);
        return Rows(rows.begin() + 2, rows.end());
    }

    /* Feeds the bytes one at a time to printer 4 on the checking output;
       the most rows one byte made. */
    long most_rows_per_byte(const Bytes &bytes)
    {
        EXPECT_EQ(resources_set_value("Printer4Output", "capture"), 0);
        power_on();
        capture = Capture();
        EXPECT_EQ(printer_driver_open(PRINTER_DEVICE_4, 4), 0);
        long most = 0;
        for (BYTE b : bytes) {
            long before = capture.rows;
            printer_driver_putc(PRINTER_DEVICE_4, 4, b);
            most = std::max(most, capture.rows - before);
        }
        nl10_shutdown();
        EXPECT_FALSE(capture.bad) << "a row of the wrong width or with other characters";
        EXPECT_EQ(resources_set_value("Printer4Output", "text"), 0);
        return most;
    }
};

/* Which glyph printed at x in pica: the one whose drawing matches the
   band there. -1 when none does. */
int glyph_at(const Rows &band, int x)
{
    for (int g = 0; g < GLYPHS; g++) {
        Band want;
        draft(want, draft_glyph(g), x, Style());
        bool same = true;
        for (int r = 0; r < BAND && same; r++)
            same = band[(size_t)r].compare((size_t)(x - 1), 30, want.rows[(size_t)r],
                                           (size_t)(x - 1), 30)
                   == 0;
        if (same)
            return g;
    }
    return -1;
}

/* The glyphs of the first n pica cells of the line, from column 16. */
std::vector<int> glyphs_at(const Rows &band, size_t n)
{
    std::vector<int> got;
    for (size_t i = 0; i < n; i++)
        got.push_back(glyph_at(band, 16 + 30 * (int)i));
    return got;
}

} // namespace

/* ------------------------------------------------------------------------
 * Dots */

TEST_F(Nl10Test, DotsOfEveryRendererAsTheFormulasPlaceThem)
{
    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<int> glyphs;
        Style style;
        Kind kind;
    };
    auto style = [](auto set) {
        Style s;
        set(s);
        return s;
    };
    const std::vector<int> AD = {0x41, 0x44}; /* 'D' is drawn a pin lower */
    const Case cases[] = {
        {"pica", text("AD"), AD, Style(), DRAFT},
        {"descender in standard mode", STANDARD + text("pq"), {HIGH, LOW}, Style(), DRAFT},
        {"underline", Bytes{ESC, '-', 1} + text("AD"), AD,
         style([](Style &s) { s.underline = true; }), DRAFT},
        {"magnification 2", Bytes{ESC, 'h', 1} + text("AD"), AD,
         style([](Style &s) { s.mag = 2; }), DRAFT},
        {"magnification 4", Bytes{ESC, 'h', 2} + text("D"), {0x44},
         style([](Style &s) { s.mag = 4; }), DRAFT},
        {"upper half at 2", Bytes{ESC, 'h', 3} + text("AD"), AD,
         style([](Style &s) { s.mag = 2, s.half = 1; }), DRAFT},
        {"upper half at 4", Bytes{ESC, 'h', 4} + text("D"), {0x44},
         style([](Style &s) { s.mag = 4, s.half = 1; }), DRAFT},
        {"lower half at 2", Bytes{ESC, 'h', 5} + text("AD"), AD,
         style([](Style &s) { s.mag = 2, s.half = 2; }), DRAFT},
        {"lower half at 4", Bytes{ESC, 'h', 6} + text("D"), {0x44},
         style([](Style &s) { s.mag = 4, s.half = 2; }), DRAFT},
        {"double width", Bytes{ESC, 'W', 1} + text("AD"), AD,
         style([](Style &s) { s.wide = true; }), DRAFT},
        {"Commodore code 14: double width", Bytes{14} + text("A"), {0x41},
         style([](Style &s) { s.wide = true; }), DRAFT},
        {"one-line double width", STANDARD + Bytes{14} + text("A"), {0x41},
         style([](Style &s) { s.wide = true; }), DRAFT},
        {"double width at magnification 2", Bytes{ESC, 'W', 1, ESC, 'h', 1} + text("D"), {0x44},
         style([](Style &s) { s.wide = true, s.mag = 2; }), DRAFT},
        {"elite", Bytes{ESC, 'M'} + text("AD"), AD, style([](Style &s) { s.elite = true; }), DRAFT},
        {"condensed", STANDARD + Bytes{15} + text("ABCDEF"), {0x41, 0x42, 0x43, 0x44, 0x45, 0x46},
         style([](Style &s) { s.condensed = true; }), DRAFT},
        {"condensed double width", STANDARD + Bytes{15, ESC, 'W', 1} + text("AD"), AD,
         style([](Style &s) { s.condensed = true, s.wide = true; }), DRAFT},
        {"condensed and emphasized draw at pica", STANDARD + Bytes{15, ESC, 'E'} + text("AD"), AD,
         style([](Style &s) { s.condensed = true, s.emphasized = true; }), DRAFT},
        {"emphasized", Bytes{ESC, 'E'} + text("AD"), AD,
         style([](Style &s) { s.emphasized = true; }), DRAFT},
        {"double strike", Bytes{ESC, 'G'} + text("AD"), AD,
         style([](Style &s) { s.strike = true; }), DRAFT},
        {"emphasized elite", Bytes{ESC, 'E', ESC, 'M'} + text("AD"), AD,
         style([](Style &s) { s.emphasized = true, s.elite = true; }), DRAFT},
        {"proportional", Bytes{ESC, 'p', 1} + text("ABCD"), {0x41, 0x42, 0x43, 0x44},
         style([](Style &s) { s.proportional = true; }), DRAFT},
        {"superscript", Bytes{ESC, 'S', 0} + text("AD"), AD,
         style([](Style &s) { s.superscript = true; }), DRAFT},
        {"subscript", Bytes{ESC, 'S', '1'} + text("AD"), AD,
         style([](Style &s) { s.subscript = true; }), DRAFT},
        {"subscript at magnification 4", Bytes{ESC, 'S', 1, ESC, 'h', 2} +
         text("D"), {0x44}, style([](Style &s) { s.subscript = true, s.mag = 4; }), DRAFT},
        {"underlined subscript", Bytes{ESC, 'S', 1, ESC, '-', '1'} + text("AD"), AD,
         style([](Style &s) { s.subscript = true, s.underline = true; }), DRAFT},
        {"reverse", Bytes{18} + text("AD"), AD, Style(), REVERSE},
        {"reverse double width", Bytes{18, 14} + text("A"), {0x41},
         style([](Style &s) { s.wide = true; }), REVERSE},
        {"ESC '!' print mode", Bytes{ESC, '!', 0xA1} + text("AD"), AD,
         style([](Style &s) { s.elite = true, s.wide = true, s.underline = true; }), DRAFT},
        {"ESC '!' 0 leaves emphasized, double strike and proportional",
         Bytes{ESC, 'E', ESC, 'G', ESC, 'p', 1, ESC, 'M', ESC, '!', 0} + text("AB"), {0x41, 0x42},
         style([](Style &s) { s.emphasized = true, s.strike = true, s.proportional = true; }),
         DRAFT},
        {"NLQ", Bytes{ESC, 'x', 1} + text("AD"), AD, Style(), NLQ},
        {"NLQ descender", STANDARD + Bytes{ESC, 'x', '1'} + text("pq"), {HIGH, LOW}, Style(), NLQ},
        {"NLQ italic", Bytes{ESC, 'x', 1, ESC, '4'} + text("AD"), AD, Style(), NLQ_ITALIC},
        {"NLQ glyph built from a draft glyph", Bytes{ESC, 'x', 1} + text("ab"), {0x87, 0x88},
         Style(), NLQ},
        {"NLQ underline", Bytes{ESC, 'x', 1, ESC, '-', 1} + text("AD"), AD,
         style([](Style &s) { s.underline = true; }), NLQ},
        {"NLQ double width", Bytes{ESC, 'x', 1, ESC, 'W', 1} + text("AD"), AD,
         style([](Style &s) { s.wide = true; }), NLQ},
        {"NLQ magnification 2", Bytes{ESC, 'x', 1, ESC, 'h', 1} + text("AD"), AD,
         style([](Style &s) { s.mag = 2; }), NLQ},
        {"NLQ upper half at 4", Bytes{ESC, 'x', 1, ESC, 'h', 4} + text("A"), {0x41},
         style([](Style &s) { s.mag = 4, s.half = 1; }), NLQ},
        {"NLQ lower half at 2", Bytes{ESC, 'x', 1, ESC, 'h', 5} + text("AD"), AD,
         style([](Style &s) { s.mag = 2, s.half = 2; }), NLQ},
        {"NLQ superscript: the draft glyph at half height",
         Bytes{ESC, 'x', 1, ESC, 'S', 0} + text("AD"), AD,
         style([](Style &s) { s.superscript = true; }), DRAFT},
        {"NLQ subscript keeps only widths and underline",
         Bytes{ESC, 'x', 1, ESC, 'E', ESC, 'M', ESC, '-', 1, ESC, 'W', 1, ESC, 'S', 1} +
             text("AD"),
         AD, style([](Style &s) { s.subscript = true, s.underline = true, s.wide = true; }),
         DRAFT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Band want;
        draw(want, c.glyphs, c.style, c.kind);
        EXPECT_TRUE(same_rows(band_after(c.bytes), want.rows));
    }
}

/* The descender bit drops a draft glyph one pin (4 rows) and an NLQ glyph
   one half row (2 rows); 'p' and 'q' have the same columns. */
TEST_F(Nl10Test, TheDescenderBitDropsTheGlyph)
{
    for (BYTE nlq_mode = 0; nlq_mode < 2; nlq_mode++) {
        SCOPED_TRACE(nlq_mode ? "NLQ" : "draft");
        size_t drop = nlq_mode ? 2 : 4;
        Rows p = band_after(STANDARD + Bytes{ESC, 'x', nlq_mode} + text("p"));
        Rows q = band_after(STANDARD + Bytes{ESC, 'x', nlq_mode} + text("q"));
        EXPECT_NE(p[0].find('*'), std::string::npos);
        EXPECT_TRUE(same_rows(q, Rows(drop, PAPER)));
        EXPECT_TRUE(same_rows(q, Rows(p.begin(), p.end() - (long)drop), drop));
    }
}

TEST_F(Nl10Test, UserDefinedCharactersWithTheirRepairs)
{
    /* Draft 'A': columns 1 and 2 share rows 1 and 8; 'B' has a proportional
       end of 3, 'C' a width of 2 columns (bit 7 clear). */
    Bytes a = {0x8B, 0x81, 0x83, 0x10, 0x00, 0x3C, 0x00, 0x42, 0x00, 0x81, 0x00, 0x7E};
    Bytes b = {0x83, 0xF0, 0x00, 0x0F, 0x00, 0xF0, 0x00, 0x0F, 0x00, 0xF0, 0x00, 0x0F};
    Bytes c = {0x57, 0x18, 0x00, 0x18, 0x00, 0x18, 0x00, 0x18, 0x00, 0x18, 0x00, 0x18};
    Rows band = band_after(Bytes{ESC, '&', 0, 'A', 'C'} + a + b + c + Bytes{ESC, '%', 1, 0} +
                           text("ABCD") + Bytes{ESC, '%', '0', 0} + text("A"));
    EXPECT_EQ(log_text, "NL10: Warning - Illegal dot col=2, row=1\n\n"
                        "NL10: Warning - Illegal dot col=2, row=8\n\n"
                        "NL10: Warning - Illegal prop-end value: 3\n\n"
                        "NL10: Warning - Illegal character width: (s=0, e=3)\n\n"
                        "NL10: Warning - Illegal character width: (s=5, e=7)\n\n");
    std::vector<BYTE> fixed_a(a.begin(), a.end()), fixed_b(b.begin(), b.end()),
        fixed_c(c.begin(), c.end());
    fixed_a[2] = 0x02;
    fixed_b[0] = 0x8A;
    fixed_c[0] = 0x0A;
    Band want;
    int x = draft(want, fixed_a, 16, Style());
    x = draft(want, fixed_b, x, Style());
    x = draft(want, fixed_c, x, Style());
    x = draft(want, std::vector<BYTE>(12, 0), x, Style()); /* 'D' was not defined */
    draft(want, draft_glyph(0x41), x, Style());
    EXPECT_TRUE(same_rows(band, want.rows));
}

TEST_F(Nl10Test, UserDefinedNlqCharacters)
{
    /* Bytes 24 and 25 (second-pass columns 0 and 1) share row 3; bytes 23
       and 24 end and start the passes and are not compared. */
    Bytes g(47, 0);
    g[0] = 0x80;
    g[1] = 0xF0;
    g[3] = 0x0F;
    g[23] = 0x81;
    g[24] = 0x85;
    g[25] = 0x04;
    g[46] = 0xFF;
    /* Codes outside 32-127 are read and dropped. */
    Rows band = band_after(Bytes{ESC, 'x', 1, ESC, '&', 0, 0x1F, 0x20} + g + g +
                           Bytes{ESC, '&', 0, 'A', 'A'} + g + Bytes{ESC, '%', '1', 0} + text("A"));
    EXPECT_EQ(log_text, "NL10: Warning - Illegal dot col=25, row=3\n\n"
                        "NL10: Warning - Illegal dot col=25, row=3\n\n");
    std::vector<BYTE> fixed(g.begin(), g.end());
    fixed[25] = 0x00;
    Band want;
    nlq(want, fixed, 16, Style());
    EXPECT_TRUE(same_rows(band, want.rows));
}

/* ESC ':' 0 0 0 copies the ROM's glyphs into the user fonts. */
TEST_F(Nl10Test, CopyingTheRomIntoTheUserFonts)
{
    Rows band = band_after(Bytes{ESC, ':', 0, 0, 0, ESC, '%', 1, 0} + text("A") +
                           Bytes{ESC, 'x', 1} + text("A"));
    Band want;
    int x = draft(want, draft_glyph(0x41), 16, Style());
    nlq(want, nlq_glyph(0x41), x, Style());
    EXPECT_TRUE(same_rows(band, want.rows));
}

/* ------------------------------------------------------------------------
 * Advances */

TEST_F(Nl10Test, AdvancesMeasuredOnThePrintedDots)
{
    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<int> advances;
    };
    const Bytes bars = repeat('|', 7);
    const Case cases[] = {
        {"pica", STANDARD + bars, std::vector<int>(6, 30)},
        {"elite", STANDARD + Bytes{ESC, 'M'} + bars, std::vector<int>(6, 25)},
        {"condensed", STANDARD + Bytes{15} + bars, {18, 17, 18, 17, 18, 18}},
        {"condensed elite", STANDARD + Bytes{15, ESC, 'M'} + bars, {18, 17, 18, 17, 18, 18}},
        {"condensed with emphasized", STANDARD + Bytes{15, ESC, 'E'} + bars,
         std::vector<int>(6, 30)},
        {"NLQ", STANDARD + Bytes{ESC, 'x', 1} + bars, std::vector<int>(6, 30)},
        {"NLQ double width", STANDARD + Bytes{ESC, 'x', 1, ESC, 'W', 1} + bars,
         std::vector<int>(6, 60)},
        {"double width", STANDARD + Bytes{ESC, 'W', 1} + bars, std::vector<int>(6, 60)},
        {"magnification 4", STANDARD + Bytes{ESC, 'h', 2} + repeat('|', 3), {120, 120}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rows band = band_after(c.bytes);
        std::vector<int> at = clusters(band[0]);
        ASSERT_FALSE(at.empty());
        EXPECT_LE(std::abs(at[0] - 16), 1);
        EXPECT_EQ(differences(at), c.advances);
    }
}

/* A pica line holds 80 characters: the 81st would end at column 2446,
   beyond the right margin 2416. ESC 'Q' sets the margin in characters. */
TEST_F(Nl10Test, PicaWrapsAfterEightyCharacters)
{
    struct Case {
        const char *what;
        Bytes bytes;
        size_t first_line;
    };
    const Case cases[] = {
        {"factory margin", STANDARD + repeat('|', 81), 80},
        {"ESC 'Q' 20", STANDARD + Bytes{ESC, 'Q', 20} + repeat('|', 21), 20},
        {"ESC 'Q' 255 is at most 2416", STANDARD + Bytes{ESC, 'Q', 20, ESC, 'Q', 255} +
                                            repeat('|', 81), 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows = print(c.bytes + FEED);
        ASSERT_EQ(rows.size(), 2u + 48 + BAND);
        std::vector<int> first = clusters(rows[2]);
        ASSERT_EQ(first.size(), c.first_line);
        EXPECT_EQ(first.back(), 16 + 30 * (int)(c.first_line - 1));
        EXPECT_EQ(clusters(rows[2 + 48]), std::vector<int>{16});
    }
}

TEST_F(Nl10Test, MarginsAndTabs)
{
    struct Case {
        const char *what;
        Bytes bytes;
        int x;
    };
    const Case cases[] = {
        {"ESC 'l' 3: left margin 106", STANDARD + Bytes{ESC, 'l', 3} + text("|"), 106},
        {"code 16: character column 12", STANDARD + Bytes{16, '1', '2'} + text("|"), 376},
        {"code 16 at most column 79", STANDARD + Bytes{16, '9', '9'} + text("|"), 2386},
        {"code 16 non-digits count 0", STANDARD + Bytes{16, 'x', '3'} + text("|"), 106},
        {"ESC 16: 5-column units", STANDARD + Bytes{ESC, 16, 0, 20} + text("|"), 116},
        {"ESC 16 at most unit 479", Bytes{ESC, 16, 2, 0, 8, 0x81}, 2411},
        {"tab to the factory stop 8", STANDARD + Bytes{9} + text("|"), 256},
        {"tab to the first stop right of the position",
         STANDARD + Bytes{ESC, 'D', 2, 5, 9, 0} + text("|||") + Bytes{9} + text("|"), 166},
        {"tab stops in elite widths", STANDARD + Bytes{ESC, 'M', 9} + text("|"), 216},
        {"ESC 'D' 0 'X' 'A': the list is empty and 'A' is consumed",
         STANDARD + Bytes{ESC, 'D', 0, 'X', 'A', 9} + text("|"), 16},
        /* Stops 3 and 5; the second 5 ends the list, so the 9 after it is
           a tab again, not a stop. */
        {"a tab list ends at the first byte not above the last",
         STANDARD + Bytes{ESC, 'D', 3, 5, 5, 9} + text("|") + Bytes{9} + text("|"), 166},
        {"backspace", STANDARD + text("||") + Bytes{8} + text("|"), 46},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        /* The feed after the bytes may wrap: the line's first row is the
           first row after the page's top. */
        Rows rows = print(c.bytes + FEED);
        ASSERT_GT(rows.size(), 2u);
        std::vector<int> at = clusters(rows[2]);
        ASSERT_FALSE(at.empty());
        EXPECT_EQ(at.back(), c.x);
    }
}

/* ------------------------------------------------------------------------
 * Bit-image graphics */

TEST_F(Nl10Test, BitImageModes)
{
    const Bytes data = {0xA5, 0xFF, 0x81, 0x5A, 0x3C, 0xC3, 0x18, 0xE7, 0x99, 0x7E, 0x01, 0x80};
    struct Case {
        const char *what;
        Bytes bytes;
        void (*draw)(Band &band, const Bytes &data);
    };
    const Case cases[] = {
        {"ESC 'K' 2: two columns 5 apart", Bytes{ESC, 'K', 2, 0, 0x80, 0x80},
         [](Band &b, const Bytes &) { counted_column(b, 1, 1, 0x80, counted_column(b, 1, 2, 0x80, 16)); }},
        {"ESC '*' 0 to 6, then text",
         [&] {
             Bytes v;
             for (BYTE m = 0; m <= 6; m++)
                 v = v + Bytes{ESC, '*', m, (BYTE)data.size(), 0} + data;
             return v + text("A");
         }(),
         [](Band &b, const Bytes &d) {
             static const int modes[7] = {1, 2, 2, 3, 4, 5, 6};
             int x = 16;
             for (int m = 0; m <= 6; m++)
                 for (size_t i = 0; i < d.size(); i++)
                     x = counted_column(b, modes[m], (int)(d.size() - i), d[i], x);
             draft(b, draft_glyph(0x41), x, Style());
         }},
        {"ESC 'L', 'Y' and 'Z'",
         Bytes{ESC, 'L', 3, 0} + Bytes(data.begin(), data.begin() + 3) + Bytes{ESC, 'Y', 3, 0} +
             Bytes(data.begin(), data.begin() + 3) + Bytes{ESC, 'Z', 5, 0} +
             Bytes(data.begin(), data.begin() + 5),
         [](Band &b, const Bytes &d) {
             int x = 16;
             for (int mode : {2, 2})
                 for (int i = 0; i < 3; i++)
                     x = counted_column(b, mode, 3 - i, d[(size_t)i], x);
             for (int i = 0; i < 5; i++)
                 x = counted_column(b, 3, 5 - i, d[(size_t)i], x);
         }},
        {"ESC 'K' 0 0: no bit image, the letters print", Bytes{ESC, 'K', 0, 0} + text("AB"),
         [](Band &b, const Bytes &) { draw(b, {0x41, 0x42}, Style()); }},
        {"Commodore code 8: seven dots, advance 5, a letter between",
         Bytes{8, 0xFF} + text("A") + Bytes{0xC1},
         [](Band &b, const Bytes &) {
             int x = cbm_column(b, 0xFF, 16);
             x = draft(b, draft_glyph(0x41), x, Style());
             cbm_column(b, 0xC1, x);
         }},
        {"Commodore code 9: plus and block columns", Bytes{9, 0xFF, 0xFF, 0x81, 0xAA},
         [](Band &b, const Bytes &) {
             int x = 16, n = 0;
             for (BYTE d : {0xFF, 0xFF, 0x81, 0xAA})
                 x = cbm_column(b, (BYTE)d, x, true, n++);
         }},
        {"ESC 18: the clear bits print", Bytes{ESC, 18, 0x81, 0xFE},
         [](Band &b, const Bytes &) { cbm_column(b, 0x01, cbm_column(b, 0x7E, 16)); }},
        {"code 26: column b n times", Bytes{8, 26, 3, 0xC1, 26, 0, 0xFF, 26, 2, 0x41},
         [](Band &b, const Bytes &) {
             int x = 16;
             for (int i = 0; i < 3; i++)
                 x = cbm_column(b, 0xC1, x);
         }},
        {"code 26 without a Commodore bit-image mode", Bytes{26, 3, 0xC1} + text("A"),
         [](Band &b, const Bytes &) { draw(b, {0x41}, Style()); }},
        {"code 14 ends Commodore bit-image mode", Bytes{8, 0xFF, 14, 0xFF},
         [](Band &b, const Bytes &) {
             Style wide;
             wide.wide = true;
             draft(b, draft_glyph(0xA4), cbm_column(b, 0xFF, 16), wide);
         }},
        {"a Commodore mode ignores bytes of a pending command", Bytes{8, ESC, 'x', 0x81, 0xFF},
         [](Band &b, const Bytes &) { cbm_column(b, 0xFF, 16); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Band want;
        c.draw(want, data);
        EXPECT_TRUE(same_rows(band_after(c.bytes), want.rows));
    }
}

/* ------------------------------------------------------------------------
 * Character maps */

TEST_F(Nl10Test, CharacterMapsReadBackFromThePrintedGlyphs)
{
    struct Case {
        const char *what;
        Bytes setup;
        unsigned int secondary;
        Bytes codes;
        std::vector<int> glyphs;
    };
    const Case cases[] = {
        {"Commodore", {}, 4,
         {0x41, 0xC1, 0x61, 0x5C, 0x5E, 0x60, 0x7B, 0x7F, 0xA0, 0xA1, 0xA9, 0xC0, 0xDB, 0xE9, 0xFF},
         {0x41, 0x87, 0x87, 0x06, 0x7F, 0x86, 0xA1, 0xA5, 0x20, 0xA7, 0xAF, 0x86, 0xA1, 0xAF, 0xA4}},
        {"Commodore lower case (secondary address 7)", {}, 7,
         {0x41, 0x61, 0x5A, 0x7B, 0x7F, 0xC1, 0xDB, 0xA9, 0xFF, 0x5C},
         {0x61, 0x41, 0x7A, 0x81, 0x85, 0x41, 0x81, 0xC7, 0x84, 0x06}},
        {"code 17 and 145 switch lower case", {}, 4, {0x41, 17, 0x41, 145, 0x41},
         {0x41, 0x61, 0x41}},
        {"standard", STANDARD, 4,
         {0x7B, 0x41, 0x61, 0x7F, 0xC0, 0xC1, 0xDB, 0xDF, 0xE9, 0xFF, 0x40, 0x5C, 0xEA, 0xFE},
         {0x7B, 0x41, 0x61, 0x20, 0x86, 0x41, 0x81, 0x85, 0xC7, 0x84, 0x40, 0x5C, 0xB0, 0xC4}},
        {"country 2, standard", STANDARD + Bytes{ESC, 'R', 2}, 4, {'@', '[', '~', 0xDE, '#'},
         {0x10, 0x17, 0x11, 0x11, 0x23}},
        {"country 5, Commodore", {ESC, 'R', 5}, 4, {'$', '@', '{', 0xDE}, {0x0B, 0x1D, 0xA1, 0xA4}},
        {"country 7, lower case", {ESC, 'R', 7}, 7, {'#', '{', '|', 0xDC}, {0x0C, 0x16, 0x0A, 0x0A}},
        {"country 1, Commodore", {ESC, 'R', 1}, 4, {0x5C, 0x7C}, {0x5C, 0xA2}},
        {"country 3, lower case", {ESC, 'R', 3}, 7, {'[', '\\'}, {0x12, 0x14}},
        {"ESC 'R' 9 keeps country 2", STANDARD + Bytes{ESC, 'R', 2, ESC, 'R', 9}, 4, {'@'}, {0x10}},
        {"slashed zero", {ESC, '~', 1}, 4, {'0', '1'}, {0x1F, 0x31}},
        {"slashed zero over a country change", {ESC, '~', '1', ESC, 'R', 4}, 4, {'0', '@'},
         {0x1F, 0x00}},
        {"slashed zero off", {ESC, '~', 1, ESC, '~', 0}, 4, {'0'}, {0x30}},
        {"ESC ']' 0: Commodore again", STANDARD + Bytes{ESC, ']', '0'}, 4, {0x61}, {0x87}},
        {"codes without a glyph print and advance nothing", {}, 4, {0x41, 0x90, 0x02, 0x42},
         {0x41, 0x42}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rows band = band_after(c.setup + c.codes, c.secondary);
        EXPECT_EQ(glyphs_at(band, c.glyphs.size()), c.glyphs);
    }
}

/* Every open chooses the character set again; the reset does not, and
   ESC '@' keeps the country. */
TEST_F(Nl10Test, OpenChoosesTheCharacterSet)
{
    power_on();
    remove(text_file.c_str());
    serial_device_t *d = serial_device_get(4);
    ASSERT_EQ(d->open_channel(nullptr, nullptr, 0, 7), 0);
    for (BYTE b : text("A") + Bytes{ESC, 'R', 2, ESC, '@'})
        d->write_byte(nullptr, b, 7);
    d->close_channel(nullptr, 7);
    ASSERT_EQ(d->open_channel(nullptr, nullptr, 0, 4), 0);
    for (BYTE b : text("A@") + FEED)
        d->write_byte(nullptr, b, 4);
    d->close_channel(nullptr, 4);
    nl10_shutdown();
    Rows rows = split_rows(TestTempDir::read(text_file));
    ASSERT_EQ(rows.size(), 2u + BAND);
    Rows band(rows.begin() + 2, rows.end());
    /* ESC '@' cleared the band and the position; country 2 stays in
       Commodore mode: '@' is $10. */
    EXPECT_EQ(glyph_at(band, 16), 0x41);
    EXPECT_EQ(glyph_at(band, 46), 0x10);
}

/* ------------------------------------------------------------------------
 * Commands and their log texts */

TEST_F(Nl10Test, CommandsThatAreNotCarriedOutSaySo)
{
    struct Case {
        Bytes bytes;
        const char *log;
    };
    const Case cases[] = {
        {{ESC, 'a', 1}, "NL10: Warning - Command 'set horizontal alignment' (27 97 1) not implemented.\n"},
        {{ESC, 'c'}, "NL10: Warning - Unsupported escape-sequence: 27 99\n"},
        {{ESC, 10}, "NL10: Warning - Command 'reverse paper one line' (27 10) not implemented.\n"},
        {{ESC, 12},
         "NL10: Warning - Command 'reverse paper to top of page' (27 12) not implemented.\n"},
        {{ESC, 25, 4}, "NL10: Warning - Command 'auto-feed mode control' (27 25 4) not implemented.\n"},
        {{ESC, 'C', 66},
         "NL10: Warning - Command 'set page length to n lines' (27 67 66) not implemented.\n"},
        {{ESC, 'C', 0, 11},
         "NL10: Warning - Command 'set page length to n inches' (27 67 0 11) not implemented.\n"},
        {{ESC, ESC}, "NL10: Warning - Unsupported escape-sequence: 27 27\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        /* The command's bytes are consumed: the 'A' after it prints at 16. */
        Rows band = band_after(c.bytes + text("A"));
        EXPECT_EQ(log_text, c.log);
        EXPECT_EQ(glyph_at(band, 16), 0x41);
    }
}

TEST_F(Nl10Test, TheMacro)
{
    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<int> glyphs;
    };
    const Case cases[] = {
        {"stored and replayed", Bytes{ESC, '+', 'A', 'B', 'C', 0x1E, 'D', ESC, '+', 1, 'x'},
         {0x44, 0x41, 0x42, 0x43}},
        {"a macro starting with $1E replays nothing",
         Bytes{ESC, '+', 0x1E, 'Q', 0x1E, ESC, '+', 1, 'x'} + text("D"), {0x44}},
        {"16 bytes without an end mark",
         Bytes{ESC, '+'} + text("ABCDEFGHIJKLMNOP") + text("Q") + Bytes{ESC, '+', 1, 0}, 
         {0x51, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E,
          0x4F, 0x50}},
        {"a macro that replays itself plays once",
         Bytes{ESC, '+', 'A', ESC, '+', 1, 'y', 'B', 0x1E, ESC, '+', 1, 'x'} + text("C"),
         {0x41, 0x42, 0x43}},
        {"a macro that leaves a command pending",
         Bytes{ESC, '+', 'A', ESC, 16, 0x1E, ESC, '+', 1, 'x', 0, 30} + text("B"),
         {0x41, -1, -1, -1, -1, 0x42}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rows band = band_after(c.bytes);
        EXPECT_EQ(glyphs_at(band, c.glyphs.size()), c.glyphs);
    }
}

/* Quote mode: a '"' prints and turns it on; control codes with a ROM
   sequence print the sequence; a carriage return is never looked up and
   ends quote mode. */
TEST_F(Nl10Test, QuoteMode)
{
    Rows rows = print(Bytes{'"', QUOTE_SYMBOL, CR, QUOTE_SYMBOL} + text("A") + FEED);
    ASSERT_EQ(rows.size(), 2u + 48 + BAND);
    Band want(48 + BAND);
    int x = draft(want, draft_glyph('"'), 16, Style());
    for (int i = 0; i < 3; i++)
        x = counted_column(want, 1, 3 - i, (BYTE)(i == 1 ? 0x82 : 0xFE), x);
    Band line2;
    draft(line2, draft_glyph(0x41), 16, Style());
    for (int r = 0; r < BAND; r++)
        for (int c = 0; c < COLUMNS; c++)
            if (line2.rows[(size_t)r][(size_t)c] == '*')
                want.dot(48 + r, c);
    EXPECT_TRUE(same_rows(rows, want.rows, 2));

    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<int> glyphs;
    };
    const Case cases[] = {
        {"a sequence whose entry has bit 15 set", {'"', QUOTE_HIGH}, {'"', 'Z'}},
        {"a sequence up to the ROM's end", {'"', QUOTE_TO_END},
         {'"', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"a sequence that prints itself nests four deep", {'"', QUOTE_SELF},
         {'"', 'A', 'A', 'A', 'A', -1}},
        {"a second '\"' ends quote mode", {'"', '"', QUOTE_SYMBOL, 'B'}, {'"', '"', 'B'}},
        {"without quote mode the code prints nothing", {QUOTE_HIGH, 'B'}, {'B'}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rows band = band_after(c.bytes);
        EXPECT_EQ(glyphs_at(band, c.glyphs.size()), c.glyphs);
    }
}

/* ------------------------------------------------------------------------
 * Paper */

/* Line 1 and line 66 of a page at the factory spacing through the
   "graphics" output: one picture of 2432 x 3172 dots, the two top and
   bottom rows empty. */
TEST_F(Nl10Test, APageOfSixtySixLines)
{
    ASSERT_EQ(resources_set_value("Printer4Output", "graphics"), 0);
    print_file(text("A") + repeat(CR, 65) + text("B") + Bytes{CR});
    std::vector<std::string> names = list_dir(out.path());
    ASSERT_EQ(names, std::vector<std::string>{"zemuprnt.out01.bmp"});
    std::string file = TestTempDir::read(out.file(names[0]));
    EXPECT_EQ(file.size(), 964350u);
    printer_fixture::Page page(file);
    ASSERT_TRUE(page.valid());
    ASSERT_EQ(page.width, 2432u);
    ASSERT_EQ(page.height, 3172u);
    Band want(PAGE);
    Band a, b;
    draft(a, draft_glyph(0x41), 16, Style());
    draft(b, draft_glyph(0x42), 16, Style());
    for (int r = 0; r < 48; r++) {
        want.rows[(size_t)(2 + r)] = a.rows[(size_t)r];
        want.rows[(size_t)(3122 + r)] = b.rows[(size_t)r];
    }
    for (int y = 0; y < PAGE; y++)
        ASSERT_EQ(page.row((unsigned int)y), want.rows[(size_t)y]) << "row " << y;
    EXPECT_NE(want.rows[2].find('*'), std::string::npos);
    EXPECT_NE(want.rows[3122].find('*'), std::string::npos);

    /* The line number is 1 again: a vertical tab to line 3 moves two lines
       on the next page. */
    ASSERT_EQ(resources_set_value("Printer4Output", "text"), 0);
    Rows rows = print(Bytes{ESC, 'B', 3, 0} + text("A") + repeat(CR, 65) + text("B") +
                      Bytes{CR, 11} + text("C") + FEED);
    ASSERT_EQ(rows.size(), (size_t)PAGE + 2 + 96 + BAND);
    Band c;
    draft(c, draft_glyph(0x43), 16, Style());
    EXPECT_TRUE(same_rows(rows, c.rows, PAGE + 2 + 96));
    EXPECT_TRUE(same_rows(rows, Rows(96, PAPER), PAGE + 2));
}

/* A form feed on line 66 ends the page at 3172 rows; the next picture
   starts with the next page's first row. The carriage stays where it
   was. */
TEST_F(Nl10Test, AFormFeedEndsThePageAtItsLastRow)
{
    ASSERT_EQ(resources_set_value("Printer4Output", "graphics"), 0);
    /* Magnified: the 'B' reaches below the page's last printed row. */
    print_file(text("A") + repeat(CR, 65) + Bytes{ESC, 'h', 2} + text("B") +
               Bytes{12, ESC, 'h', 0} + text("C") + Bytes{CR});
    std::vector<std::string> names = list_dir(out.path());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"zemuprnt.out01.bmp", "zemuprnt.out02.bmp"}));
    Band a, b, c;
    draft(a, draft_glyph(0x41), 16, Style());
    Style mag4;
    mag4.mag = 4;
    draft(b, draft_glyph(0x42), 16, mag4);
    draft(c, draft_glyph(0x43), 16 + 120, Style());
    Band one(PAGE), two(PAGE);
    for (int r = 0; r < 48; r++) {
        one.rows[(size_t)(2 + r)] = a.rows[(size_t)r];
        one.rows[(size_t)(3122 + r)] = b.rows[(size_t)r];
        two.rows[(size_t)(2 + r)] = c.rows[(size_t)r];
    }
    EXPECT_NE(b.rows[60].find('*'), std::string::npos); /* lost below the page */
    for (int n = 0; n < 2; n++) {
        SCOPED_TRACE(names[(size_t)n]);
        printer_fixture::Page page(TestTempDir::read(out.file(names[(size_t)n])));
        ASSERT_TRUE(page.valid());
        ASSERT_EQ(page.height, 3172u);
        const Band &want = n == 0 ? one : two;
        for (int y = 0; y < PAGE; y++)
            ASSERT_EQ(page.row((unsigned int)y), want.rows[(size_t)y]) << "row " << y;
    }
}

/* On a fresh page a form feed sends the band from the page's first row
   and pads the page to 3172 rows; the next line is line 1 (the carriage
   stays where it was). */
TEST_F(Nl10Test, PagePrintingOnAFreshPage)
{
    Rows rows = print(text("A") + Bytes{12, ESC, 'B', 2, 0, 11} + text("B") + FEED);
    ASSERT_EQ(rows.size(), (size_t)PAGE + 2 + 48 + BAND);
    Band a, b;
    draft(a, draft_glyph(0x41), 16, Style());
    draft(b, draft_glyph(0x42), 46, Style());
    EXPECT_TRUE(same_rows(rows, a.rows, 0));
    EXPECT_TRUE(same_rows(rows, Rows((size_t)PAGE - BAND, EMPTY_ROW), BAND));
    EXPECT_TRUE(same_rows(rows, b.rows, PAGE + 2 + 48));
    /* The printer's form feed (the menus' entry) does the same. */
    power_on();
    remove(text_file.c_str());
    ASSERT_EQ(serial_device_get(4)->write_byte(nullptr, 'A', 4), 0);
    take_log();
    EXPECT_EQ(printer_formfeed(PRINTER_DEVICE_4), 0);
    nl10_shutdown();
    rows = split_rows(TestTempDir::read(text_file));
    ASSERT_EQ(rows.size(), (size_t)PAGE);
    EXPECT_TRUE(same_rows(rows, a.rows, 0));
    serial_device_get(4)->close_channel(nullptr, 4);
}

/* Line spacings: rows per line feed at the phase the page starts with. */
TEST_F(Nl10Test, LineSpacings)
{
    struct Case {
        const char *what;
        Bytes bytes;
        size_t rows;
    };
    const Case cases[] = {
        {"factory: 48 rows", {CR}, 48},
        {"ESC '0': 36 rows", {ESC, '0', CR}, 36},
        {"ESC '1': 28 rows", {ESC, '1', CR}, 28},
        {"ESC '3' 5, twice: 7 and 6 rows", {ESC, '3', 5, 10, 10}, 13},
        {"ESC 'A' 2: 8 rows", {ESC, 'A', 2, 10}, 8},
        {"ESC 'J' 3, then the spacing before", {ESC, 'A', 2, ESC, 'J', 3, 10}, 4 + 8},
        {"Commodore code 8: 28 rows", {8, 10}, 28},
        {"code 14 ends it: 48 rows", {8, 14, 10}, 48},
        {"ESC '@' restores 48", {ESC, '1', ESC, '@', 10}, 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(print(c.bytes).size(), 2 + c.rows);
    }
}

TEST_F(Nl10Test, TopMarginAndSkipOverPerforation)
{
    struct Case {
        const char *what;
        Bytes bytes;
        size_t rows;  /* in all */
        size_t where; /* the row of the last line's first row */
        int glyph;    /* printed there */
        int x = 16;   /* at this column */
    };
    const Bytes on60 = repeat(CR, 60) + text("A");
    const Case cases[] = {
        {"ESC 'r' 10: the text on line 11", Bytes{ESC, 'r', 10, 'A'} + FEED, 2 + 480 + BAND,
         2 + 480, 'A'},
        {"ESC 'r' 65: the text on line 66", {ESC, 'r', 65, 'A', CR}, PAGE, 2 + 65 * 48, 'A'},
        {"ESC 'r' 66 is beyond the page", Bytes{ESC, 'r', 66, 'A'} + FEED, 2 + BAND, 2, 'A'},
        {"ESC 'r' 100 is beyond the page", Bytes{ESC, 'r', 100, 'A', 'B', CR, 'C'} + FEED,
         2 + 48 + BAND, 2 + 48, 'C'},
        {"ESC 'r' 3 on the next page", Bytes{ESC, 'r', 3, 'A', 12, 'B'} + FEED,
         PAGE + 2 + 144 + BAND, PAGE + 2 + 144, 'B', 46},
        {"ESC 'N' 6: the page ends after line 60", Bytes{ESC, 'N', 6} + on60 + FEED,
         PAGE + 2 + BAND, PAGE + 2, 'A'},
        {"ESC 'N' 6 still prints line 60", Bytes{ESC, 'N', 6} + repeat(CR, 59) + text("A") + FEED,
         2 + 59 * 48 + BAND, 2 + 59 * 48, 'A'},
        {"ESC 'N' 70 leaves no line: ignored", Bytes{ESC, 'N', 70, 'A', 'B'} + FEED, 2 + BAND, 2,
         'A'},
        {"code 147 in Commodore mode: skip 6", Bytes{147} + on60 + FEED, PAGE + 2 + BAND, PAGE + 2,
         'A'},
        {"code 19 clears it", Bytes{147, 19} + on60 + FEED, 2 + 60 * 48 + BAND, 2 + 60 * 48, 'A'},
        {"ESC 'O' clears it", Bytes{ESC, 'N', 6, ESC, 'O'} + on60 + FEED, 2 + 60 * 48 + BAND,
         2 + 60 * 48, 'A'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows = print(c.bytes);
        EXPECT_EQ(rows.size(), c.rows);
        ASSERT_GE(rows.size(), c.where + 48);
        Rows line(rows.begin() + (long)c.where, rows.begin() + (long)c.where + 48);
        line.resize(BAND, PAPER);
        EXPECT_EQ(glyph_at(line, c.x), c.glyph);
    }
}

TEST_F(Nl10Test, VerticalTabs)
{
    struct Case {
        const char *what;
        Bytes bytes;
        size_t rows; /* before the band of the last line */
    };
    const Case cases[] = {
        {"to line 3", {ESC, 'B', 3, 10, 0, 11, 'A'}, 2 + 96},
        {"to the next stop", {ESC, 'B', 3, 10, 0, 11, 11, 'A'}, 2 + 9 * 48},
        {"past the last stop: a new page, then the first stop",
         {ESC, 'B', 3, 10, 0, CR, CR, CR, CR, CR, CR, CR, CR, CR, CR, 11, 'A'},
         PAGE + 2 + 96},
        {"no stops: a new page", {CR, 11, 'A'}, PAGE + 2},
        {"a stop the page does not reach: a new page, nothing more",
         {ESC, 'B', 200, 0, 11, 'A'}, PAGE + 2},
        {"a reachable stop after a top margin", {ESC, 'r', 2, ESC, 'B', 2, 5, 0, 11, 11, 'A'},
         PAGE + 2 + 4 * 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows = print(c.bytes + FEED);
        EXPECT_EQ(rows.size(), c.rows + BAND);
    }
}

/* ------------------------------------------------------------------------
 * Inputs that could run away */

/* Each of these ends with a bounded amount of paper, no row wider than the
   page, and (in the sanitizer build) nothing read or written outside the
   band, the tables or the glyphs. */
TEST_F(Nl10Test, FaultInputsEndWithBoundedOutput)
{
    struct Case {
        const char *what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"ESC 'r' 100", Bytes{ESC, 'r', 100} + text("ABC") + repeat(CR, 70)},
        {"a vertical tab to stop 200", Bytes{ESC, 'B', 200, 0, 11, 11, 11} + text("A")},
        {"ESC '3' 0 with a skip", Bytes{ESC, '3', 0, ESC, 'N', 5} + text("A") + repeat(CR, 100) +
                                      Bytes{11}},
        {"ESC 'A' 0 with a skip", Bytes{ESC, 'N', 1, ESC, 'A', 0} + text("AB") + Bytes{CR}},
        {"ESC 'N' 70", Bytes{ESC, 'N', 70} + text("ABCDEF")},
        {"ESC 'R' 9", Bytes{ESC, 'R', 9} + text("@#$")},
        {"a macro that replays itself", Bytes{ESC, '+', 'A', ESC, '+', 1, 'y', 0x1E, ESC, '+', 1,
                                              'x', ESC, '+', 1, 'x'}},
        {"a quote sequence that refers to itself", Bytes{'"', QUOTE_SELF, QUOTE_SELF}},
        {"ESC 'l' 255 with text", Bytes{ESC, 'l', 255} + text("ABCDEFG") + Bytes{CR}},
        {"ESC 'l' 255 at magnification 4, double width",
         Bytes{ESC, 'h', 2, ESC, 'W', 1, ESC, 'l', 255, ESC, 'x', 1} + text("ABC")},
        {"backspaces before Commodore bit-image bytes",
         Bytes{8} + STANDARD + repeat(8, 20) + repeat(0xFF, 20) + Bytes{ESC, 'h', 2} +
             repeat(8, 20) + repeat(0xFF, 20)},
        {"a 65,535-column bit-image run", Bytes{ESC, 'K', 255, 255} + repeat(0xAA, 65535) +
                                              text("A")},
        {"a long Commodore bit-image run", Bytes{9} + repeat(0xFF, 70000) + text("A")},
        {"code 26 repeats past the band", Bytes{8, ESC, 16, 1, 0xDF, 26, 255, 0xFF, 26, 255, 0xFF}},
        {"ESC 16 far right in double width", Bytes{ESC, 16, 1, 0xDF, ESC, 'W', 1, ESC, 'h', 2} +
                                                 text("ABC")},
        {"form feeds", Bytes{12, 12, 12}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LE(most_rows_per_byte(c.bytes), 2 * PAGE);
    }
}

/* ------------------------------------------------------------------------
 * Start-up, the ROM, the outputs and the interfaces */

TEST_F(Nl10Test, StartUpLogsAndTheRomIdentification)
{
    nl10_shutdown();
    EXPECT_EQ(nl10_init(), 0);
    std::string log = take_log();
    EXPECT_NE(log.find("NL10: Printer driver initialized.\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid NL-10 ROM"), std::string::npos) << log;

    /* A ROM with another identification is used all the same. */
    write_system_files(true, false);
    nl10_shutdown();
    EXPECT_EQ(nl10_init(), 0);
    log = take_log();
    EXPECT_NE(log.find("NL10: Warning - Invalid NL-10 ROM file.\n"), std::string::npos) << log;
    Rows band = band_after(text("A"));
    EXPECT_EQ(glyph_at(band, 16), 0x41);
}

/* Without "nl10-cbm" characters print as paper; bit-image graphics print,
   with the palette, through the "graphics" output. */
TEST_F(Nl10Test, WithoutTheRom)
{
    write_system_files(false, true);
    nl10_shutdown();
    EXPECT_EQ(nl10_init(), -1);
    std::string log = take_log();
    EXPECT_NE(log.find("NL10: Error - Could not load NL-10 ROM file 'nl10-cbm'.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Printer driver initialized"), std::string::npos) << log;
    ASSERT_NE(nl10_palette(), nullptr);

    ASSERT_EQ(resources_set_value("Printer4Output", "graphics"), 0);
    print_file(text("A") + Bytes{ESC, 'K', 1, 0, 0xFF, CR});
    printer_fixture::Page page(TestTempDir::read(text_file + "01.bmp"));
    ASSERT_TRUE(page.valid());
    ASSERT_EQ(page.width, 2432u);
    ASSERT_EQ(page.height, 3172u);
    Band want(PAGE);
    Band column;
    counted_column(column, 1, 1, 0xFF, 46);
    for (int r = 0; r < 48; r++)
        want.rows[(size_t)(2 + r)] = column.rows[(size_t)r];
    for (int y = 0; y < PAGE; y++)
        ASSERT_EQ(page.row((unsigned int)y), want.rows[(size_t)y]) << "row " << y;
}

TEST_F(Nl10Test, TheUserPortPrinterPrintsWithTheNl10)
{
    ASSERT_EQ(resources_set_value("PrinterUserportDriver", "nl10"), 0);
    power_on();
    ASSERT_EQ(resources_set_value("PrinterUserport", 1), 0);
    for (BYTE b : text("AB") + Bytes{CR}) {
        printer_userport_write_data(b);
        printer_userport_write_strobe(1);
        printer_userport_write_strobe(0);
    }
    ASSERT_EQ(resources_set_value("PrinterUserport", 0), 0);
    nl10_shutdown();
    Rows rows = split_rows(TestTempDir::read(text_file));
    ASSERT_EQ(rows.size(), 2u + 48);
    Band want;
    draw(want, {0x41, 0x42}, Style());
    EXPECT_TRUE(same_rows(rows, Rows(want.rows.begin(), want.rows.begin() + 48), 2));
}

/* An output that cannot open is tried again by every open: the printer
   does not count as open until it has one. */
TEST_F(Nl10Test, AnOutputThatCannotOpenIsTriedAgain)
{
    ASSERT_EQ(resources_set_value("Printer4TextDevice", 3), 0);
    power_on();
    serial_device_t *d = serial_device_get(4);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(d->open_channel(nullptr, nullptr, 0, 4), -1);
        EXPECT_EQ(take_log(), "Serial Interface: Error - Couldn't open device #4.\n");
    }
    ASSERT_EQ(resources_set_value("Printer4TextDevice", 0), 0);
    remove(text_file.c_str());
    EXPECT_EQ(d->open_channel(nullptr, nullptr, 0, 4), 0);
    for (BYTE b : text("A") + Bytes{CR})
        EXPECT_EQ(d->write_byte(nullptr, b, 4), 0);
    EXPECT_EQ(d->close_channel(nullptr, 4), 0);
    nl10_shutdown();
    EXPECT_EQ(split_rows(TestTempDir::read(text_file)).size(), 2u + 48);
}

/* A close keeps the page: the next open goes on where it stopped, and so
   does a reset of the computer, which resets the printer's settings. */
TEST_F(Nl10Test, ThePageGoesOnOverCloseAndReset)
{
    power_on();
    remove(text_file.c_str());
    serial_device_t *d = serial_device_get(4);
    ASSERT_EQ(d->open_channel(nullptr, nullptr, 0, 4), 0);
    for (BYTE b : Bytes{ESC, 'x', 1, ESC, '1'} + text("A") + Bytes{CR})
        d->write_byte(nullptr, b, 4);
    d->close_channel(nullptr, 4);
    printer_reset();
    ASSERT_EQ(d->open_channel(nullptr, nullptr, 0, 4), 0);
    for (BYTE b : text("A") + Bytes{CR})
        d->write_byte(nullptr, b, 4);
    d->close_channel(nullptr, 4);
    nl10_shutdown();
    Rows rows = split_rows(TestTempDir::read(text_file));
    /* 28 rows of NLQ at ESC '1', then 48 rows of draft after the reset. */
    ASSERT_EQ(rows.size(), 2u + 28 + 48);
    Band nlq_a, draft_a;
    nlq(nlq_a, nlq_glyph(0x41), 16, Style());
    draft(draft_a, draft_glyph(0x41), 16, Style());
    EXPECT_TRUE(same_rows(rows, Rows(nlq_a.rows.begin(), nlq_a.rows.begin() + 28), 2));
    /* The reset cleared the band, NLQ dots below row 28 included. */
    EXPECT_TRUE(same_rows(rows, Rows(draft_a.rows.begin(), draft_a.rows.begin() + 48), 30));
}
