/* palette_test.cpp - palette records and ".zpl" files: saving writes the
 * exact format, loading gives the colours back, and every load error logs
 * its message and leaves the palette as it was. */
#include "videotest.h"

#include "../support/logcapture.h"
#include "framework/lib.h"
#include "framework/textfile.h"
#include "video/palette.h"

#include <vector>

namespace
{

// Runs the base fixture's setup before palette_init(), so the temporary directory that path()
// points into is ready before any palette code runs.
class PaletteFile : public VideoTempDir
{
  protected:
    void SetUp() override
    {
        VideoTempDir::SetUp();
        palette_init();
    }
};

TEST_F(PaletteFile, SaveWritesTheExactFormatAndLoadsBack)
{
    // The null in the middle is deliberate: an entry without a name must still be saved with its
    // comment line, which then holds just "# " with the trailing space.
    const char *names[3] = {"Black", nullptr, "Light Grey"};
    palette_t *p = palette_create(3, names);
    ASSERT_EQ(p->num_entries, 3u);
    EXPECT_EQ(p->entries[1].name, nullptr);
    // Each whole-struct assignment passes the entry's own name pointer back in, because writing
    // only colours this way would replace the name the palette holds.
    p->entries[0] = {p->entries[0].name, 0x00, 0x0a, 0xff, 0x0};
    p->entries[1] = {p->entries[1].name, 0x12, 0xab, 0x3c, 0xf};
    p->entries[2] = {p->entries[2].name, 0xfe, 0x01, 0x80, 0x7};

    std::string file = path("out.zpl");
    ASSERT_EQ(palette_save(file.c_str(), p), 0);
    // Colours are written as two upper-case hex digits and dither as one, so 0x0a becomes "0A" and
    // 0xf becomes "F".
    EXPECT_EQ(videotest_read(file), "#\n# ZEMU Palette file\n#\n"
                                    "# Syntax:\n# Red Green Blue Dither\n#\n\n"
                                    "# Black\n00 0A FF 0\n\n"
                                    "# \n12 AB 3C F\n\n"
                                    "# Light Grey\nFE 01 80 7\n\n");

    palette_t *q = palette_create(3, nullptr);
    ASSERT_EQ(palette_load(file.c_str(), q), 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(q->entries[i].red, p->entries[i].red) << i;
        EXPECT_EQ(q->entries[i].green, p->entries[i].green) << i;
        EXPECT_EQ(q->entries[i].blue, p->entries[i].blue) << i;
        EXPECT_EQ(q->entries[i].dither, p->entries[i].dither) << i;
        EXPECT_EQ(q->entries[i].name, nullptr); /* names are not loaded */
    }
    palette_free(p);
    palette_free(q);
}

TEST_F(PaletteFile, ExtensionIsAppendedAndDigitsMayBeEitherCase)
{
    // Only two lines here count as entries. The comment, the empty line and the line holding just
    // a tab are skipped, and leading or trailing blanks, a plus sign and single digits are
    // accepted.
    videotest_write(path("mine.zpl"), "# two colours\n\n  ff Fe 0A c\n\t\n+0 01 2 3  \n");
    palette_t *p = palette_create(2, nullptr);
    LogCapture log;
    ASSERT_EQ(palette_load(path("mine").c_str(), p), 0);
    EXPECT_NE(log.text().find("Palette: Loading palette `" + path("mine.zpl") + "'."), std::string::npos)
        << log.text();
    EXPECT_EQ(p->entries[0].red, 0xff);
    EXPECT_EQ(p->entries[0].green, 0xfe);
    EXPECT_EQ(p->entries[0].blue, 0x0a);
    EXPECT_EQ(p->entries[0].dither, 0x0c);
    EXPECT_EQ(p->entries[1].green, 1);
    EXPECT_EQ(p->entries[1].dither, 3);
    EXPECT_EQ(palette_load(path("missing").c_str(), p), -1);
    palette_free(p);
}

TEST_F(PaletteFile, EveryLoadErrorLogsAndKeepsThePalette)
{
    std::string f = path("bad.zpl");
    std::string good2 = "01 02 03 4\n05 06 07 8\n";
    struct Case {
        std::string content;
        std::string message;
    } cases[] = {
        {"01 02 03\n05 06 07 8\n", f + ", 1: number expected."},
        {"# c\n01 02 03 4\nFF FF FF 10\n", f + ", 3: invalid value 10."},
        {"01 02 100 4\n05 06 07 8\n", f + ", 1: invalid value 100."},
        {"-2 01 03 4\n05 06 07 8\n", f + ", 1: invalid value fffffffffffffffe."},
        {"01 02 03 4 5\n05 06 07 8\n", f + ", 1: garbage at end of line."},
        {"0x01 02 03 4\n05 06 07 8\n", f + ", 1: number expected."},
        {"01 02 03 0x4\n05 06 07 8\n", f + ", 1: garbage at end of line."},
        {good2 + "# after a comment\n09 09 09 9\n", f + ": too many entries, 2 expected."},
        {"01 02 03 4\n", f + ": too few entries, 1 found, 2 expected."},
        {"", "Palette: Error - Could not read from palette file."},
    };
    for (const Case &c : cases) {
        videotest_write(f, c.content);
        palette_t *p = palette_create(2, nullptr);
        p->entries[0].red = 0x55;
        p->entries[1].dither = 0x9;
        LogCapture log;
        EXPECT_EQ(palette_load(f.c_str(), p), -1) << c.content;
        EXPECT_NE(log.text().find(c.message), std::string::npos) << c.content << "\n" << log.text();
        EXPECT_EQ(p->entries[0].red, 0x55) << c.content;
        EXPECT_EQ(p->entries[0].green, 0) << c.content;
        EXPECT_EQ(p->entries[1].dither, 0x9) << c.content;
        palette_free(p);
    }
}

/* An endless palette file and one past the text-file bound fail with the
   file's name; one exactly at the bound loads. */
TEST_F(PaletteFile, EndlessOrHugeFilesFailWithTheirName)
{
    palette_t *p = palette_create(2, nullptr);
    LogCapture log;
    // This device never reports an end of file, so the load can return only because reading stops
    // at the size bound.
    EXPECT_EQ(palette_load("/dev/zero", p), -1);
    EXPECT_NE(log.text().find("Palette: Error - Cannot read `/dev/zero': larger than 1 MiB."),
              std::string::npos)
        << log.text();

    std::string colours = "01 02 03 4\n05 06 07 8\n";
    // The two colour lines take 22 bytes and the newline one more, so the first file is exactly
    // TEXTFILE_MAX_SIZE long and the second, with one extra '#', is a byte over. The padding is a
    // single long comment line and adds no entry.
    std::string padding(TEXTFILE_MAX_SIZE - colours.size() - 1, '#');
    std::string at = path("at.zpl"), over = path("over.zpl");
    videotest_write(at, padding + "\n" + colours);
    videotest_write(over, padding + "#\n" + colours);
    EXPECT_EQ(palette_load(at.c_str(), p), 0);
    EXPECT_EQ(p->entries[1].blue, 7);
    // Clears the 7 just loaded, since the oversized file holds the same colours and a wrongly
    // accepted load would otherwise go unnoticed.
    p->entries[1].blue = 0;
    LogCapture log2;
    EXPECT_EQ(palette_load(over.c_str(), p), -1);
    EXPECT_NE(log2.text().find("Cannot read `" + over + "': larger than 1 MiB."), std::string::npos)
        << log2.text();
    EXPECT_EQ(p->entries[1].blue, 0);
    palette_free(p);
}

} // namespace
