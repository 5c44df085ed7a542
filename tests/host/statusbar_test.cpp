/* statusbar_test.cpp - the status bar on the headless screen: a fixture
 * canvas in a video mode, the bar created as the user interface creates
 * it, the widgets driven through the status hooks (as the drive core and
 * the datasette will drive them) and through frame timing, and every pixel
 * read back from the frame store. Expected texts are drawn by the test
 * with the graphics library's own 8x8 font at the widgets' places. Also:
 * the refresh under the bar, Alt+F5 on the booted machine with the free
 * replacement ROMs, and a real window under a virtual X server showing the
 * same bar. */
#include "canvas_fixture.h"

#include "framework/resources.h"
#include "host/platform/canvas_screen.h"
#include "host/platform/keyboard.h"
#include "host/platform/platform.h"
#include "host/statusbar.h"
#include "host/ui.h"
#include "host/video.h"
#include "host/vsync.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/zemuproc.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

using host_test::FixtureCanvas;

/* The colour table in 6-bit units. */
const BYTE kTable[STATUSBAR_COLOR_COUNT][3] = {
    {0, 0, 0},    {55, 55, 55}, {31, 31, 31}, {15, 15, 15},
    {10, 10, 50}, {63, 63, 0},  {63, 0, 0},   {0, 63, 0},
};

/* Slots at 8 bits with the 16 machine colours: colour n in slot 16 + n. */
const int kSymbol = 16, kText = 17, kMotorOff = 18, kLedOff = 19, kLabel = 20, kMotorOn = 21,
          kRed = 22, kGreen = 23;

/* In the 640 x 480 modes the bar starts at screen x 160. */
const int kBar = 160;

int ui_and_vsync_resources(void)
{
    return ui_resources_init() < 0 ? -1 : vsync_resources_init();
}

/* The screen as the program has it: the bar created first (as ui_init
   does), then the canvas in a mode, "ShowStatusbar" at its factory 2. */
std::unique_ptr<FixtureCanvas> open_screen(int mode)
{
    memset(&ui_status, 0, sizeof ui_status);
    auto fx = std::make_unique<FixtureCanvas>(mode, ui_and_vsync_resources);
    EXPECT_EQ(statusbar_create(), 0);
    EXPECT_EQ(fx->create(), 0);
    return fx;
}

BYTE pixel(int x, int y)
{
    int w = 0, h = 0, depth = 0, pitch = 0;
    const BYTE *f = canvas_screen_frame(&w, &h, &depth, &pitch);
    EXPECT_EQ(depth, 8);
    if (f == nullptr || x < 0 || y < 0 || x >= w || y >= h)
        return 0xff;
    return f[(size_t)y * pitch + x];
}

std::vector<BYTE> frame_copy(void)
{
    int h = 0, pitch = 0;
    const BYTE *f = canvas_screen_frame(nullptr, &h, nullptr, &pitch);
    return f ? std::vector<BYTE>(f, f + (size_t)pitch * h) : std::vector<BYTE>();
}

/* Pixels of an 8-bit frame that differ from the text drawn at (x, y) in
   the library's 8x8 font, in slot fg on slot bg; only the first `width`
   columns count (a later text may cover the rest). */
int text_mismatches(int x, int y, const char *text, int fg, int bg = 0, int width = -1)
{
    int len = (int)strlen(text);
    BITMAP *glyphs = create_bitmap_ex(8, 8 * len, 8);
    if (glyphs == nullptr)
        return -1;
    clear_to_color(glyphs, 0);
    textout_ex(glyphs, font, text, 0, 0, 1, 0);
    if (width < 0)
        width = 8 * len;
    int bad = 0;
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < width; c++)
            bad += pixel(x + c, y + r) != (getpixel(glyphs, c, r) ? fg : bg);
    destroy_bitmap(glyphs);
    return bad;
}

/* Pixels of the rectangle (x0, y0)-(x1, y1) not in slot `slot`. */
int fill_mismatches(int x0, int y0, int x1, int y1, int slot)
{
    int bad = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            bad += pixel(x, y) != slot;
    return bad;
}

class StatusbarTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_EQ(platform_init(1), 0); }
    void TearDown() override
    {
        statusbar_destroy();
        fx.reset();
    }
    void open(int mode) { fx = open_screen(mode); }
    std::unique_ptr<FixtureCanvas> fx;
};

/* ---- colours ---- */

TEST_F(StatusbarTest, ColoursGoAfterTheMachineColoursAt8BitsAndFromSlot0Above)
{
    for (int mode : {5, 13, 8}) {
        open(mode);
        int first = host_vga_modes[mode].bits == 8 ? 16 : 0;
        for (int k = 0; k < STATUSBAR_COLOR_COUNT; k++) {
            EXPECT_EQ(statusbar_color(k), first + k) << "mode " << mode;
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(fx->canvas->host.palette[first + k][c], kTable[k][c])
                    << mode << " colour " << k;
        }
        statusbar_destroy();
        fx.reset();
    }
}

TEST_F(StatusbarTest, ColoursPastSlot255TakeTheNearestPaletteEntry)
{
    BYTE pal[256][4] = {};
    pal[9][0] = pal[9][1] = 63; /* yellow, the motor-on colour */
    pal[40][1] = 63;            /* green, the green LED */
    statusbar_set_colors(252, pal);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(statusbar_color(k), 252 + k);
        EXPECT_EQ(memcmp(pal[252 + k], kTable[k], 3), 0) << "colour " << k;
    }
    EXPECT_EQ(statusbar_color(5), 9);
    EXPECT_EQ(statusbar_color(7), 40);
    EXPECT_EQ(statusbar_color(8), 0) << "no colour 8";
}

/* ---- speed ---- */

TEST_F(StatusbarTest, SpeedIsRoundedAndTheWarpMarkFollowsWarp)
{
    open(5);
    ASSERT_EQ(statusbar_is_shown(), 1) << "640 x 480 leaves room in automatic mode";
    statusbar_show_speed(99.5f, 9.4f, 0);
    EXPECT_EQ(text_mismatches(kBar + 2, 2, " 100%", kText), 0);
    EXPECT_EQ(text_mismatches(kBar + 2 + 44, 2, " 9fps", kText), 0);
    EXPECT_EQ(fill_mismatches(kBar + 2 + 88, 2, kBar + 2 + 95, 9, 0), 0) << "no warp mark";
    BYTE r, g, b;
    ASSERT_EQ(canvas_screen_read_rgb(kBar + 2 + 8 + 3, 3, &r, &g, &b), 0); /* inside the "1" */
    EXPECT_EQ(pixel(kBar + 2 + 8 + 3, 3), kText);
    EXPECT_EQ(r, canvas_screen_vga_to_8bit(55));

    statusbar_show_speed(99.4f, 50.0f, 1);
    EXPECT_EQ(text_mismatches(kBar + 2, 2, "  99%", kText), 0);
    EXPECT_EQ(text_mismatches(kBar + 2 + 44, 2, "50fps", kText), 0);
    EXPECT_EQ(text_mismatches(kBar + 2 + 88, 2, "W", kText), 0) << "the widget ends after the W";

    /* Longer texts in warp, then short ones: nothing of the long ones is
       left between them. */
    statusbar_show_speed(12345.0f, 512.0f, 1);
    statusbar_show_speed(100.0f, 50.0f, 0);
    EXPECT_EQ(text_mismatches(kBar + 2, 2, " 100%", kText), 0);
    EXPECT_EQ(fill_mismatches(kBar + 2 + 40, 2, kBar + 2 + 43, 9, 0), 0);
    EXPECT_EQ(fill_mismatches(kBar + 2 + 84, 2, kBar + 2 + 95, 9, 0), 0);
}

/* Frame timing's default chores show the measured speed, once at the end
   of each window of 101 frames, with the window's values. */
