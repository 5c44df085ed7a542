/* c64input_audit_test.cpp - input paths of the whole machine, started the
 * way the program starts it with its command line parsed (console mode, the
 * free replacement ROMs on the system-file path, no frame pacing):
 * - "-keybuf" types into the Kernal's buffer only from one second of
 *   machine time on, in portions of at most 10 characters, each while the
 *   count at $C6 is 0, and BASIC runs the typed line;
 * - keys pressed through the key-matrix entry points while a recording
 *   made with event_record_start/event_record_stop runs are played back by
 *   a second run with "-playback" to the same memory and screen.
 * Every run is a child process (gtest death-test fork). The free BASIC
 * answers arithmetic with an error, so the typed lines print strings. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/initcmdline.h"
#include "app/machine.h"
#include "app/main.h"
#include "drive/drive.h"
#include "framework/alarm.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "host/host.h"
#include "machine/c64.h"
#include "machine/kbd.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/c64machine.h"
#include "support/freeroms.h"
#include "support/tempdir.h"

namespace
{

const cycle_count_t SECOND = C64MACHINE_PAL_SECOND;
const cycle_count_t FRAME = C64MACHINE_PAL_FRAME;

/* The program's start-up up to the CPU loop, with the given arguments
   parsed after the settings (as the configuration file would be). */
void start_with_args(const std::string &roms, std::vector<std::string> args,
                     const std::string &event_dir = "")
{
    std::vector<c64machine_setting_t> settings;
    if (!event_dir.empty())
        settings.push_back({"EventSnapshotDir", event_dir});
    c64machine_start_with(roms, settings, args);
}

/* A repeating check on the main alarm context that survives clock jumps
   (a snapshot read moves the clock): it always re-arms from the current
   clock. */
alarm_t *tick_alarm = nullptr;
int (*tick_func)(void) = nullptr;
cycle_count_t tick_interval = 0;

void tick_handler(cycle_count_t offset, void *data)
{
    alarm_unset(tick_alarm);
    if (tick_func() == 0)
        alarm_set(tick_alarm, maincpu_clk + tick_interval);
}

void tick_every(cycle_count_t first, cycle_count_t interval, int (*fn)(void))
{
    if (tick_alarm == nullptr)
        tick_alarm = alarm_new(maincpu_alarm_context, "AuditTick", tick_handler, nullptr);
    tick_func = fn;
    tick_interval = interval;
    alarm_set(tick_alarm, first);
}

/* ---- "-keybuf" ---- */

const char *const KEYBUF_TEXT = "PRINT \"HI\":PRINT \"THERE\"\r"; /* 25 characters */
const cycle_count_t KEYBUF_START = (cycle_count_t)(19656.0 * 50.124542124542124);

int last_pending = -1;
BYTE last_count = 0;
size_t typed_so_far = 0;
std::vector<int> portions;
bool ready_before_start = false;
std::string keybuf_error;

/* Runs before every instruction: a change of the feeder's queue happened
   in the frame step just before; it must have found $C6 at 0, moved at
   most 10 characters, the next ones of the text, not before the start
   clock. */
void keybuf_watch(WORD pc)
{
    int pending = kbdbuf_pending();
    BYTE count = c64_ram[0xC6];
    if (last_pending >= 0 && pending != last_pending && keybuf_error.empty()) {
        int moved = last_pending - pending;
        if (maincpu_clk < KEYBUF_START)
            keybuf_error = "typed before the start clock at " + std::to_string(maincpu_clk);
        else if (last_count != 0)
            keybuf_error = "typed while $C6 was " + std::to_string(last_count);
        else if (moved < 1 || moved > 10 || count != moved)
            keybuf_error = "portion of " + std::to_string(moved) + ", $C6 " + std::to_string(count);
        else if (memcmp(&c64_ram[0x277], KEYBUF_TEXT + typed_so_far, (size_t)moved) != 0)
            keybuf_error = "wrong characters in the buffer";
        else {
            portions.push_back(moved);
            typed_so_far += (size_t)moved;
        }
    }
    last_pending = pending;
    last_count = count;
}

