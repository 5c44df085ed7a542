/* sound_program_test.cpp - the built program's sound from the outside:
 * console runs on the free ROMs, stopped with a hang-up once the log says
 * what the case waits for. The device log lines for the options and the
 * video standards, the oversampling from the configuration file, unknown
 * and unavailable devices, the recording device, the WAV file of a run
 * (header, lengths, growing while it plays, read by soxi), the help texts,
 * a refused second-SID address; the cycle-exact engine's set-up lines and
 * the silent machine's level in a WAV file; SID-player mode heard in a
 * WAV file (its tones measured); and, where a sound card exists, real-time
 * playback in the windowed program under a virtual X server. */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "framework/types.h"
#include "support/freeroms.h"
#include "support/zemuproc.h"
#include "spectrum.h"
#include "velox_text.h"

extern char **environ;

namespace
{

DWORD dword_at(const std::string &f, size_t at)
{
    return (DWORD)(BYTE)f[at] | (DWORD)(BYTE)f[at + 1] << 8 | (DWORD)(BYTE)f[at + 2] << 16
           | (DWORD)(BYTE)f[at + 3] << 24;
}

/* The output of a command, its exit status in *status. */
std::string capture(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int rc = pclose(p);
    if (status != nullptr)
        *status = rc;
    return out;
}

class SoundProgram : public FreeRomsTest
{
  protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        if (access(zemuproc_built().c_str(), X_OK) != 0)
            GTEST_SKIP() << "the built zemu is not available";
    }

    /* Runs the program in console mode in the directory of `proc` (its
       working directory too) until its log holds `wait_for` (at most 15 s),
       then hangs it up. The raw wait status, -1 when it did not end. */
    int run(ZemuProc &proc, const std::vector<std::string> &more, const std::string &wait_for,
            int linger_ms = 0)
    {
        std::vector<std::string> args = {"-console", "-directory", roms, "-logfile",
                                         proc.file("zemu.log")};
        args.insert(args.end(), more.begin(), more.end());
        pid_t pid = proc.start(args, proc.dir().c_str());
        if (pid < 0)
            return -1;
        for (int i = 0; i < 1500 && proc.log().find(wait_for) == std::string::npos; i++)
            zemuproc_sleep_ms(10);
        if (linger_ms > 0)
            zemuproc_sleep_ms(linger_ms);
        return ZemuProc::wait(pid, 20000, SIGHUP);
    }

    /* A run ended by the hang-up: the exit handlers ran (status 255). */
    static void expect_hung_up(int status, const std::string &log)
    {
        ASSERT_NE(status, -1) << "did not end: " << log;
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << log;
        EXPECT_EQ(WEXITSTATUS(status), 255) << log;
    }

    static bool has(const std::string &log, const std::string &text)
    {
        return log.find(text) != std::string::npos;
    }
};

/* ---- the device's log lines ---- */

struct LogCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> texts;
};

class SoundProgramLog : public SoundProgram, public ::testing::WithParamInterface<LogCase> {};