TEST_F(StatusbarTest, FrameTimingShowsTheSpeedOncePerMeasuredWindow)
{
    open(5);
    static unsigned long long now = 1000000;
    static const vsync_clock_t clock = {[] { return now; }, [](unsigned long us) { now += us; }};
    vsync_set_chores(nullptr);
    vsync_set_clock(&clock);
    vsync_init(nullptr);
    vsync_set_machine_rates(50.0, 982800);
    ASSERT_EQ(resources_set_value("WarpMode", 1), 0);
    /* Each frame takes 20 ms and one frame of cycles: 100 percent, 50 fps. */
    auto run_frames = [&](int n) {
        for (int i = 0; i < n; i++) {
            now += 20000;
            maincpu_clk += 19656;
            vsync_end_of_frame(nullptr, 0);
        }
    };
    run_frames(100);
    EXPECT_EQ(fill_mismatches(kBar, 0, kBar + 319, 11, 0), 0) << "nothing before the first window";
    run_frames(1);
    /* The first window after the start is not evaluated. */
    EXPECT_EQ(text_mismatches(kBar + 2, 2, "   0%", kText), 0);
    EXPECT_EQ(text_mismatches(kBar + 2 + 44, 2, " 0fps", kText), 0);
    EXPECT_EQ(text_mismatches(kBar + 2 + 88, 2, "W", kText), 0);
    run_frames(100);
    EXPECT_EQ(text_mismatches(kBar + 2, 2, "   0%", kText), 0) << "not yet the next window";
    run_frames(1);
    EXPECT_EQ(text_mismatches(kBar + 2, 2, " 100%", kText), 0);
    EXPECT_EQ(text_mismatches(kBar + 2 + 44, 2, "50fps", kText), 0);
    vsync_shutdown();
    vsync_set_clock(nullptr);
}

/* ---- drives ---- */

TEST_F(StatusbarTest, DriveLedColoursAndTrack)
{
    open(5);
    const int green_first[2] = {1, 0};
    ui_enable_drive_status(3, green_first);
    ui_show_drive_led(0, 1);
    /* The LED: bar (228-235, 4-6). */
    EXPECT_EQ(fill_mismatches(kBar + 228, 4, kBar + 235, 6, kGreen), 0);
    EXPECT_EQ(fill_mismatches(388, 4, 395, 6, kGreen), 0);
    EXPECT_EQ(pixel(kBar + 228, 3), 0);
    EXPECT_EQ(pixel(kBar + 236, 4), 0);
    const int red[2] = {0, 0};
    ui_enable_drive_status(3, red);
    EXPECT_EQ(fill_mismatches(388, 4, 395, 6, kRed), 0);
    ui_show_drive_led(0, 0);
    EXPECT_EQ(fill_mismatches(388, 4, 395, 6, kLedOff), 0);

    /* Half-tracks shown as the track with one decimal. */
    struct {
        double half_track;
        const char *track, *decimal;
    } cases[] = {{37.0, "18", "5"}, {36.0, "18", "0"}, {2.0, " 1", "0"}, {84.0, "42", "0"}};
    for (const auto &c : cases) {
        ui_show_drive_track(0, 0, c.half_track);
        EXPECT_EQ(text_mismatches(kBar + 180 + 2, 2, "8", kLabel), 0);
        EXPECT_EQ(text_mismatches(kBar + 180 + 14, 2, c.track, kText), 0) << c.half_track;
        EXPECT_EQ(text_mismatches(kBar + 180 + 30, 2, ".", kText, 0, 6), 0);
        EXPECT_EQ(text_mismatches(kBar + 180 + 36, 2, c.decimal, kText), 0) << c.half_track;
    }

    /* Drive 9's widget starts at bar x 250. */
    ui_show_drive_track(1, 0, 36.0);
    EXPECT_EQ(fill_mismatches(kBar + 240, 2, kBar + 251, 9, 0), 0);
    EXPECT_EQ(text_mismatches(kBar + 250 + 2, 2, "9", kLabel), 0);
    EXPECT_EQ(text_mismatches(kBar + 250 + 14, 2, "18", kText), 0);
    EXPECT_EQ(fill_mismatches(kBar + 250 + 48, 4, kBar + 250 + 55, 6, kLedOff), 0);
}