int keybuf_check(void)
{
    std::string text = c64machine_screen_text();
    if (maincpu_clk < KEYBUF_START) {
        if (text.find("READY.") != std::string::npos)
            ready_before_start = true;
        if (c64_ram[0xC6] != 0 || kbdbuf_pending() != 25)
            c64machine_exit(false, "typed early:\n" + text);
        return 0;
    }
    if (!keybuf_error.empty())
        c64machine_exit(false, keybuf_error + "\n" + text);
    bool shown = text.find("PRINT \"HI\":PRINT \"THERE\"") != std::string::npos &&
                 text.find("\nHI      ") != std::string::npos &&
                 text.find("\nTHERE   ") != std::string::npos;
    if (!shown) {
        if (maincpu_clk > KEYBUF_START + 3 * SECOND)
            c64machine_exit(false, "not shown:\n" + text);
        return 0;
    }
    std::string got;
    for (int n : portions)
        got += std::to_string(n) + " ";
    bool ok = ready_before_start && got == "10 10 5 " && kbdbuf_pending() == 0;
    c64machine_exit(ok, ok ? "keybuf"
                           : "portions " + got + (ready_before_start ? "" : "(no prompt before)") +
                                 "\n" + text);
}

[[noreturn]] void child_keybuf(const std::string &roms)
{
    start_with_args(roms, {"-keybuf", "PRINT \"HI\":PRINT \"THERE\"\\0d"});
    if (kbdbuf_pending() != 25)
        c64machine_exit(false, "queued " + std::to_string(kbdbuf_pending()));
    c64machine_watch_pc(keybuf_watch);
    tick_every(FRAME, FRAME / 4, keybuf_check);
    c64machine_run();
}

/* ---- event recording and "-playback" ---- */

/* PRINT "HI" and RETURN as matrix positions (row, column); -1 marks the
   left shift held around the next key. */
struct key_step_t {
    int row, column, shift;
};
const key_step_t TYPED[] = {
    {5, 1, 0}, {2, 1, 0}, {4, 1, 0}, {4, 7, 0}, {2, 6, 0}, /* PRINT */
    {7, 4, 0},                                              /* space */
    {7, 3, 1}, {3, 5, 0}, {4, 1, 0}, {7, 3, 1},             /* "HI" */
    {0, 1, 0},                                              /* RETURN */
};
const int NTYPED = (int)(sizeof TYPED / sizeof TYPED[0]);

const cycle_count_t REC_START = 2 * SECOND;           /* recording starts */
const cycle_count_t REC_CAPTURE = REC_START + 2 * SECOND; /* state compared */
const cycle_count_t REC_STOP = REC_CAPTURE + SECOND / 2;  /* recording stops */

std::string rec_dir;
int rec_step = 0;
int rec_phase = 0;

std::string state_file(void)
{
    return rec_dir + "/state.bin";
}

/* RAM, the registers and the clock at the capture point. */
std::string machine_state(void)
{
    std::string s((const char *)c64_ram, 0x10000);
    char regs[96];
    snprintf(regs, sizeof regs, "pc=%04X a=%02X x=%02X y=%02X sp=%02X clk=%llu",
             (unsigned)maincpu_regs.pc, maincpu_regs.a, maincpu_regs.x, maincpu_regs.y,
             maincpu_regs.sp, (unsigned long long)maincpu_clk);
    return s + regs;
}

alarm_t *capture_alarm = nullptr;

void capture_trap(WORD pc, void *data)
{
    std::string *out = (std::string *)data;
    *out = machine_state();
}

std::string captured;

void capture_handler(cycle_count_t offset, void *data)
{
    alarm_unset(capture_alarm);
    interrupt_maincpu_trigger_trap(capture_trap, &captured);
}

void arm_capture(void)
{
    if (capture_alarm == nullptr)
        capture_alarm = alarm_new(maincpu_alarm_context, "AuditCapture", capture_handler, nullptr);
    alarm_set(capture_alarm, REC_CAPTURE);
}

/* One key step every three frames: press (with the shift first), then
   release. */
