/* bmpdrv_test.cpp - the graphics-output registry, screenshots of a fixture
 * screen through the BMP driver (header fields, bit depths, row packing,
 * bottom-up rows, the PAL colour map), a standard image reader opening the
 * file, and failures that must leave no file behind. */
#include "videotest.h"

#include "../support/logcapture.h"
#include "video/bmpdrv.h"
#include "video/canvas.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"

#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Saves hand-made screens through the BMP driver and checks the resulting bytes at computed
// offsets. FixtureScreen owns the pixels and the palette, and describe() wraps them in a
// screenshot_t that most tests pass to screenshot_save_described. The file is then read back as a
// string, and le16 and le32 take the header fields from it. Expected rows count from the bottom of
// the picture. BmpdrvTest sets up the settings, the output registry and the screenshot code around
// each test, in a temporary directory.
extern char **environ;

namespace
{

DWORD le32(const std::string &s, size_t off)
{
    // The cast to BYTE comes first because char may be signed, and a byte of 0x80 or more would
    // otherwise spread its sign into the upper bits. The bytes B6 CB 00 00 give 0xCBB6, which is
    // 52150. The caller makes sure that off + 3 lies inside the string.
    return (DWORD)(BYTE)s[off] | (DWORD)(BYTE)s[off + 1] << 8 | (DWORD)(BYTE)s[off + 2] << 16 |
           (DWORD)(BYTE)s[off + 3] << 24;
}

unsigned le16(const std::string &s, size_t off)
{
    return (unsigned)(BYTE)s[off] | (unsigned)(BYTE)s[off + 1] << 8;
}

/* A screen as the video chip describes it: frame buffer with an off-screen
   left border, displayed lines, palette. */
struct FixtureScreen {
    // The order of these members matters: fb is sized from line_size and lines, which must be
    // initialised before it. A width of 384 gives lines of 104 + 384 + 16 = 504 bytes, so at(0, 1)
    // is byte 504 + 104 = 608.
    unsigned line_size, lines, border;
    std::vector<BYTE> fb;
    palette_t *palette;
    FixtureScreen(unsigned width, unsigned height, unsigned colors, unsigned extra_left = 104)
        : line_size(width + extra_left + 16), lines(height + 2), border(extra_left),
          fb((size_t)line_size * lines, 0), palette(palette_create(colors, nullptr))
    {
        // Three different formulas make swapped colour channels show: entry 3 is red 39, green
        // 252, blue 22. Larger values wrap to a byte, so the red of entry 20 is 260 - 256 = 4.
        for (unsigned i = 0; i < colors; i++) {
            palette->entries[i].red = (BYTE)(i * 13);
            palette->entries[i].green = (BYTE)(255 - i);
            palette->entries[i].blue = (BYTE)(i * 7 + 1);
        }
    }
    ~FixtureScreen() { palette_free(palette); }
    BYTE &at(unsigned x, unsigned line) { return fb[(size_t)line * line_size + border + x]; }
    screenshot_t describe(unsigned width, unsigned first, unsigned last)
    {
        // The result points into fb and palette, so the fixture has to outlive it. Fields not set
        // here are zero; the line conversion test fills in width, height and y_offset itself.
        screenshot_t s;
        memset(&s, 0, sizeof s);
        s.palette = palette;
        s.draw_buffer = fb.data();
        s.draw_buffer_line_size = line_size;
        s.max_width = width;
        s.max_height = lines;
        s.first_displayed_line = first;
        s.last_displayed_line = last;
        s.x_offset = border;
        s.size_width = 1;
        s.size_height = 1;
        return s;
    }
};

/* Runs a program with stdout to a file; its exit status, or -1. */
int run_to_file(const std::vector<std::string> &args, const std::string &out)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> argv;
    // No shell is involved, so a format string with spaces, percent signs or a newline reaches the
    // program unchanged. The pointers refer to the strings in args, which outlive the spawn.
    for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    pid_t pid;
    int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0)
        return -1;
    int status = 0;
    // A program ended by a signal has no exit status and counts as -1, the same as one that could
    // not be started.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool program_exists(const char *name)
{
    std::string p = getenv("PATH") ? getenv("PATH") : "";
    size_t start = 0;
    // Cuts PATH at its colons: "/usr/bin:/bin" gives "/usr/bin", then start moves to 9 and the
    // rest is "/bin". Finding no further colon ends the loop.
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

class BmpdrvTest : public VideoTempDir
{
  protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the steps of this class run
        // while its set-up is in force. The settings are shut down after the registry.
        VideoTempDir::SetUp();
        videotest_color_settings();
        gfxoutput_init();
        screenshot_init();
    }
    void TearDown() override
    {
        gfxoutput_shutdown();
        resources_shutdown();
        VideoTempDir::TearDown();
    }
};