TEST_F(StatusbarTest, ClearedMaskBitEmptiesTheWidgetAndDrives10And11HaveNone)
{
    open(5);
    const int green[2] = {1, 1};
    ui_enable_drive_status(3, green);
    ui_show_drive_led(1, 1);
    EXPECT_EQ(fill_mismatches(kBar + 298, 4, kBar + 305, 6, kGreen), 0);
    ui_enable_drive_status(1, green);
    ui_show_drive_led(1, 1); /* the drive core still reports the LED */
    EXPECT_EQ(fill_mismatches(kBar + 250, 2, kBar + 309, 9, 0), 0);
    ui_show_drive_track(1, 0, 40.0);
    EXPECT_EQ(fill_mismatches(kBar + 250, 2, kBar + 309, 9, 0), 0);

    std::vector<BYTE> before = frame_copy();
    ui_show_drive_led(2, 1);
    ui_show_drive_track(3, 0, 20.0);
    ui_show_drive_led(3, 1);
    EXPECT_EQ(frame_copy(), before);

    /* Without the bar nothing is drawn. */
    statusbar_destroy();
    ui_show_drive_led(0, 1);
    statusbar_show_speed(50.0f, 25.0f, 1);
    ui_show_tape_present(1);
    EXPECT_EQ(frame_copy(), before);
}

/* ---- tape ---- */

/* The motor box, bar (122-129, 2-8), for each control state: '#' the box
   colour, '.' the symbol. */
struct TapeCase {
    int control;
    const char *box; /* 7 rows of 8 */
};
// clang-format off
const TapeCase kTapeCases[] = {
    {0, "########"   /* stop */
        "########"
        "##....##"
        "##....##"
        "##....##"
        "########"
        "########"},
    {1, "########"   /* play */
        "##.#####"
        "##..####"
        "##...###"
        "##..####"
        "##.#####"
        "########"},
    {2, "########"   /* forward */
        "#.##.###"
        "##.##.##"
        "###.##.#"
        "##.##.##"
        "#.##.###"
        "########"},
    {3, "########"   /* rewind */
        "###.##.#"
        "##.##.##"
        "#.##.###"
        "##.##.##"
        "###.##.#"
        "########"},
    {4, "########"   /* record: the play symbol */
        "##.#####"
        "##..####"
        "##...###"
        "##..####"
        "##.#####"
        "########"},
    {5, "########"   /* any other state: none */
        "########"
        "########"
        "########"
        "########"
        "########"
        "########"},
};
// clang-format on

int box_mismatches(const TapeCase &c, int box_slot)
{
    int bad = 0;
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 8; x++)
            bad += pixel(kBar + 122 + x, 2 + y) != (c.box[y * 8 + x] == '#' ? box_slot : kSymbol);
    return bad;
}

TEST_F(StatusbarTest, TapeMotorControlSymbolsRecordMarkAndCounter)
{
    open(5);
    ui_show_tape_present(1);
    ui_show_tape_counter(7);
    for (int motor : {1, 0}) {
        ui_show_tape_motor(motor);
        for (const TapeCase &c : kTapeCases) {
            ui_show_tape_control(c.control);
            EXPECT_EQ(box_mismatches(c, motor ? kMotorOn : kMotorOff), 0)
                << "control " << c.control << ", motor " << motor;
            EXPECT_EQ(
                fill_mismatches(kBar + 132, 4, kBar + 134, 6, c.control == 4 ? kRed : kSymbol), 0)
                << "record mark, control " << c.control;
        }
    }
    EXPECT_EQ(text_mismatches(kBar + 112, 2, "T", kLabel), 0);
    EXPECT_EQ(text_mismatches(kBar + 112 + 26, 2, "007", kText), 0);
    ui_show_tape_counter(999);
    EXPECT_EQ(text_mismatches(kBar + 112 + 26, 2, "999", kText), 0);

    ui_show_tape_present(0);
    EXPECT_EQ(fill_mismatches(kBar + 112, 2, kBar + 165, 9, 0), 0) << "no tape, no widget";
}

/* ---- other depths ---- */