TEST_P(SoundProgramLog, TheOpenedDeviceLineFollowsTheOptions)
{
    const LogCase &c = GetParam();
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    std::vector<std::string> args = {"-sounddev", "dummy"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    int status = run(proc, args, "Sound: Opened device");
    std::string log = proc.log();
    expect_hung_up(status, log);
    for (const std::string &t : c.texts)
        EXPECT_TRUE(has(log, t)) << t << "\n" << log;
    EXPECT_TRUE(has(log, "Sound: Closing device `dummy'\n")) << log;
}

const std::string kOpened = "Sound: Opened device `dummy', speed ";

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundProgramLog,
    ::testing::Values(
        LogCase{"Pal", {}, {kOpened + "22050Hz, fragment size 23ms, buffer size 116ms\n"}},
        LogCase{"Ntsc", {"-ntsc"}, {kOpened + "22050Hz, fragment size 23ms, buffer size 116ms\n"}},
        LogCase{"Stereo",
                {"-sidstereo"},
                {kOpened + "22050Hz, fragment size 23ms, buffer size 116ms, stereo\n"}},
        LogCase{"Rate7999", {"-soundrate", "7999"}, {kOpened + "22050Hz"}},
        LogCase{"Rate50001", {"-soundrate", "50001"}, {kOpened + "22050Hz"}},
        LogCase{"Rate8000", {"-soundrate", "8000"}, {"fragment size 32ms, buffer size 128ms\n"}},
        LogCase{"Rate48000", {"-soundrate", "48000"}, {"fragment size 21ms, buffer size 106ms\n"}},
        LogCase{"Buffer99", {"-soundbufsize", "99"}, {"buffer size 116ms\n"}},
        LogCase{"Buffer1001", {"-soundbufsize", "1001"}, {"buffer size 116ms\n"}},
        LogCase{"Buffer500", {"-soundbufsize", "500"}, {"buffer size 510ms\n"}},
        /* the engine's options reach their settings by the prefix rule */
        LogCase{"CyclonOptions", {"-cyclonsamp", "2", "-cyclonpass", "50"}, {kOpened}}),
    [](const ::testing::TestParamInfo<LogCase> &info) { return info.param.name; });

TEST_F(SoundProgram, OversamplingFromTheConfigurationFileIsForSampleEnginesOnly)
{
    for (const char *engine : {"0", "1"}) {
        SCOPED_TRACE(engine);
        ZemuProc proc(true);
        ASSERT_TRUE(proc.ok());
        std::ofstream(proc.file("zemurc")) << "[C64]\nSoundOversample=5\n";
        int status = run(proc, {"-sounddev", "dummy", "-sidengine", engine}, "Sound: Opened device");
        std::string log = proc.log();
        expect_hung_up(status, log);
        EXPECT_TRUE(has(log, "Sound: Opened device `dummy'")) << log;
        if (engine[0] == '0')
            EXPECT_TRUE(has(log, "Sound: Using 8x oversampling\n")) << log;
        else
            EXPECT_FALSE(has(log, "Using")) << log;
    }
}

TEST_F(SoundProgram, AnUnknownDeviceTurnsSoundOffAndTheMachineRunsOn)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = run(proc, {"-sounddev", "nosuch"}, "not supported", 200);
    std::string log = proc.log();
    expect_hung_up(status, log);
    EXPECT_TRUE(has(log, "Sound: device 'nosuch' not found or not supported.\n")) << log;
    EXPECT_FALSE(has(log, "Opened device")) << log;
}

TEST_F(SoundProgram, WithoutASoundCardTheDefaultDeviceFailsCleanly)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = run(proc, {}, "allegro'.", 200);
    std::string log = proc.log();
    if (has(log, "Sound: Opened device `allegro'"))
        GTEST_SKIP() << "this machine has a sound card";
    expect_hung_up(status, log);
    EXPECT_TRUE(has(log, "Starting up Allegro sound...  \nFailed: ")) << log;
    EXPECT_TRUE(has(log, "Sound: initialization failed for device `allegro'.\n")) << log;
}

/* ---- the recording device ---- */

TEST_F(SoundProgram, TheRecordingDeviceOpensAndClosesBesideThePlaybackDevice)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = run(proc, {"-sounddev", "dummy", "-soundrecdev", "wav", "-soundrecarg", "rec.wav"},
                     "Opened recording device");
    std::string log = proc.log();
    expect_hung_up(status, log);
    EXPECT_TRUE(has(log, "Sound: Opened recording device device `wav'\n")) << log;
    EXPECT_TRUE(has(log, "Sound: Closing device `dummy'\nSound: Closing recording device `wav'\n"))
        << log;
    EXPECT_EQ(proc.file("rec.wav").empty(), false);
    EXPECT_EQ(TestTempDir::read(proc.file("rec.wav")).substr(0, 4), "RIFF");
}

