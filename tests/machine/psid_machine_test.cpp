/* psid_machine_test.cpp - the SID player on the whole machine: start-up in
 * SID-player mode with the free replacement ROMs, the Kernal's reset
 * entering the relocated driver through the autostart block, and a tune
 * whose play routine counts its calls in RAM. The count must follow the
 * raster interrupt (once per frame) or the CIA1 timer (about 60 per
 * second) on PAL and NTSC, and the player's frame counter the frames.
 * Each case starts the machine in a child process. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/initcmdline.h"
#include "app/machine.h"
#include "app/main.h"
#include "drive/drive.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "host/host.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "machine/psid.h"
#include "support/freeroms.h"
#include "support/tempdir.h"

namespace {

typedef std::vector<BYTE> bytes_t;

/* A version-2 PSID: init at $4000 (RTS), play at $4001 counts its calls
   in $0402/$0403. The data occupies page $40, so the driver goes to
   $4100, the start of the longest free run. */
bytes_t counting_tune(WORD flags, DWORD speed)
{
    bytes_t f = {'P', 'S', 'I', 'D', 0, 2, 0, 0x7C};
    auto be16 = [&f](unsigned v) {
        f.push_back((BYTE)(v >> 8));
        f.push_back((BYTE)v);
    };
    be16(0x4000);           /* load */
    be16(0x4000);           /* init */
    be16(0x4001);           /* play */
    be16(1);                /* songs */
    be16(1);                /* start song */
    be16(speed >> 16);
    be16(speed & 0xFFFF);
    for (const char *text : {"Counter", "Test", "Nobody"}) {
        std::string t = text;
        t.resize(32, '\0');
        f.insert(f.end(), t.begin(), t.end());
    }
    be16(flags);
    f.push_back(0); /* start page: search */
    f.push_back(0);
    be16(0);
    const BYTE code[] = {
        0x60,             /* $4000 init: rts */
        0xEE, 0x02, 0x04, /* $4001 play: inc $0402 */
        0xD0, 0x03,       /*             bne done */
        0xEE, 0x03, 0x04, /*             inc $0403 */
        0x60,             /* done:       rts */
    };
    f.insert(f.end(), code, code + sizeof code);
    f.resize(f.size() + 256 - sizeof code, 0);
    return f;
}

[[noreturn]] void child_done(bool ok, const std::string &what)
{
    fprintf(stderr, "%s%s\n", ok ? "child ok: " : "child FAILED: ", what.c_str());
    _exit(ok ? 0 : 1);
}

/* The start-up of the program up to the running CPU, in SID-player and
   console mode, with the ROMs from rom_dir and no speed limit. */
void child_start_machine(const std::string &rom_dir, const std::string &sid)
{
    zsid_mode = 1;
    console_mode = 1;
    static char arg0[] = "zemu";
    static char *argv[] = {arg0, nullptr};
    int argc = 1;
    main_register_program();
    host_startup(&argc, argv);
    maincpu_int_status_new();
    c64_setup_context();
    drive_setup_context();
    machine_maincpu_init();
    if (sysfile_init(MACHINE_NAME) < 0 || init_register_resources() < 0
        || init_register_options() < 0 || resources_set_defaults() < 0)
        child_done(false, "registration");
    if (resources_set_value("Directory", rom_dir.c_str()) != 0)
        child_done(false, "Directory");
    resources_set_value("WarpMode", 1);
    log_init_with_file(tmpfile());
    if (c64_load_psid(sid.c_str()) < 0)
        child_done(false, "load");
    if (init_modules() < 0)
        child_done(false, "init_modules");
}

struct RateCase {
    const char *what;
    WORD flags;           /* video standard bits */
    DWORD speed;          /* 1: CIA1 timer */
    int video_standard;   /* expected after the driver's installation */
    double per_second;    /* expected play calls per emulated second */
};

[[noreturn]] void child_play_rate(const RateCase &c, const std::string &rom_dir,
                                  const std::string &sid)
{
    child_start_machine(rom_dir, sid);
    int standard = 0;
    resources_get_value("MachineVideoStandard", &standard);
    if (standard != c.video_standard)
        child_done(false, "video standard " + std::to_string(standard));

    /* The CPU loop's first reset: the player plants its block, the
       Kernal's reset routine finds it and jumps into the driver. */
    maincpu_reset();
    WORD pc = (WORD)(mem_read(0xFFFC) | (mem_read(0xFFFD) << 8));
    const cycle_count_t per_second = (cycle_count_t)c64_get_cycles_per_second();
    maincpu_bare_config_t warmup = {per_second / 5, -1, nullptr};
    maincpu_run_bare(pc, &warmup);
    static const BYTE signature[5] = {0xC3, 0xC2, 0xCD, 0x38, 0x30};
    if (memcmp(c64_ram + 0x8004, signature, 5) == 0)
        child_done(false, "the driver did not put $8000-$8008 back");

    const int seconds = 3;
    unsigned count0 = c64_ram[0x0402] | (c64_ram[0x0403] << 8);
    cycle_count_t clk0 = maincpu_clk;
    maincpu_bare_config_t play = {per_second * seconds, -1, nullptr};
    maincpu_run_bare(maincpu_regs.pc, &play);
    unsigned count1 = c64_ram[0x0402] | (c64_ram[0x0403] << 8);
    cycle_count_t elapsed = maincpu_clk - clk0;

    double expected = c.per_second * elapsed / per_second;
    double counted = (double)(count1 - count0);
    DWORD frames = psid_increment_frames() - 1;
    double frames_expected = (double)maincpu_clk / c64_timing.cycles_per_frame;
    std::string what = std::string(c.what) + ": " + std::to_string(count1 - count0) + " calls in "
                       + std::to_string(elapsed) + " cycles, expected "
                       + std::to_string(expected) + "; frames " + std::to_string(frames)
                       + ", expected " + std::to_string(frames_expected);
    bool ok = count0 > 0 && std::fabs(counted - expected) <= 1.0
              && std::fabs((double)frames - frames_expected) <= 1.0;
    child_done(ok, what);
}

class PsidMachineDeathTest : public FreeRomsTestWithParam<RateCase> {
protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(tmp.ok());
        sid = tmp.file("counter.sid");
        bytes_t content = counting_tune(GetParam().flags, GetParam().speed);
        FILE *f = fopen(sid.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    TestTempDir tmp;
    std::string sid;
};

TEST_P(PsidMachineDeathTest, PlayRoutineFollowsTheInterruptSource)
{
    EXPECT_EXIT(child_play_rate(GetParam(), roms, sid), ::testing::ExitedWithCode(0),
                "child ok: ");
}

INSTANTIATE_TEST_SUITE_P(
    PsidRates, PsidMachineDeathTest,
    ::testing::Values(
        RateCase{"PAL raster", 0x0004, 0, -1, 985248.0 / (312 * 63)},
        RateCase{"NTSC raster", 0x0008, 0, -2, 1022730.0 / (263 * 65)},
        RateCase{"PAL CIA timer", 0x0004, 1, -1, 985248.0 / 16422},
        RateCase{"NTSC CIA timer", 0x0008, 1, -2, 1022730.0 / 17046}),
    [](const ::testing::TestParamInfo<RateCase> &info) {
        std::string name = info.param.what;
        for (char &ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

} // namespace