TEST_F(StatusbarTest, At32BitsTheBarIsConvertedThroughTheHardwarePalette)
{
    open(13);
    const int green[2] = {1, 0};
    ui_enable_drive_status(1, green);
    ui_show_drive_led(0, 1);
    statusbar_show_speed(100.0f, 50.0f, 0);
    int pitch = 0;
    const BYTE *f = canvas_screen_frame(nullptr, nullptr, nullptr, &pitch);
    ASSERT_NE(f, nullptr);
    for (int y = 4; y <= 6; y++)
        for (int x = 388; x <= 395; x++) {
            DWORD v;
            memcpy(&v, f + (size_t)y * pitch + (size_t)x * 4, 4);
            ASSERT_EQ(v & 0xffffff, 0x00ff00u) << x << "," << y << ": (0, 63, 0) is pure green";
        }
    BYTE r, g, b;
    ASSERT_EQ(canvas_screen_read_rgb(kBar + 2 + 8 + 3, 3, &r, &g, &b), 0); /* the "1" of 100 */
    EXPECT_EQ(r, canvas_screen_vga_to_8bit(55));
    EXPECT_EQ(g, r);
    EXPECT_EQ(b, r);
    ASSERT_EQ(canvas_screen_read_rgb(kBar + 1, 1, &r, &g, &b), 0);
    EXPECT_EQ(r | g | b, 0);
}

/* A mode of another depth moves the colours to other slots: what the bar
   showed comes back in the new ones. */
TEST_F(StatusbarTest, BarIsRedrawnWhenItsColoursMove)
{
    open(13);
    const int green[2] = {1, 0};
    ui_enable_drive_status(1, green);
    ui_show_drive_led(0, 1);
    statusbar_show_speed(100.0f, 50.0f, 0);
    ASSERT_EQ(resources_set_value("VGAMode", 5), 0);
    host_video_to_graphics();
    EXPECT_EQ(fill_mismatches(388, 4, 395, 6, kGreen), 0);
    EXPECT_EQ(text_mismatches(kBar + 2, 2, " 100%", kText), 0);
}

/* ---- the canvas under the bar ---- */

TEST_F(StatusbarTest, RefreshLeavesTheBarsLinesAlone)
{
    open(5);
    statusbar_show_speed(100.0f, 50.0f, 1);
    auto *db = fx->canvas->draw_buffer;
    for (unsigned y = 0; y < 272; y++)
        memset(db->buffer + y * db->width, (int)(y % 15) + 1, db->width);
    /* Screen row r of the area shows frame-buffer row r - 5. */
    auto area_shows_rows_from = [&](int first_row) {
        int bad = 0;
        for (int y = first_row; y < 25; y++)
            for (int x = 200; x < 250; x++)
                bad += pixel(x, y) != (BYTE)((y - 5) % 15 + 1);
        return bad;
    };

    std::vector<BYTE> before = frame_copy();
    host_canvas_refresh(fx->canvas, 104, 0, 200, 5, 50, 20);
    EXPECT_EQ(area_shows_rows_from(12), 0) << "drawn from row 12 on";
    std::vector<BYTE> after = frame_copy();
    int pitch = 640;
    EXPECT_EQ(memcmp(after.data(), before.data(), (size_t)12 * pitch), 0)
        << "the bar's lines are as they were";
    EXPECT_EQ(
        memcmp(after.data() + 25 * pitch, before.data() + 25 * pitch, (size_t)(480 - 25) * pitch),
        0)
        << "7 rows shorter";

    host_canvas_refresh(fx->canvas, 104, 0, 200, 2, 50, 10);
    EXPECT_EQ(frame_copy(), after) << "an area wholly under the bar draws nothing";

    ASSERT_EQ(resources_set_value("ShowStatusbar", 0), 0);
    EXPECT_EQ(fill_mismatches(kBar, 0, kBar + 319, 11, 0), 0) << "hidden: the blank bar";
    host_canvas_refresh(fx->canvas, 104, 0, 200, 5, 50, 20);
    EXPECT_EQ(area_shows_rows_from(5), 0) << "hidden: drawn from row 5";
}

/* ---- showing and hiding ---- */