TEST_F(SoundProgram, RawFileAndRecordedWavHoldTheSameSamples)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = run(proc,
                     {"-sounddev", "fs", "-soundarg", "a.raw", "-soundrecdev", "wav",
                      "-soundrecarg", "rec.wav"},
                     "Opened recording device", 500);
    expect_hung_up(status, proc.log());
    std::string raw = TestTempDir::read(proc.file("a.raw"));
    std::string wav = TestTempDir::read(proc.file("rec.wav"));
    ASSERT_GT(wav.size(), 44u);
    EXPECT_GT(raw.size(), 0u);
    EXPECT_EQ(raw, wav.substr(44));
}

/* ---- the WAV file of a run ---- */

TEST_F(SoundProgram, WavWithoutAnArgumentWritesZemusndWavInTheWorkingDirectory)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    const std::string path = proc.file("zemusnd.wav");
    std::vector<std::string> args = {"-console", "-directory", roms, "-logfile",
                                     proc.file("zemu.log"), "-sounddev", "wav"};
    pid_t pid = proc.start(args, proc.dir().c_str());
    ASSERT_GT(pid, 0);
    /* While it plays the file grows; the lengths are placeholders. */
    std::string first, later;
    for (int i = 0; i < 1500 && first.size() <= 44; i++, zemuproc_sleep_ms(10))
        first = TestTempDir::read(path);
    for (int i = 0; i < 1500 && later.size() <= first.size(); i++, zemuproc_sleep_ms(10))
        later = TestTempDir::read(path);
    int status = ZemuProc::wait(pid, 20000, SIGHUP);
    expect_hung_up(status, proc.log());
    ASSERT_GT(first.size(), 44u);
    EXPECT_GT(later.size(), first.size());
    EXPECT_EQ(first.substr(4, 4), "llll");
    EXPECT_EQ(first.substr(40, 4), "llll");

    std::string f = TestTempDir::read(path);
    ASSERT_GE(f.size(), 44u);
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
    const unsigned char fmt[] = {0x10, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0,
                                 0x44, 0xAC, 0, 0, 2, 0, 0x10, 0};
    EXPECT_EQ(f.substr(16, 20), std::string((const char *)fmt, sizeof fmt));
    EXPECT_EQ(f.substr(36, 4), "data");
    EXPECT_EQ(dword_at(f, 40), f.size() - 44);
    EXPECT_EQ(dword_at(f, 4), f.size() - 44 + 36);
    EXPECT_EQ((f.size() - 44) % 1024, 0u) << "whole fragments of 512 samples";

    if (!ZemuProc::in_path("soxi"))
        GTEST_SKIP() << "soxi is not installed (scripts/setup.sh)";
    int rc = 0;
    EXPECT_EQ(capture("soxi -c '" + path + "'", &rc), "1\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(capture("soxi -r '" + path + "'"), "22050\n");
    EXPECT_EQ(capture("soxi -s '" + path + "'"), std::to_string((f.size() - 44) / 2) + "\n");
}

TEST_F(SoundProgram, StereoWavHasTwoChannels)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = run(proc, {"-sounddev", "wav", "-soundarg", "st.wav", "-sidstereo"},
                     "Sound: Opened device", 300);
    expect_hung_up(status, proc.log());
    const std::string path = proc.file("st.wav");
    std::string f = TestTempDir::read(path);
    ASSERT_GE(f.size(), 44u);
    EXPECT_EQ(f[22], 2);
    EXPECT_EQ(f.substr(28, 4), std::string("\x88\x58\x01\x00", 4));
    EXPECT_EQ(f[32], 4);
    EXPECT_EQ(dword_at(f, 40), f.size() - 44);
    EXPECT_EQ((f.size() - 44) % 2048, 0u) << "whole stereo fragments";
    if (!ZemuProc::in_path("soxi"))
        GTEST_SKIP() << "soxi is not installed (scripts/setup.sh)";
    EXPECT_EQ(capture("soxi -c '" + path + "'"), "2\n");
}

/* ---- the Velox engine ---- */

/* The reset leaves the volume at 0 and the free Kernal stores 0 into
   $D418: every sample is 0. */