TEST_F(BmpdrvTest, RegistryFindsByNameOrDisplayNameOnly)
{
    // One driver is expected, so the iterator ends after the first step. The lookup takes either
    // its name or its display name, and "bmp" shows that letter case counts. The null record entry
    // means that this driver offers no recording.
    EXPECT_EQ(gfxoutput_num_drivers(), 1);
    gfxoutput_driver_t *d = gfxoutput_drivers_iter_init();
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "BMP");
    EXPECT_EQ(gfxoutput_drivers_iter_next(), nullptr);
    EXPECT_EQ(gfxoutput_get_driver("BMP screenshot"), d);
    EXPECT_EQ(d->record, nullptr);
    LogCapture log;
    EXPECT_EQ(gfxoutput_get_driver("bmp"), nullptr);
    EXPECT_NE(log.text().find("Graphics Output: Error - Requested graphics output driver bmp not found."),
              std::string::npos)
        << log.text();
}

TEST_F(BmpdrvTest, PalScreenHeaderPixelsAndImageReader)
{
    /* The VIC-II's PAL screen: 384 pixels, lines 16..287 displayed. */
    FixtureScreen fx(384, 312, 16);
    // Sixteen bands of 24 pixels, moved on by one colour on each line, so that neighbouring lines
    // differ and a shifted or reversed row order shows.
    for (unsigned y = 0; y < 312; y++)
        for (unsigned x = 0; x < 384; x++)
            fx.at(x, y) = (BYTE)((x / 24 + y) % 16);
    screenshot_t s = fx.describe(384, 16, 287);
    std::string file = path("pal");
    ASSERT_EQ(screenshot_save_described("BMP", file.c_str(), &s, nullptr), 0);
    std::string b = videotest_read(file + ".bmp");
    // The sum of 14 bytes file header, 40 bytes info header, 16 palette entries of 4 bytes and 271
    // rows of 192 bytes: 118 + 52032 = 52150.
    ASSERT_EQ(b.size(), 52150u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(le32(b, 2), 52150u);
    EXPECT_EQ(le32(b, 6), 0u);
    EXPECT_EQ(le32(b, 10), 54u + 64u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le32(b, 18), 384u);
    EXPECT_EQ(le32(b, 22), 271u);
    EXPECT_EQ(le16(b, 26), 1u);
    EXPECT_EQ(le16(b, 28), 4u);
    EXPECT_EQ(le32(b, 30), 0u);
    EXPECT_EQ(le32(b, 34), 0u);
    EXPECT_EQ(le32(b, 38), 4000u);
    EXPECT_EQ(le32(b, 42), 4000u);
    EXPECT_EQ(le32(b, 46), 16u);
    EXPECT_EQ(le32(b, 50), 16u);
    /* Palette quads: blue, green, red, 0. */
    EXPECT_EQ((BYTE)b[54 + 4 * 3], fx.palette->entries[3].blue);
    EXPECT_EQ((BYTE)b[54 + 4 * 3 + 1], fx.palette->entries[3].green);
    EXPECT_EQ((BYTE)b[54 + 4 * 3 + 2], fx.palette->entries[3].red);
    EXPECT_EQ((BYTE)b[54 + 4 * 3 + 3], 0);
    /* Rows bottom-up: the file's last row is screen line 16, its first row
       line 16 + 270; first pixel in the high nibble. */
    size_t data = 118, row = 192;
    EXPECT_EQ((BYTE)b[data + 270 * row], (BYTE)((fx.at(0, 16) << 4) | fx.at(1, 16)));
    // Two pixels share a byte, so byte 100 holds pixels 200 and 201. Both lie in band 8, and (8 +
    // 286) % 16 is 6, which makes the byte 0x66.
    EXPECT_EQ((BYTE)b[data + 0 * row + 100], (BYTE)((fx.at(200, 286) << 4) | fx.at(201, 286)));

    // The skip comes after the byte checks, so these run on a machine without the reader too.
    if (!program_exists("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    std::string out = path("identify.txt");
    ASSERT_EQ(run_to_file({"identify", "-format", "%m %w %h\n", file + ".bmp"}, out), 0);
    EXPECT_EQ(videotest_read(out), "BMP3 384 271\n");
}

TEST_F(BmpdrvTest, BitDepthsAndRowSizes)
{
    // The colour count picks the depth: 2 colours fit 1 bit, up to 16 fit 4 bits, and 17 need 8.
    // Rows are filled up to a multiple of 4 bytes, so 12 pixels at 4 bits take 6 bytes and are
    // stored in 8.
    struct Case {
        unsigned width, colors;
        unsigned bpp, row;
    } cases[] = {{480, 2, 1, 60}, {384, 16, 4, 192}, {384, 17, 8, 384}, {12, 16, 4, 8}, {14, 3, 4, 8}};
    for (const Case &c : cases) {
        FixtureScreen fx(c.width, 10, c.colors);
        for (unsigned x = 0; x < c.width; x++)
            fx.at(x, 3) = (BYTE)(x % c.colors);
        screenshot_t s = fx.describe(c.width, 2, 6);
        std::string file = path("d" + std::to_string(c.colors) + "_" + std::to_string(c.width) + ".BMP");
        ASSERT_EQ(screenshot_save_described("BMP", file.c_str(), &s, nullptr), 0);
        std::string b = videotest_read(file); /* no second extension */
        ASSERT_FALSE(b.empty()) << file;
        // Widths are rounded down to a multiple of 4, so the 14-pixel case is saved 12 pixels
        // wide.
        unsigned w = c.width & ~3u;
        EXPECT_EQ(le32(b, 18), w);
        EXPECT_EQ(le32(b, 22), 4u);
        EXPECT_EQ(le16(b, 28), c.bpp);
        EXPECT_EQ(b.size(), 54u + 4 * c.colors + c.row * 4) << c.width;
        /* Line 3 is output line 1, the file's row 2. */
        size_t rowp = 54 + 4 * c.colors + 2 * c.row;
        if (c.bpp == 1)
            EXPECT_EQ((BYTE)b[rowp], 0x55); /* 0,1,0,1,... first pixel in bit 7 */
        else if (c.bpp == 4)
            EXPECT_EQ((BYTE)b[rowp + 1], (BYTE)((2 % c.colors) << 4 | (3 % c.colors)));
        else
            EXPECT_EQ((BYTE)b[rowp + 16], 16);
        /* Padding bytes are zero. */
        unsigned used = (w * c.bpp + 7) / 8;
        for (unsigned i = used; i < c.row; i++)
            EXPECT_EQ((BYTE)b[rowp + i], 0) << c.width;
    }
}

TEST_F(BmpdrvTest, PalEmulationMapsColoursToTheUnmixedEntries)
{
    /* A 16x16 mixing palette: colour j unmixed is entry j * 17. */
    FixtureScreen fx(16, 4, 256);
    for (unsigned x = 0; x < 16; x++)
        fx.at(x, 1) = (BYTE)x;
    canvas_t *canvas = canvas_new();
    canvas->render_config->palette_desc = (palette_desc_t *)&videotest_vicii_desc;
    resources_set_value("PALEmulation", 1);
    screenshot_t s = fx.describe(16, 1, 3);
    std::string file = path("mix.bmp");
    ASSERT_EQ(screenshot_save_described("BMP", file.c_str(), &s, canvas), 0);
    std::string b = videotest_read(file);
    ASSERT_EQ(le16(b, 28), 8u);
    size_t rowp = 54 + 4 * 256 + 1 * 16; /* output line 0 is the file's last row (of 2) */
    for (unsigned j = 0; j < 16; j++)
        EXPECT_EQ((BYTE)b[rowp + j], (BYTE)(j * 17)) << j;

    /* An external 16-colour palette is used as it is. */
    canvas->render_config->external_palette = 1;
    FixtureScreen fx16(16, 4, 16);
    for (unsigned x = 0; x < 16; x++)
        fx16.at(x, 1) = (BYTE)x;
    s = fx16.describe(16, 1, 3);
    ASSERT_EQ(screenshot_save_described("BMP", file.c_str(), &s, canvas), 0);
    b = videotest_read(file);
    ASSERT_EQ(le16(b, 28), 4u);
    EXPECT_EQ((BYTE)b[54 + 64 + 8], 0x01);
    resources_set_value("PALEmulation", 0);
    canvas_free(canvas);
}

TEST_F(BmpdrvTest, ConvertLineBoundsAndModes)
{
    FixtureScreen fx(8, 6, 4);
    fx.at(2, 4) = 3; /* output line 3 with y_offset 1 */
    screenshot_t s = fx.describe(8, 1, 4);
    BYTE map[256] = {0, 1, 2, 3};
    s.color_map = map;
    s.width = 8;
    s.height = 3;
    s.y_offset = 1;
    BYTE out[64];
    memset(out, 0xee, sizeof out);
    screenshot_convert_line(&s, out, 3, 0); /* line number height is accepted */
    EXPECT_EQ(out[2], 3);
    // Mode 1 writes four bytes for each pixel, so pixel 2 starts at byte 8 with red, then green,
    // with byte 11 as the zero filler.
    screenshot_convert_line(&s, out, 3, 1);
    EXPECT_EQ(out[8], fx.palette->entries[3].red);
    EXPECT_EQ(out[9], fx.palette->entries[3].green);
    EXPECT_EQ(out[11], 0);
    LogCapture log;
    memset(out, 0xee, sizeof out);
    screenshot_convert_line(&s, out, 4, 0);
    screenshot_convert_line(&s, out, 0, 2);
    EXPECT_EQ(out[0], 0xee);
    EXPECT_NE(log.text().find("Screenshot: Error - Invalild line `4' request."), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Screenshot: Error - Invalid mode 2."), std::string::npos);
}

TEST_F(BmpdrvTest, OnlyTheVideoChipsCanvasCanBeSaved)
{
    canvas_t *canvas = canvas_new();
    LogCapture log;
    // A canvas made by the test has no screen geometry to fetch, so the save ends before a picture
    // is written.
    EXPECT_EQ(screenshot_save("BMP", path("x.bmp").c_str(), canvas), -1);
    EXPECT_NE(log.text().find("Screenshot: Error - Retrieving screen geometry failed."), std::string::npos)
        << log.text();
    EXPECT_EQ(screenshot_save("PNG", path("x.png").c_str(), canvas), -1);
    EXPECT_EQ(screenshot_is_recording(), 0);
    EXPECT_EQ(screenshot_record(), 0);
    canvas_free(canvas);
}

TEST_F(BmpdrvTest, FailedSavesLeaveNoFile)
{
    FixtureScreen fx(384, 312, 16);
    screenshot_t s = fx.describe(384, 16, 287);
    {
        LogCapture log;
        EXPECT_EQ(screenshot_save_described("BMP", path("nodir/x.bmp").c_str(), &s, nullptr), -1);
        EXPECT_NE(log.text().find("Screenshot: Error - Saving failed..."), std::string::npos);
    }
    // 300 colours are more than an 8-bit index can address, so this save has to be refused.
    FixtureScreen big(384, 312, 300);
    screenshot_t sb = big.describe(384, 16, 287);
    {
        LogCapture log;
        EXPECT_EQ(screenshot_save_described("BMP", path("big.bmp").c_str(), &sb, nullptr), -1);
        EXPECT_NE(log.text().find("Max 256 colors supported."), std::string::npos);
    }

    /* The picture is written at close: a file-size limit makes that write
       fail. The old file survives and no partial or temporary file stays. */
    videotest_write(path("keep.bmp"), "old");
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered, so it can be raised again without privileges. 4096 bytes is
    // far below the 52150 the picture needs.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // driver can report.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int r = screenshot_save_described("BMP", path("keep.bmp").c_str(), &s, nullptr);
    // The limit is lifted before the signal handler comes back, and before further files are
    // written.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(videotest_read(path("keep.bmp")), "old");
    std::string out = path("ls.txt");
    ASSERT_EQ(run_to_file({"ls", "-A", dir}, out), 0);
    // ls.txt is listed because it is created before ls starts. With -A a hidden temporary file
    // would show up too, and the list also proves that big.bmp was not left behind.
    EXPECT_EQ(videotest_read(out), "keep.bmp\nls.txt\n");
}

} // namespace