TEST_F(StatusbarTest, In320x200TheBarShowsOnlyWhenSetTo1)
{
    open(0);
    EXPECT_EQ(statusbar_is_shown(), 0);
    statusbar_show_speed(100.0f, 50.0f, 1);
    int picture = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 320; x++)
            picture += pixel(x, y) == fx->index_at(x, y);
    EXPECT_EQ(picture, 320 * 12) << "the picture's top 12 lines show";

    ASSERT_EQ(resources_set_value("ShowStatusbar", 1), 0);
    EXPECT_EQ(statusbar_is_shown(), 1);
    EXPECT_EQ(text_mismatches(2, 2, " 100%", kText), 0) << "the bar at x 0";
    EXPECT_EQ(fill_mismatches(0, 0, 319, 1, 0), 0);
    ASSERT_EQ(resources_set_value("ShowStatusbar", 0), 0);
    EXPECT_EQ(fill_mismatches(0, 0, 319, 11, 0), 0) << "hidden: the blank bar, until the redraw";
}

/* Alt+F5 on the booted machine: the bar appears over the top 12 lines of
   the 320 x 200 mode, and pressed again it goes and the next frames equal
   those drawn before it was ever shown. The line cache is on, so only
   changed lines reach the screen: the picture under the bar comes back
   only through the full redraw that hiding asks for. */
std::vector<std::vector<BYTE>> plain_frames;
int phase = 0, phase_frames = 0;

void alt_f5(void)
{
    keyboard_inject_key(0x38, 0, 1); /* left Alt */
    keyboard_inject_key(0x3F, 0, 1); /* F5 */
    keyboard_inject_key(0x3F, 0, 0);
    keyboard_inject_key(0x38, 0, 0);
}

int show_statusbar(void)
{
    int v = -1;
    resources_get_value("ShowStatusbar", &v);
    return v;
}

int alt_f5_poll(void *data)
{
    if (phase == 0) {
        if (c64machine_screen_text().find("READY.") == std::string::npos)
            return 0;
        int w = 0, h = 0, depth = 0;
        if (canvas_screen_frame(&w, &h, &depth, nullptr) == nullptr || w != 320 || h != 200 ||
            depth != 8)
            c64machine_exit(false, "not the 320 x 200 mode at 8 bits");
        if (statusbar_is_shown())
            c64machine_exit(false, "the bar shows in 320 x 200 with ShowStatusbar 2");
        phase = 1;
    }
    phase_frames++;
    if (phase == 1) {
        /* Two seconds of frames: the cursor shows and hides. */
        std::vector<BYTE> f = frame_copy();
        bool known = false;
        for (const auto &p : plain_frames)
            known = known || p == f;
        if (!known)
            plain_frames.push_back(f);
        int background = 0, bar_slots = 0;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 320; x++) {
                background += pixel(x, y) == (mem_read(0xD021) & 15);
                bar_slots += pixel(x, y) >= 16;
            }
        if (background == 0 || bar_slots != 0)
            c64machine_exit(false, "the top lines do not show the picture");
        if (phase_frames == 100) {
            alt_f5();
            phase = 2;
            phase_frames = 0;
        }
    } else if (phase == 2 && phase_frames == 30) {
        if (show_statusbar() != 1 || !statusbar_is_shown())
            c64machine_exit(false, "Alt+F5 did not set ShowStatusbar 1");
        int outside = 0;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 320; x++)
                outside += pixel(x, y) != 0 && (pixel(x, y) < 16 || pixel(x, y) > 23);
        if (outside != 0)
            c64machine_exit(false,
                            std::to_string(outside) + " pixels of the top lines are not the bar's");
        if (text_mismatches(2 + 88, 2, "W", kText) != 0)
            c64machine_exit(false, "no warp mark on the bar");
        alt_f5();
        phase = 3;
        phase_frames = 0;
    } else if (phase == 3 && phase_frames == 30) {
        if (show_statusbar() != 0)
            c64machine_exit(false, "Alt+F5 again did not set ShowStatusbar 0");
        std::vector<BYTE> f = frame_copy();
        for (const auto &p : plain_frames)
            if (p == f)
                c64machine_exit(true, "the frame equals one drawn without the bar");
        c64machine_exit(false, "the frame differs from every frame drawn without the bar");
    }
    return 0;
}