int record_tick(void)
{
    switch (rec_phase) {
    case 0: /* at the prompt: start recording */
        if (c64machine_screen_text().find("READY.") == std::string::npos)
            c64machine_exit(false, "no prompt");
        if (event_record_start() != 0)
            c64machine_exit(false, "record start");
        rec_phase = 1;
        return 0;
    case 1:
        if (!event_record_active())
            c64machine_exit(false, "not recording");
        rec_phase = 2;
        return 0;
    case 2: { /* key down */
        const key_step_t &k = TYPED[rec_step];
        if (k.shift)
            kbd_set_key(1, 7, 1);
        kbd_set_key(k.row, k.column, 1);
        rec_phase = 3;
        return 0;
    }
    case 3: { /* key up */
        const key_step_t &k = TYPED[rec_step];
        kbd_set_key(k.row, k.column, 0);
        if (k.shift)
            kbd_set_key(1, 7, 0);
        rec_phase = ++rec_step < NTYPED ? 2 : 4;
        return 0;
    }
    case 4: /* wait for the capture, then stop */
        if (maincpu_clk < REC_STOP || captured.empty())
            return 0;
        if (event_record_stop() != 0)
            c64machine_exit(false, "record stop");
        rec_phase = 5;
        return 0;
    default: {
        if (event_record_active())
            c64machine_exit(false, "still recording");
        std::string screen = c64machine_screen_text();
        if (screen.find("PRINT \"HI\"") == std::string::npos ||
            screen.find("\nHI    ") == std::string::npos)
            c64machine_exit(false, "keys not typed:\n" + screen);
        std::ofstream f(state_file(), std::ios::binary);
        f << captured;
        f.close();
        c64machine_exit(f.good(), "recorded");
    }
    }
}

[[noreturn]] void child_record(const std::string &roms)
{
    start_with_args(roms, {}, rec_dir);
    arm_capture();
    tick_every(REC_START, 3 * FRAME, record_tick);
    c64machine_run();
}

bool playback_seen = false;

int playback_tick(void)
{
    if (event_playback_active()) {
        if (!playback_seen) {
            playback_seen = true;
            /* The start snapshot has set the clock back to the recording's
               start. */
            if (maincpu_clk >= REC_CAPTURE)
                c64machine_exit(false, "playback started late");
            arm_capture();
        }
        return 0;
    }
    if (!playback_seen) {
        if (maincpu_clk > 3 * SECOND)
            c64machine_exit(false, "playback did not start");
        return 0;
    }
    /* Playback has reached the recording's stop. */
    std::ifstream f(state_file(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string want = ss.str();
    if (captured.empty() || want.size() != captured.size())
        c64machine_exit(false, "no state captured");
    for (size_t i = 0; i < 0x10000; i++)
        if (want[i] != captured[i]) {
            char buf[64];
            snprintf(buf, sizeof buf, "RAM differs at $%04zX", i);
            c64machine_exit(false, buf + std::string("\n") + c64machine_screen_text());
        }
    if (want.substr(0x10000) != captured.substr(0x10000))
        c64machine_exit(false, "registers: " + want.substr(0x10000) + " vs " +
                                   captured.substr(0x10000));
    std::string screen = c64machine_screen_text();
    bool ok = screen.find("\nHI    ") != std::string::npos;
    c64machine_exit(ok, ok ? "played back" : "screen:\n" + screen);
}

[[noreturn]] void child_playback(const std::string &roms)
{
    start_with_args(roms, {"-playback"}, rec_dir);
    tick_every(FRAME, FRAME, playback_tick);
    c64machine_run();
}

class C64InputAudit : public FreeRomsTest
{
  protected:
    TestTempDir tmp;
    std::string dir;
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
    }
};

} // namespace

TEST_F(C64InputAudit, KeybufOptionTypesInPortionsAfterTheStartClock)
{
    EXPECT_EXIT(child_keybuf(roms), ::testing::ExitedWithCode(0), "child ok: keybuf");
}

TEST_F(C64InputAudit, RecordedMatrixKeysPlayBackToTheSameScreen)
{
    rec_dir = dir;
    EXPECT_EXIT(child_record(roms), ::testing::ExitedWithCode(0), "child ok: recorded");
    ASSERT_EQ(access((dir + "/start.zsf").c_str(), R_OK), 0);
    ASSERT_EQ(access((dir + "/end.zsf").c_str(), R_OK), 0);
    EXPECT_EXIT(child_playback(roms), ::testing::ExitedWithCode(0), "child ok: played back");
}