TEST_F(SoundProgram, VeloxAfterTheResetWritesSilence)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = run(proc, {"-sidengine", "0", "-sounddev", "wav"}, "Sound: Opened device", 1000);
    expect_hung_up(status, proc.log());
    std::string f = TestTempDir::read(proc.file("zemusnd.wav"));
    ASSERT_GT(f.size(), 44u + 8 * 1024u) << "several fragments";
    EXPECT_EQ(f.find_first_not_of('\0', 44), std::string::npos);
}

/* Once a frame the "dump" device gets the state text: the clock, the
   volume and the voice-3 switch, then one line per voice. */
TEST_F(SoundProgram, VeloxDumpsItsStateOncePerFrame)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = run(proc, {"-sidengine", "0", "-sounddev", "dump", "-soundarg", "v.sid"},
                     "Sound: Opened device", 1000);
    expect_hung_up(status, proc.log());
    std::ifstream in(proc.file("v.sid"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);

    std::vector<long> clocks;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("#SID: ", 0) != 0)
            continue; /* a store: clocks, register, byte */
        velox_text::Head h;
        ASSERT_TRUE(velox_text::parse(lines[i], &h)) << "line " << i << ": " << lines[i];
        clocks.push_back(h.clk);
        EXPECT_EQ(h.volume, 0) << "the volume after the reset";
        ASSERT_LT(i + 3, lines.size());
        for (int n = 0; n < 3; n++) {
            velox_text::Voice v;
            ASSERT_TRUE(velox_text::parse(lines[i + 1 + n], &v)) << lines[i + 1 + n];
            EXPECT_EQ(v.number, n);
        }
        i += 3;
    }
    ASSERT_GE(clocks.size(), 10u) << "frames";
    /* The flush waits for the instruction under way. */
    for (size_t i = 1; i < clocks.size(); i++)
        EXPECT_NEAR(clocks[i] - clocks[i - 1], 19656, 10) << "one PAL frame, flush " << i;
}

/* ---- options ---- */

TEST_F(SoundProgram, HelpListsEverySoundAndSidOptionWithItsText)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = proc.run({"-help"});
    ASSERT_NE(status, -1);
    std::string out = proc.out();
    const char *entries[] = {
        "-sound\n\tEnable sound playback\n",
        "+sound\n\tDisable sound playback\n",
        "-soundrate <value>\n\tSet sound sample rate to <value> Hz\n",
        "-soundbufsize <value>\n\tSet sound buffer size to <value> msec\n",
        "-sounddev <name>\n\tSpecify sound driver\n",
        "-soundarg <args>\n\tSpecify initialization parameters for sound driver\n",
        "-soundrecdev <name>\n\tSpecify recording sound driver\n",
        "-soundrecarg <args>\n\tSpecify initialization parameters for recording sound driver\n",
        "-soundsync <sync>\n\tSet sound speed adjustment (0: flexible, 1: adjusting, 2: exact)\n",
        "-sidengine <engine>\n\tSpecify SID engine (0: Velox, 1: Cyclon)\n",
        "-sidstereo\n\tEnable second SID\n",
        "-sidstereoaddress <base address>\n\tSpecify base address for 2nd SID\n",
        "-sidmodel <model>\n\tSpecify SID model (0: 6581, 1: 8580, 2: 8580 + digi boost)\n",
        "-sidfilters\n\tEmulate SID filters\n",
        "+sidfilters\n\tDo not emulate SID filters\n",
        "-cyclonsamp <method>\n\tCyclon sampling method (0: fast, 1: interpolating, 2: "
        "resampling)\n",
        "-cyclonpass <percent>\n\tCyclon resampling passband in percentage of total bandwidth "
        "(0 - 90)\n",
    };
    for (const char *e : entries)
        EXPECT_TRUE(has(out, std::string("\n") + e)) << e;
}

TEST_F(SoundProgram, ASecondSidAddressOutsideTheIoAreasIsRefused)
{
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    int status = proc.run({"-console", "-directory", roms, "-sidstereoaddress", "53248"});
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_TRUE(has(proc.err(), "Argument '53248' not valid for option `-sidstereoaddress'."))
        << proc.err();
}

