/* viciiboot_test.cpp - the whole program started with the free replacement
 * ROMs: after the boot the VIC-II's frame buffer shows the start screen,
 * border, background and every text cell drawn from the character ROM in
 * its colour-RAM colour; the registers read as the Kernal left them; a
 * screenshot of the screen is a BMP file that a standard image reader
 * (ImageMagick's identify, when installed) opens as 384 x 271. Runs in a
 * child process (the machine's start-up happens once per process). */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/machine.h"
#include "app/main.h"
#include "drive/drive.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/freeroms.h"
#include "support/tempdir.h"
#include "video/raster.h"
#include "video/screenshot.h"
#include "video/vicii.h"
#include "video/viciitypes.h"

namespace
{

[[noreturn]] void child_done(bool ok, const std::string &what)
{
    fprintf(stderr, "%s%s\n", ok ? "child ok: " : "child FAILED: ", what.c_str());
    _exit(ok ? 0 : 1);
}

void start_machine(const std::string &roms)
{
    console_mode = 1;
    maincpu_int_status_new();
    c64_setup_context();
    drive_setup_context();
    machine_maincpu_init();
    sysfile_init("C64");
    if (init_register_resources() < 0 || init_register_options() < 0 || resources_set_defaults() < 0)
        child_done(false, "registration");
    if (resources_set_value("Directory", roms.c_str()) != 0)
        child_done(false, "Directory");
    resources_set_value("WarpMode", 1);
    log_init();
    if (init_modules() < 0)
        child_done(false, "modules");
}

std::string shot_name;
alarm_t *check_alarm = nullptr;

void screen_check(cycle_count_t offset, void *data)
{
    raster_t *r = &vicii.raster;
    const raster_line_geometry_t *g = raster_line_geometry(r);
    const BYTE *fb = raster_frame_buffer(r);
    if (fb == nullptr)
        child_done(false, "no frame buffer");
    auto px = [&](int line, int x) { return fb[(size_t)line * g->line_length + g->extra_border_left + x]; };

    int border = vicii_peek(0xD020) & 0x0F;
    int bg = vicii_peek(0xD021) & 0x0F;
    char msg[160];
    if (px(20, 0) != border || px(100, 10) != border || px(51, 31) != border) {
        snprintf(msg, sizeof msg, "border %d / %d", px(100, 10), border);
        child_done(false, msg);
    }
    /* Screen at $0400, characters from the ROM at $1000 of bank 0. */
    int bad_cells = 0;
    for (int row = 0; row < 25; row++) {
        for (int col = 0; col < 40; col++) {
            BYTE code = c64_ram[0x400 + row * 40 + col];
            int fg = c64_color_ram[row * 40 + col] & 0x0F;
            bool cell_ok = true;
            for (int rc = 0; rc < 8 && cell_ok; rc++) {
                BYTE pat = c64_chargen_rom[code * 8 + rc];
                for (int i = 0; i < 8; i++) {
                    int want = (pat >> (7 - i)) & 1 ? fg : bg;
                    if (px(51 + row * 8 + rc, 32 + col * 8 + i) != want) {
                        cell_ok = false;
                        break;
                    }
                }
            }
            if (!cell_ok)
                bad_cells++;
        }
    }
    /* The cursor may blink between the drawing and this check. */
    if (bad_cells > 1) {
        snprintf(msg, sizeof msg, "%d text cells differ", bad_cells);
        child_done(false, msg);
    }
    if ((vicii_read(0xD020) & 0xF0) != 0xF0 || (vicii_read(0xD021) & 0xF0) != 0xF0 || vicii_read(0xD016) != 0xC8
        || vicii_read(0xD018) != 0x15 || vicii_read(0xD02F) != 0xFF || vicii_read(0xD03F) != 0xFF)
        child_done(false, "register reads");

    if (screenshot_save("BMP", shot_name.c_str(), (canvas_t *)vicii_get_canvas()) < 0)
        child_done(false, "screenshot");
    FILE *f = fopen(shot_name.c_str(), "rb");
    char magic[2] = {0, 0};
    if (f == nullptr || fread(magic, 1, 2, f) != 2 || magic[0] != 'B' || magic[1] != 'M')
        child_done(false, "BMP file");
    fclose(f);
    child_done(true, "screen");
}

[[noreturn]] void child_screen(const std::string &roms)
{
    start_machine(roms);
    check_alarm = alarm_new(maincpu_alarm_context, "Check", screen_check, nullptr);
    /* Line 0, cycle 1 of a frame 2.5 s after the reset: the previous
       frame has just been built. */
    cycle_count_t frame = 312 * 63;
    alarm_set(check_alarm, (2 * 985248 / frame + 25) * frame + 1);
    maincpu_run();
}

extern "C" char **environ;

/* Runs `identify -format "%w %h"` on the file; false when the program
   cannot be started. The output goes to `out`. */
bool identify_size(const std::string &file, std::string &out, int &status)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::string fmt = "%w %h";
    char *argv[] = {(char *)"identify", (char *)"-format", fmt.data(), (char *)file.c_str(), nullptr};
    pid_t pid;
    int rc = posix_spawnp(&pid, "identify", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fds[0]);
    waitpid(pid, &status, 0);
    return true;
}

} // namespace

TEST(ViciiBoot, FrameBufferShowsTheStartScreen)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    TestTempDir tmp;
    ASSERT_TRUE(tmp.ok());
    shot_name = tmp.file("screen.bmp");
    EXPECT_EXIT(child_screen(roms), ::testing::ExitedWithCode(0), "child ok: screen");

    std::string file = access(shot_name.c_str(), F_OK) == 0 ? shot_name : shot_name + ".bmp";
    std::string size;
    int status = -1;
    if (access(file.c_str(), F_OK) != 0) {
        ADD_FAILURE() << "no screenshot file";
    } else if (!identify_size(file, size, status)) {
        fprintf(stderr, "identify not installed: the image reader check is skipped\n");
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "identify refused the screenshot";
        EXPECT_EQ(size, "384 271");
    }
}