TEST(StatusbarMachine, AltF5ShowsTheBarAndAgainHidesIt)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    EXPECT_EXIT(
        {
            c64machine_start_on_screen(roms, {{"VICIIVideoCache", "1"}});
            c64machine_deadline(40 * C64MACHINE_PAL_SECOND, "no verdict in time");
            c64machine_poll(C64MACHINE_PAL_SECOND, C64MACHINE_PAL_FRAME, alt_f5_poll, nullptr);
            c64machine_run();
        },
        ::testing::ExitedWithCode(0), "child ok: the frame equals one drawn without the bar");
}

/* ---- a real window ---- */

/* The same bar in the headless run and in the window. */
void draw_sample_bar(void)
{
    const int colors[2] = {1, 0};
    ui_enable_drive_status(3, colors);
    ui_show_drive_led(0, 1);
    ui_show_drive_led(1, 1);
    ui_show_drive_track(0, 0, 37.0);
    ui_show_drive_track(1, 0, 2.0);
    ui_show_tape_present(1);
    ui_show_tape_motor(1);
    ui_show_tape_control(4);
    ui_show_tape_counter(123);
    statusbar_show_speed(99.5f, 50.0f, 1);
}

/* Runs only inside the virtual X server of the test below. */
TEST(StatusbarWindowChild, DrawTheBarAndDump)
{
    const char *out = getenv("ZEMU_STATUSBAR_X11_DUMP");
    if (out == nullptr)
        GTEST_SKIP() << "runs only under StatusbarTest.WindowShowsTheHeadlessBar";
    ASSERT_EQ(platform_init(0), 0);
    ASSERT_FALSE(platform_is_headless()) << "no X display";
    std::unique_ptr<FixtureCanvas> fx = open_screen(5);
    draw_sample_bar();
    platform_wait_us(700000); /* let the library's thread show the window */
    ASSERT_EQ(host_test::run_with_env({"xwd", "-name", host_test::kTitle, "-silent", "-out", out},
                                      nullptr),
              0);
    statusbar_destroy();
}

TEST_F(StatusbarTest, WindowShowsTheHeadlessBar)
{
    if (!ZemuProc::in_path("xvfb-run") || !ZemuProc::in_path("xwd"))
        GTEST_SKIP() << "xvfb-run or xwd is not installed";
    TestTempDir tmp;
    std::string dump = tmp.file("window.xwd");
    std::string env = "ZEMU_STATUSBAR_X11_DUMP=" + dump;
    std::string self = host_test::self_path();
    ASSERT_FALSE(self.empty());
    ASSERT_EQ(host_test::run_with_env({"xvfb-run", "-a", "-s", "-screen 0 800x600x24", self,
                                       "--gtest_filter=StatusbarWindowChild.DrawTheBarAndDump"},
                                      env.c_str()),
              0)
        << "the program under the virtual X server failed";

    open(5);
    draw_sample_bar();
    host_test::XwdImage img;
    ASSERT_TRUE(img.load(dump)) << "no window was dumped";
    const int m = CANVAS_SCREEN_MARGIN;
    ASSERT_EQ(img.width, 640 + 2 * m);
    ASSERT_EQ(img.height, 480 + 2 * m);
    int differ = 0, lit = 0;
    for (int y = 0; y < STATUSBAR_HEIGHT; y++)
        for (int x = 0; x < 640; x++) {
            BYTE rgb[3];
            ASSERT_EQ(canvas_screen_read_rgb(x, y, &rgb[0], &rgb[1], &rgb[2]), 0);
            differ += memcmp(img.at(x + m, y + m), rgb, 3) != 0;
            lit += (rgb[0] | rgb[1] | rgb[2]) != 0;
        }
    EXPECT_EQ(differ, 0) << "the window's top strip differs from the headless bar";
    EXPECT_GT(lit, 300) << "the bar has widgets";
}

} // namespace