/* ---- the cycle-exact engine ---- */

struct EngineLogCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> lines; /* in this order */
};

class CyclonProgramLog : public SoundProgram, public ::testing::WithParamInterface<EngineLogCase> {};

/* The engine's line is on the general log: no name, no prefix. */
TEST_P(CyclonProgramLog, TheEngineLogsItsSetUp)
{
    const EngineLogCase &c = GetParam();
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    std::vector<std::string> args = {"-sounddev", "dummy"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    int status = run(proc, args, c.lines.back());
    std::string log = proc.log();
    expect_hung_up(status, log);
    size_t at = 0;
    for (const std::string &line : c.lines) {
        size_t found = log.find("\n" + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + 1;
    }
}

const std::string kResampling = "Cyclon: MOS6581, filter on, sampling rate 22050Hz - resampling, ";

INSTANTIATE_TEST_SUITE_P(
    Cases, CyclonProgramLog,
    ::testing::Values(
        EngineLogCase{"Defaults", {}, {"Cyclon: MOS6581, filter on, sampling rate 22050Hz - fast"}},
        EngineLogCase{"Interpolating8580",
                      {"-sidmodel", "1", "+sidfilters", "-cyclonsamp", "1"},
                      {"Cyclon: MOS8580, filter off, sampling rate 22050Hz - interpolating"}},
        EngineLogCase{"Resampling", {"-cyclonsamp", "2"}, {kResampling + "pass to 9922Hz"}},
        EngineLogCase{"Passband50",
                      {"-cyclonsamp", "2", "-cyclonpass", "50"},
                      {kResampling + "pass to 5512Hz"}},
        EngineLogCase{"Passband100Clamped",
                      {"-cyclonsamp", "2", "-cyclonpass", "100"},
                      {kResampling + "pass to 9922Hz"}},
        /* 8000 Hz at 110 % is 7272 Hz for the engine: too low for the FIR */
        EngineLogCase{"OutOfSpec",
                      {"-cyclonsamp", "2", "-soundrate", "8000", "-speed", "110"},
                      {"Cyclon: Out of spec, increase sampling rate or decrease maximum speed",
                       "Sound: Cannot initialize SID engine"}}),
    [](const ::testing::TestParamInfo<EngineLogCase> &info) { return info.param.name; });

struct SilenceCase {
    const char *name;
    std::vector<std::string> args;
    int sample;
};

class CyclonSilence : public SoundProgram, public ::testing::WithParamInterface<SilenceCase> {};

/* The booted machine leaves the SID alone (volume 0). Without filters the
   6581's output keeps the DC level of its mixer, which the external
   filter's high-pass would have taken off: -280065 / 11. */
TEST_P(CyclonSilence, TheSilentMachineWritesItsLevel)
{
    const SilenceCase &c = GetParam();
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    std::vector<std::string> args = {"-sounddev", "wav", "-soundarg", "quiet.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    int status = run(proc, args, "Sound: Opened device", 500);
    expect_hung_up(status, proc.log());
    std::string f = TestTempDir::read(proc.file("quiet.wav"));
    ASSERT_GT(f.size(), 44u + 4096u) << proc.log();
    const BYTE lo = (BYTE)(c.sample & 0xFF), hi = (BYTE)((c.sample >> 8) & 0xFF);
    for (size_t i = 44; i + 1 < f.size(); i += 2)
        ASSERT_TRUE((BYTE)f[i] == lo && (BYTE)f[i + 1] == hi)
            << "sample " << (i - 44) / 2 << ": " << (int)(int16_t)((BYTE)f[i] | (BYTE)f[i + 1] << 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CyclonSilence,
    ::testing::Values(SilenceCase{"Defaults", {}, 0},
                      SilenceCase{"NoFilters6581", {"+sidfilters"}, -25460}, /* 8C 9C */
                      SilenceCase{"NoFilters8580", {"-sidmodel", "1", "+sidfilters"}, 0}),
    [](const ::testing::TestParamInfo<SilenceCase> &info) { return info.param.name; });

/* ---- SID-player mode into a WAV file ---- */

/* A version-2 PAL PSID at $1000. Its init puts voice 1 on a triangle at
   440 Hz (frequency register $1D44 on the PAL clock) with attack 0,
   sustain 15, volume 15 and the gate on; its play routine, called once a
   frame, switches to 880 Hz ($3A89) at its 50th call. */
std::string psid_two_tones(void)
{
    const BYTE code[] = {
        /* $1000 init */
        0xA9, 0x44, 0x8D, 0x00, 0xD4, 0xA9, 0x1D, 0x8D, 0x01, 0xD4, /* frequency $1D44 */
        0xA9, 0x00, 0x8D, 0x05, 0xD4, 0xA9, 0xF0, 0x8D, 0x06, 0xD4, /* attack 0, sustain 15 */
        0xA9, 0x0F, 0x8D, 0x18, 0xD4, 0xA9, 0x11, 0x8D, 0x04, 0xD4, /* volume 15; triangle, gate */
        0xA9, 0x32, 0x8D, 0xFF, 0x10, 0x60,                         /* 50 calls to go; RTS */
        /* $1024 play */
        0xCE, 0xFF, 0x10, 0xD0, 0x0A,                               /* DEC count; BNE done */
        0xA9, 0x89, 0x8D, 0x00, 0xD4, 0xA9, 0x3A, 0x8D, 0x01, 0xD4, /* frequency $3A89 */
        0x60,                                                       /* done: RTS */
    };
    std::string f = "PSID";
    auto be16 = [&f](unsigned v) {
        f.push_back((char)(v >> 8));
        f.push_back((char)(v & 0xFF));
    };
    be16(2);      /* version */
    be16(0x7C);   /* data offset */
    be16(0x1000); /* load */
    be16(0x1000); /* init */
    be16(0x1024); /* play */
    be16(1);      /* songs */
    be16(1);      /* start song */
    be16(0);      /* speed: 0 = the video chip's interrupt */
    be16(0);
    for (const char *text : {"Two Tones", "Tester", "2026"}) {
        std::string t = text;
        t.resize(32, '\0');
        f += t;
    }
    be16(0x0004); /* flags: PAL */
    f.push_back(0);
    f.push_back(0);
    be16(0);
    std::string data((const char *)code, sizeof code);
    data.resize(0x100, '\0');
    return f + data;
}

struct PlayerCase {
    const char *name;
    std::vector<std::string> args;
};

class SidPlayerWav : public SoundProgram, public ::testing::WithParamInterface<PlayerCase> {};

/* "zemu -zsid -console -sounddev wav -soundarg tune.wav tune.sid", hung up
   once the file holds 3 s: 440 Hz from 0.3 s to 0.8 s, 880 Hz from 1.3 s
   to 1.8 s, each within 1 % and louder than -30 dBFS. */
TEST_P(SidPlayerWav, TheTuneIsHeardInTheFile)
{
    const PlayerCase &c = GetParam();
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    std::ofstream(proc.file("tune.sid"), std::ios::binary) << psid_two_tones();
    std::vector<std::string> args = {"-zsid", "-console", "-directory", roms, "-logfile",
                                     proc.file("zemu.log"), "-sounddev", "wav", "-soundarg",
                                     "tune.wav"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("tune.sid");
    pid_t pid = proc.start(args, proc.dir().c_str());
    ASSERT_GT(pid, 0);
    const size_t three_seconds = 44 + 3 * 44100 * 2;
    const std::string path = proc.file("tune.wav");
    for (int i = 0; i < 3000 && TestTempDir::read(path).size() < three_seconds; i++)
        zemuproc_sleep_ms(10);
    int status = ZemuProc::wait(pid, 20000, SIGHUP);
    std::string log = proc.log();
    expect_hung_up(status, log);
    std::string f = TestTempDir::read(path);
    ASSERT_GE(f.size(), three_seconds) << log;

    if (ZemuProc::in_path("soxi")) {
        EXPECT_EQ(capture("soxi -r '" + path + "'"), "44100\n");
        EXPECT_EQ(capture("soxi -c '" + path + "'"), "1\n");
        EXPECT_EQ(capture("soxi -b '" + path + "'"), "16\n");
    } else {
        ADD_FAILURE() << "soxi is not installed (scripts/setup.sh)";
    }

    std::vector<int16_t> samples((f.size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = (int16_t)((BYTE)f[44 + 2 * i] | (BYTE)f[45 + 2 * i] << 8);
    struct {
        double from, to, hz;
    } spans[] = {{0.3, 0.8, 440.0}, {1.3, 1.8, 880.0}};
    for (auto &span : spans) {
        SCOPED_TRACE(std::to_string(span.from) + " s");
        size_t from = (size_t)(span.from * 44100), to = (size_t)(span.to * 44100);
        std::vector<double> x = spectrum::without_mean(samples.data() + from, to - from);
        spectrum::Spectrum sp(x, 44100);
        EXPECT_NEAR(sp.peak_hz(), span.hz, 0.01 * span.hz);
        EXPECT_GE(spectrum::rms_dbfs(x), -30.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, SidPlayerWav,
    ::testing::Values(PlayerCase{"CyclonFast", {}},
                      PlayerCase{"CyclonResampling", {"-cyclonsamp", "2"}},
                      PlayerCase{"Velox", {"-sidengine", "0"}}),
    [](const ::testing::TestParamInfo<PlayerCase> &info) { return info.param.name; });

/* ---- real-time playback ---- */

/* Starts a command in a process group of its own, output to `out`; the
   process id (= the group), or -1. */
pid_t spawn_group(const std::vector<std::string> &args, const std::string &out)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

/* Ends the group: the hang-up ends the program through its exit handlers,
   then whatever is left of the X server and its script goes. */
void end_group(pid_t group)
{
    kill(-group, SIGHUP);
    zemuproc_sleep_ms(1000);
    kill(-group, SIGTERM);
    waitpid(group, nullptr, 0);
}

/* Where a sound card exists: the windowed program under a virtual X server
   plays 3 s at 100 % speed without running dry, and the emulated time (the
   samples a recording device got) keeps up with the wall clock. */
TEST_F(SoundProgram, TheWindowedProgramPlaysInRealTime)
{
    if (!ZemuProc::in_path("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed";
    ZemuProc proc;
    ASSERT_TRUE(proc.ok());
    const std::string log = proc.file("zemu.log"), rec = proc.file("rec.wav");
    pid_t group = spawn_group({"xvfb-run", "-a", "-s", "-screen 0 800x600x24", proc.program(),
                               "-directory", roms, "-logfile", log, "-speed", "100", "-sounddev",
                               "allegro", "-soundrecdev", "wav", "-soundrecarg", rec},
                              proc.file("output"));
    ASSERT_GT(group, 0);
    std::string l;
    for (int i = 0; i < 2000; i++, zemuproc_sleep_ms(10)) {
        l = TestTempDir::read(log);
        if (has(l, "Opened recording device") || has(l, "Failed: ") || has(l, "Sound: "))
            break;
    }
    if (!has(l, "Sound: Opened device `allegro'")) {
        end_group(group);
        GTEST_SKIP() << "the real-time device cannot open here (no sound card):\n"
                     << l.substr(l.find("Starting up Allegro") != std::string::npos
                                     ? l.find("Starting up Allegro")
                                     : 0);
    }
    zemuproc_sleep_ms(3000);
    end_group(group);
    l = TestTempDir::read(log);
    EXPECT_FALSE(has(l, "Buffer drained")) << l;
    std::string f = TestTempDir::read(rec);
    ASSERT_GE(f.size(), 44u);
    double seconds = (double)(f.size() - 44) / 2.0 / 22050.0;
    EXPECT_NEAR(seconds, 3.0, 0.05 * 3.0) << l;
}

} // namespace
