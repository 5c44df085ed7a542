/* sound_test.cpp - the sound core without the machine: the opening's
 * arithmetic and its failures, the recording device, both ways of making
 * samples (by clocks and by samples) with their overflows, oversampling,
 * the flush against a real-time device (drain, suspension for a while,
 * rate correction, speed hint, whole fragments), fades around suspend,
 * resume and warp, and the clocks after a snapshot or a clock-guard
 * rebase. The devices and engines are the fixture's fakes; the wall clock
 * is the test's. */
#include "sound_fixture.h"

#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "host/ui.h"

namespace {

using namespace sound_test;

// Common ground of the cases below. A case sets its resources first, then calls open_on, since the
// settings take effect only when a flush opens the device, and then drives the sound core with
// frame(), reading the result from the fakes file and rt and from the log.
class SoundCore : public SoundTest {
  protected:
    /* Sound on the device with a fake engine (by clocks for "SidEngine" 1,
       by samples for 0); the first flush opens it. */
    void open_on(const char *device, int engine = SID_ENGINE_CYCLON, int level = 1000)
    {
        // Both overrides are set whichever engine is asked for, so that a case can pick either
        // through "SidEngine" alone.
        sid_set_engine_override(SID_ENGINE_VELOX, &fake_sample_engine);
        sid_set_engine_override(SID_ENGINE_CYCLON, &fake_clock_engine);
        engine_level = level;
        ASSERT_EQ(resources_set_value("SidEngine", engine), 0);
        ASSERT_EQ(resources_set_value("SoundDeviceName", device), 0);
        frame();
        // A chip pointer exists only while sound is open, so this checks that the opening worked.
        // ASSERT ends only this helper, not the calling test, so the caller still runs on after a
        // failure here.
        ASSERT_NE(sound_get_psid(0), nullptr) << take_log();
    }

    /* Frames until the real-time device got a write of samples (not the
       prefill); at most 10. */
    void until_written(size_t writes_before)
    {
        // The limit turns a device that never gets samples into a failed check instead of an
        // endless loop. One frame makes about 440 samples at 22050 Hz, less than a fragment of
        // 512, so several frames can pass before a write.
        for (int i = 0; i < 10 && rt.writes.size() == writes_before; i++)
            frame();
        ASSERT_GT(rt.writes.size(), writes_before);
    }
};

/* ---- opening ---- */

struct FragmentCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char *name;
    int rate, buffer_ms;
    // Clocks per second and clocks per frame. Their quotient is the frame rate that sets the
    // fragment size, for example 985248 / 19656 = 50.
    long cps, cpf;
    // What the device must be asked for: the rate, the frames in a fragment and the number of
    // fragments.
    int speed, fragsize, fragnr;
};

class SoundFragments : public SoundCore, public ::testing::WithParamInterface<FragmentCase> {};

TEST_P(SoundFragments, RateFragmentAndCountFollowTheSettingsAndTheFrameRate)
{
    const FragmentCase &c = GetParam();
    ASSERT_EQ(resources_set_value("SoundSampleRate", c.rate), 0);
    ASSERT_EQ(resources_set_value("SoundBufferSize", c.buffer_ms), 0);
    // Must come before open_on, because the fragment arithmetic runs once, at the opening, with
    // the values set by then.
    sound_set_machine_parameter(c.cps, c.cpf);
    open_on("fakefile");
    EXPECT_EQ(file.speed, c.speed);
    EXPECT_EQ(file.fragsize, c.fragsize);
    EXPECT_EQ(file.fragnr, c.fragnr);
    // For 7999 and 50001 this shows that a rate out of range is replaced by 22050 in the resource
    // too, not just in the call to the device.
    EXPECT_EQ(setting("SoundSampleRate"), c.speed) << "the rate used is stored back";
}

// The count is the buffer's frames divided by the fragment, rounded up. For 8000 Hz, 8000 / 50 =
// 160 gives fragments of 256, and (800 + 255) / 256 = 4. For 500 ms, (11025 + 511) / 512 = 22. A
// buffer time of 99 or 1001 ms is out of range and gives the same count as 100 ms.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundFragments,
    ::testing::Values(
        /* 22050 / 50 = 441 -> 512; (2205 + 511) / 512 = 5 */
        FragmentCase{"Pal", 22050, 100, 985248, 19656, 22050, 512, 5},
        FragmentCase{"Ntsc", 22050, 100, 1022730, 17095, 22050, 512, 5},
        FragmentCase{"RateTooLow", 7999, 100, 985248, 19656, 22050, 512, 5},
        FragmentCase{"RateTooHigh", 50001, 100, 985248, 19656, 22050, 512, 5},
        FragmentCase{"Rate8000", 8000, 100, 985248, 19656, 8000, 256, 4},
        FragmentCase{"Rate48000", 48000, 100, 985248, 19656, 48000, 1024, 5},
        FragmentCase{"BufferTooShort", 22050, 99, 985248, 19656, 22050, 512, 5},
        FragmentCase{"BufferTooLong", 22050, 1001, 985248, 19656, 22050, 512, 5},
        FragmentCase{"Buffer500", 22050, 500, 985248, 19656, 22050, 512, 22},
        /* below one frame per second the fragment is the whole rate:
           32768, a count of 1 becomes 3 */
        FragmentCase{"CountOne", 22050, 100, 985248, 1970496, 22050, 32768, 3},
        /* 2.5 frames per second: 22050 / 2 -> 16384, a count of 2 */
        FragmentCase{"CountTwo", 22050, 1000, 985248, 394099, 22050, 16384, 3}),
    [](const ::testing::TestParamInfo<FragmentCase> &info) { return info.param.name; });

TEST_F(SoundCore, OpeningLogsTheDeviceAndClosingLogsItAgain)
{
    open_on("fakefile");
    std::string log = take_log();
    // 512 frames at 22050 Hz last 23.2 ms and the five fragments, 2560 frames, 116.1 ms. The log
    // shows both cut to whole milliseconds.
    EXPECT_TRUE(has(log, "Sound: Opened device `fakefile', speed 22050Hz, fragment size 23ms, "
                         "buffer size 116ms\n"))
        << log;
    EXPECT_EQ(file.param, "(none)") << "an empty argument counts as none";
    sound_close();
    EXPECT_TRUE(has(take_log(), "Sound: Closing device `fakefile'\n"));
    EXPECT_EQ(file.closes, 1);
    EXPECT_EQ(sound_get_psid(0), nullptr);
}

TEST_F(SoundCore, DeviceNamesMatchWithoutCaseAndTheArgumentIsHandedOver)
{
    ASSERT_EQ(resources_set_value("SoundDeviceArg", "out.raw"), 0);
    open_on("FakeFile");
    EXPECT_EQ(file.inits, 1);
    EXPECT_EQ(file.param, "out.raw");
}

TEST_F(SoundCore, StereoInterleavesTheChipsAndAMonoDeviceGetsOneChannel)
{
    ASSERT_EQ(resources_set_value("SidStereo", 1), 0);
    open_on("fakefile", SID_ENGINE_CYCLON, 7);
    EXPECT_TRUE(has(take_log(), "fragment size 23ms, buffer size 116ms, stereo\n"));
    EXPECT_EQ(file.channels, 2);
    EXPECT_EQ(engine_opens, 2);
    for (int i = 0; i < 5 && file.writes.empty(); i++)
        frame();
    ASSERT_FALSE(file.writes.empty());
    // Lengths are counted in single samples, not frames, so a stereo fragment of 512 frames is a
    // write of 1024.
    EXPECT_EQ(file.writes[0], 2 * 512);
    // Chip 0 plays the level 7 and chip 1 plays 1007, so swapped or doubled channels would show at
    // the first pair.
    for (size_t i = 0; i < file.samples.size(); i += 2) {
        ASSERT_EQ(file.samples[i], 7) << i;
        ASSERT_EQ(file.samples[i + 1], 1007) << i;
    }

    sound_close();
    take_log();
    // The close must come first, as this assignment wipes the fake's counters and recorded
    // samples. It also clears its options, so force_mono has to be set after it.
    file = FakeDev{};
    file.force_mono = 1;
    // Cleared so that the check at the end counts the chips of the second opening alone.
    engine_opens = 0;
    resources_set_value("SoundSampleRate", 22050);
    frame();
    std::string log = take_log();
    EXPECT_TRUE(has(log, "Sound: Warning - sound device lacks stereo capability\n")) << log;
    EXPECT_TRUE(has(log, "buffer size 116ms\n")) << "no \", stereo\": " << log;
    EXPECT_EQ(engine_opens, 1) << "one chip plays";
}

struct OpenFailure {
    const char *name;
    const char *device;
    int init_result, write_result;
    const char *text;
};

class SoundOpenFailure : public SoundCore, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(SoundOpenFailure, ReportsTurnSoundOffWithoutTheSetter)
{
    const OpenFailure &c = GetParam();
    // Both results are set before the first frame, because the opening calls the device's init
    // and, for a real-time device, writes the silence at once.
    rt.init_result = c.init_result;
    rt.write_result = c.write_result;
    // open_on cannot be used here: it asserts that a chip exists, and in these cases the opening
    // must fail.
    ASSERT_EQ(resources_set_value("SoundDeviceName", c.device), 0);
    frame();
    std::string log = take_log();
    EXPECT_TRUE(has(log, std::string("Sound: ") + c.text + "\n")) << log;
    EXPECT_EQ(setting("Sound"), 0);
    EXPECT_EQ(sound_get_psid(0), nullptr);
    // With sound off, 1 tells the caller that no samples were made. The successful call in the
    // sample clock test returns 0.
    EXPECT_EQ(sound_run_sound(), 1);
    EXPECT_EQ(sound_read(0x1B, 0), -1) << "the glue then falls back";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundOpenFailure,
    ::testing::Values(
        OpenFailure{"UnknownDevice", "nosuch", 0, 0, "device 'nosuch' not found or not supported."},
        OpenFailure{"InitFails", "fakert", 1, 0, "initialization failed for device `fakert'."},
        /* the prefill of silence at the opening is a fade */
        OpenFailure{"PrefillFails", "fakert", 0, 1, "write to sound device failed."}),
    [](const ::testing::TestParamInfo<OpenFailure> &info) { return info.param.name; });

TEST_F(SoundCore, OutsideConsoleModeTheFailureIsAnErrorBoxOnTheTextScreen)
{
    // Static, because the hook below is a lambda without captures and can reach only variables
    // that outlive the function's locals. Static values also survive a repeated run of the test,
    // hence the clearing that follows.
    static std::vector<std::string> screen;
    static int rounds;
    screen.clear();
    rounds = 0;
    keyboard_reset();
    keyboard_set_wait_hook([] {
        // Only the first call reads the screen, while the box is still up. Later calls just send
        // the key again.
        if (rounds++ == 0) {
            char row[128];
            for (int y = 0; y < textscreen_rows(); y++)
                screen.push_back(textscreen_read_row(0, y, 80, row));
        }
        keyboard_push_scancode(0x01); /* Esc closes the box */
        // The release code of the same key, which is the press code with bit 7 set.
        keyboard_push_scancode(0x81);
    });
    // In console mode the failure goes to the log. Zero selects the box, and the value is put back
    // to 1 below for the tests that follow.
    console_mode = 0;
    ASSERT_EQ(resources_set_value("SoundDeviceName", "nosuch"), 0);
    frame();
    // The hook is removed as soon as the box is gone, so that no later wait for a key gets the
    // pushed Esc.
    keyboard_set_wait_hook(nullptr);
    console_mode = 1;

    ASSERT_GT(rounds, 0) << "the box waited for a key";
    bool found = false;
    for (const std::string &row : screen)
        found = found || has(row, "Sound: device 'nosuch' not found or not supported.");
    EXPECT_TRUE(found);
    EXPECT_EQ(setting("Sound"), 0);
}

/* ---- the recording device ---- */

TEST_F(SoundCore, TheRecordingDeviceGetsWhatThePlaybackDeviceGets)
{
    ASSERT_EQ(resources_set_value("SoundRecordDeviceName", "fakefile"), 0);
    ASSERT_EQ(resources_set_value("SoundRecordDeviceArg", "rec.wav"), 0);
    open_on("fakert");
    EXPECT_TRUE(has(take_log(), "Sound: Opened recording device device `fakefile'\n"));
    EXPECT_EQ(file.param, "rec.wav");
    // The count is taken after the opening, so the prefill is already in it and the wait ends at
    // the first write of real samples.
    until_written(rt.writes.size());
    ASSERT_FALSE(file.writes.empty());
    EXPECT_EQ(file.writes.back(), rt.writes.back());
    // The playback device got the prefill of silence before the first samples and the recorder did
    // not, so the recorder's samples are compared with the tail of the playback's. This needs
    // rt.samples to be at least as long as file.samples.
    EXPECT_TRUE(std::equal(file.samples.begin(), file.samples.end(),
                           rt.samples.end() - (long)file.samples.size()));
    sound_close();
    std::string log = take_log();
    EXPECT_TRUE(has(log, "Sound: Closing device `fakert'\nSound: Closing recording device `fakefile'\n"))
        << log;
    EXPECT_EQ(file.closes, 1);
}

struct RecordingCase {
    const char *name;
    const char *device;
    int init_result;
    int force_mono; /* a stereo run with a mono recorder: other parameters */
    const char *box;
    int cleared;    /* "SoundRecordDeviceName" becomes "" */
};

class SoundRecording : public SoundCore, public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(SoundRecording, ProblemsOnlyShowABoxAndPlaybackGoesOn)
{
    const RecordingCase &c = GetParam();
    file.init_result = c.init_result;
    file.force_mono = c.force_mono;
    // The same flag turns stereo on for the run and makes the recorder mono. The playback fake
    // keeps its two channels, so the parameters differ only at the recorder.
    ASSERT_EQ(resources_set_value("SidStereo", c.force_mono), 0);
    ASSERT_EQ(resources_set_value("SoundRecordDeviceName", c.device), 0);
    open_on("fakert");
    std::string log = take_log();
    EXPECT_TRUE(has(log, c.box)) << log;
    EXPECT_FALSE(has(log, "Opened recording device")) << log;
    EXPECT_EQ(setting("Sound"), 1) << "playback goes on";
    const char *name = nullptr;
    resources_get_value("SoundRecordDeviceName", &name);
    // Compared as strings, since the resource hands out a pointer. Only the unknown name stays as
    // it was set. In the other three cases the name is emptied.
    EXPECT_EQ(std::string(name), c.cleared ? "" : c.device);
    until_written(rt.writes.size());
    EXPECT_TRUE(file.writes.empty());
    // Emptying the name is itself a change of a sound setting, yet the playback device must have
    // been opened just once.
    EXPECT_EQ(rt.inits, 1) << "clearing the name does not reopen";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundRecording,
    ::testing::Values(
        RecordingCase{"Unknown", "nosuch", 0, 0, "Recording device nosuch doesn't exist!", 0},
        RecordingCase{"SameAsPlayback", "fakert", 0, 0,
                      "Recording device must be different from playback device", 1},
        RecordingCase{"InitFails", "fakefile", 1, 0, "Initialization failed for device `fakefile'.", 1},
        RecordingCase{"OtherParameters", "fakefile", 0, 1,
                      "The recording device doesn't support current sound parameters", 1}),
    [](const ::testing::TestParamInfo<RecordingCase> &info) { return info.param.name; });

TEST_F(SoundCore, ARealTimeRecordingDeviceIsWarnedAboutAndStillUsed)
{
    ASSERT_EQ(resources_set_value("SoundRecordDeviceName", "fakert"), 0);
    open_on("fakefile");
    std::string log = take_log();
    EXPECT_TRUE(has(log, "Warning! Recording device fakert seems to be a realtime device!")) << log;
    EXPECT_TRUE(has(log, "Sound: Opened recording device device `fakert'\n")) << log;
}

/* ---- making samples ---- */

TEST_F(SoundCore, ByClocksEveryCycleCountsAndTheSamplesMatchTheRate)
{
    open_on("fakefile", SID_ENGINE_CYCLON, 3);
    /* One emulated second at 22050 Hz: 22050 samples, give or take one
       for the fraction carried. */
    for (int i = 0; i < 50; i++)
        frame(kPalSecond / 50);
    // The division drops up to 49 clocks in the second. They are added here so that the total is
    // exactly one second, and the flush is called by hand to take them in.
    maincpu_clk += kPalSecond % 50;
    sound_flush(100);
    size_t made = file.samples.size();
    // What does not fill a fragment stays in the buffer. Of 22050 samples 43 fragments, 22016
    // samples, can go out, which is why the tolerance below is one fragment.
    EXPECT_EQ(made % 512, 0u) << "whole fragments";
    EXPECT_NEAR((double)made, 22050.0, 512.0);
    for (int16_t s : file.samples)
        ASSERT_EQ(s, 3);
}

TEST_F(SoundCore, BySamplesTheCountComesFromTheSampleClock)
{
    open_on("fakefile", SID_ENGINE_VELOX);
    ASSERT_EQ(sound_sample_position(), 0);
    // One sample lasts 985248 / 22050 = 44.68 clocks, so ten need 446.8. 447 is the first whole
    // clock at which the tenth is due.
    maincpu_clk += 447; /* 10 samples of 44.68 cycles */
    EXPECT_EQ(sound_sample_position(), 10);
    EXPECT_EQ(sound_run_sound(), 0);
    // Running the sound makes the samples that are due, so none are pending at the same clock.
    EXPECT_EQ(sound_sample_position(), 0);
    /* A second of clocks gives the rate's samples. */
    for (int i = 0; i < 50; i++)
        frame(kPalSecond / 50);
    EXPECT_NEAR((double)file.samples.size(), 22050.0, 512.0);
}

struct OverflowCase {
    const char *name;
    int engine;
    const char *text;
};

class SoundOverflow : public SoundCore, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(SoundOverflow, ClocksThatDoNotFitTheBufferTurnSoundOff)
{
    const OverflowCase &c = GetParam();
    ASSERT_EQ(resources_set_value("SidEngine", c.engine), 0);
    ASSERT_EQ(resources_set_value("SoundDeviceName", "dummy"), 0);
    frame(); /* the stand-in engines */
    ASSERT_NE(sound_get_psid(0), nullptr);
    /* 0x8000 frames are 1.5 s at 22050 Hz. */
    maincpu_clk += 2 * kPalSecond;
    EXPECT_EQ(sound_run_sound(), 1);
    std::string log = take_log();
    EXPECT_TRUE(has(log, std::string("Sound: ") + c.text + "\n")) << log;
    EXPECT_EQ(setting("Sound"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundOverflow,
    ::testing::Values(OverflowCase{"Cyclon", SID_ENGINE_CYCLON, "Sound buffer overflow (cycle based)"},
                      OverflowCase{"Velox", SID_ENGINE_VELOX, "Sound buffer overflow."}),
    [](const ::testing::TestParamInfo<OverflowCase> &info) { return info.param.name; });

TEST_F(SoundCore, OversamplingWritesTheFloorMeanOfFourFrames)
{
    ASSERT_EQ(resources_set_value("SoundOversample", 2), 0);
    open_on("fakefile", SID_ENGINE_VELOX);
    EXPECT_TRUE(has(take_log(), "Sound: Using 4x oversampling\n"));
    ASSERT_NE(sound_get_psid(0), nullptr);
    // The engine runs at four times the device's rate, 88200 Hz, since the shift of 2 means 1 << 2
    // engine samples for one that is written.
    EXPECT_EQ(reinterpret_cast<FakeSid *>(sound_get_psid(0))->speed, 4 * 22050);
    // The ramp starts after the opening. The first sample checked is already the mean of its first
    // four values, so no earlier sample may be held in the buffer.
    engine_ramp = 1;
    engine_next = -1000; /* negative sums show floor, not truncation */
    for (int i = 0; i < 6 && file.samples.size() < 1024; i++)
        frame();
    ASSERT_GE(file.samples.size(), 1024u);
    for (int i = 0; i < 1024; i++) {
        // The values are -1000 + 4i to -1000 + 4i + 3. For i = 0 the sum is -3994, and the shift
        // by 2 gives -999, where a division would give -998.
        int sum = 4 * -1000 + 16 * i + 6; /* four ramp values from 4i on */
        ASSERT_EQ(file.samples[i], sum >> 2) << i;
    }
    EXPECT_EQ(file.samples[0], -999) << "floor(-998.5)";
}

/* Frames a flush leaves behind (the device had room for only part of
   them, or it drained) are averaged once, when they are written. */
TEST_F(SoundCore, OversampledFramesLeftForALaterFlushAreAveragedOnce)
{
    ASSERT_EQ(resources_set_value("SoundOversample", 2), 0);
    ASSERT_EQ(resources_set_value("SoundSpeedAdjustment", 2), 0); /* a fixed rate */
    open_on("fakert", SID_ENGINE_VELOX);
    engine_ramp = 1;
    engine_next = 0;
    // Kept so that the comparison can start behind the silence of the opening.
    const size_t prefill = rt.samples.size();
    for (int i = 0; i < 3; i++)
        frame(); /* full: nothing fits */
    // 700 frames of room hold one fragment of 512, so the other fragments stay for a later flush.
    // Averaging them again at that flush would break the ramp.
    play(700);   /* room for one fragment of the two or more held */
    frame();
    play();      /* drained: a refill, the frames stay */
    frame();
    for (int i = 0; i < 4; i++) {
        play(1024);
        frame();
    }
    /* Everything written after the prefill, less the refill of held
       frames, is the ramp averaged four to one, in order. */
    std::vector<int16_t> got;
    size_t pos = prefill;
    // Write 0 is the prefill, so the walk starts at 1 with pos behind it.
    for (size_t w = 1; w < rt.writes.size(); w++) {
        // A refill is recognised by its length alone, so this works only while no write of ramp
        // samples is four fragments long. pos must still move past it, or all later samples would
        // be read from the wrong place.
        if (rt.writes[w] == 4 * 512) { /* the drain's refill */
            pos += (size_t)rt.writes[w];
            continue;
        }
        got.insert(got.end(), rt.samples.begin() + (long)pos,
                   rt.samples.begin() + (long)pos + rt.writes[w]);
        pos += (size_t)rt.writes[w];
    }
    ASSERT_GE(got.size(), 1024u);
    // Sample i is the mean of the values 4i to 4i + 3: 6 >> 2 = 1 for the first, 22 >> 2 = 5 for
    // the second. A lost, repeated or twice averaged frame shifts everything after it.
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], (int16_t)((16 * (int)i + 6) >> 2)) << i;
}

TEST_F(SoundCore, AnOversamplingShiftAboveThreeIsForcedToThree)
{
    take_log();
    ASSERT_EQ(resources_set_value("SoundOversample", 5), 0);
    EXPECT_TRUE(has(take_log(), "Sound: Warning - Invalid oversampling factor 5.  Forcing 3.\n"));
    EXPECT_EQ(setting("SoundOversample"), 3);
    // As an unsigned number -1 is far above 3, so it meets the upper limit and becomes 3 as well.
    // Setting it still succeeds.
    ASSERT_EQ(resources_set_value("SoundOversample", -1), 0);
    EXPECT_EQ(setting("SoundOversample"), 3) << "compared unsigned";
    /* Clock engines never oversample. */
    open_on("fakefile", SID_ENGINE_CYCLON);
    // The shift is still 3 here, so the missing message is due to the engine and not to the
    // setting.
    EXPECT_FALSE(has(take_log(), "Using"));
}

TEST_F(SoundCore, StoresReachTheEngineAndTheDumpWithTheirClocks)
{
    open_on("fakefile", SID_ENGINE_CYCLON);
    maincpu_clk += 100;
    sound_store(0x18, 0x0F, 0);
    maincpu_clk += 1;
    sound_store(0x18, 0x10, 0);
    ASSERT_EQ(engine_stores.size(), 2u);
    // A store is recorded as the chip and then the register and value in one number: register 0x18
    // with value 0x10 is 0x1810.
    EXPECT_EQ(engine_stores[1], std::make_pair(0, 0x1810));
    ASSERT_EQ(file.dumps.size(), 2u);
    EXPECT_EQ(file.dumps[0], (std::vector<int>{0x18, 0x0F, 100})) << "clocks since the opening";
    // Each dump entry counts its clocks from the store before it, so this one holds 1 and not 101.
    EXPECT_EQ(file.dumps[1], (std::vector<int>{0x18, 0x10, 1}));
    EXPECT_EQ(sound_read(0x1B, 0), 0x80);
    EXPECT_EQ(sound_read(0x1B, 1), -1) << "no second chip";
    frame();
    ASSERT_FALSE(file.flushes.empty());
    EXPECT_EQ(file.flushes.back(), "state 0\n") << "chip 0's state once a frame";
}

TEST_F(SoundCore, AfterASnapshotAndARebaseTheClocksFollowTheMainClock)
{
    // The clock starts high enough for both steps back, 50000 and later 400000, to stay above
    // zero.
    maincpu_clk = 1000000;
    open_on("fakefile", SID_ENGINE_VELOX);
    frame();
    /* A snapshot restores an earlier clock: nothing is due until the new
       clock runs on, and the next store counts from it. */
    maincpu_clk -= 50000;
    sound_snapshot_finish();
    EXPECT_EQ(sound_sample_position(), 0);
    maincpu_clk += 447;
    EXPECT_EQ(sound_sample_position(), 10);
    sound_store(0, 1, 0);
    ASSERT_FALSE(file.dumps.empty());
    // Counted from the restored clock. Had the old reference been kept, the last store would lie
    // ahead of the main clock and the difference would be wrong.
    EXPECT_EQ(file.dumps.back()[2], 447);

    /* The clock guard moves everything back by the same amount. */
    maincpu_clk += 1000;
    cycle_count_t before = (cycle_count_t)sound_sample_position();
    // The main clock moves first and the sound core is then told the amount, so that its own
    // stored clocks move by the same 400000 and all differences stay as they were.
    maincpu_clk -= 400000;
    sound_clock_overflow(400000, nullptr);
    EXPECT_EQ((cycle_count_t)sound_sample_position(), before);
    sound_store(0, 2, 0);
    // Only the 1000 clocks run since the last store count; the rebase between the two must leave
    // no trace.
    EXPECT_EQ(file.dumps.back()[2], 1000);
}

TEST_F(SoundCore, AResetDropsTheBufferAndResetsTheEngines)
{
    open_on("fakefile", SID_ENGINE_CYCLON);
    frame();
    sid_reset();
    // The reset of the chip is passed on to the engine that is open, once for the one chip.
    EXPECT_EQ(engine_resets, 1);
    frame(100);
    EXPECT_TRUE(file.writes.empty()) << "the samples of before the reset are gone";
}

/* ---- the flush against a real-time device ---- */

TEST_F(SoundCore, ARealTimeDeviceStartsWithAllButOneFragmentOfSilence)
{
    open_on("fakert");
    ASSERT_EQ(rt.writes.size(), 1u);
    // Four of the five fragments, 2048 frames, are queued, which leaves room for exactly one more.
    EXPECT_EQ(rt.writes[0], 4 * 512);
    for (int16_t s : rt.samples)
        ASSERT_EQ(s, 0);
}

TEST_F(SoundCore, ADrainRefillsWithTheLastSampleHeldAndKeepsTheSamples)
{
    open_on("fakert", SID_ENGINE_CYCLON, 1234);
    until_written(1);
    size_t before = rt.writes.size();
    // Without an argument the device plays all it holds, so the next flush finds it empty.
    play();
    take_log();
    frame();
    std::string log = take_log();
    EXPECT_TRUE(has(log, "Sound: Warning - Buffer drained\n")) << log;
    ASSERT_EQ(rt.writes.size(), before + 1) << "only the refill";
    EXPECT_EQ(rt.writes.back(), (5 - 1) * 512) << "(count - 1) fragments";
    for (size_t i = rt.samples.size() - 4 * 512; i < rt.samples.size(); i++)
        ASSERT_EQ(rt.samples[i], 1234) << "held";
    /* The samples stay for the next flush. */
    frame();
    // The refill left room for one fragment of the five, so just one is written, made of the
    // samples that were kept.
    EXPECT_EQ(rt.writes.back(), 512);
    EXPECT_EQ(rt.samples.back(), 1234);
}

TEST_F(SoundCore, TwoDrainsInOneSecondSuspendSoundForTheSuspendTime)
{
    ASSERT_EQ(resources_set_value("SoundSuspendTime", 5), 0);
    open_on("fakert");
    until_written(1);
    play();
    // The wall clock moves only when a test moves it, so this drain and the next fall into the
    // same second however long the test takes.
    frame(); /* the first drain */
    EXPECT_TRUE(has(take_log(), "Buffer drained"));
    play();
    frame(); /* the second, in the same second */
    std::string log = take_log();
    EXPECT_TRUE(has(log, "Sound: Warning - suspend, disabling sound for 5 secs (buffer overruns)\n"))
        << log;
    // The drain only marks sound as suspended. The device is closed at the following flush.
    frame();
    EXPECT_TRUE(has(take_log(), "Sound: Closing device `fakert'\n"));
    const time_t start = fake_now;
    for (int s = 0; s < 5; s++) {
        // The seconds 0 to 4 are tried with a frame each, since a flush is what would open the
        // device again. Second 5 is the first at which it may.
        fake_now = start + s;
        frame();
        EXPECT_EQ(rt.inits, 1) << "still closed after " << s << " s";
        EXPECT_EQ(sound_get_psid(0), nullptr);
    }
    EXPECT_EQ(setting("Sound"), 1) << "suspended, not off";
    fake_now = start + 5;
    frame();
    EXPECT_EQ(rt.inits, 2) << "open again after 5 s";
    EXPECT_TRUE(has(take_log(), "Opened device `fakert'"));
}

TEST_F(SoundCore, WithoutASuspendTimeEveryDrainOnlyRefills)
{
    open_on("fakert");
    until_written(1);
    // Three drains within one second would suspend sound if a suspend time were set.
    for (int i = 0; i < 3; i++) {
        play();
        frame();
    }
    std::string log = take_log();
    EXPECT_FALSE(has(log, "suspend")) << log;
    EXPECT_EQ(rt.inits, 1);
}

TEST_F(SoundCore, OnlyWholeFragmentsReachTheDevice)
{
    open_on("fakert");
    until_written(1); /* the device is full now */
    size_t before = rt.writes.size();
    frame();
    frame();
    EXPECT_EQ(rt.writes.size(), before) << "no room, nothing written";
    /* Three fragments held, room for 700 frames: one fragment goes. */
    play(700);
    frame();
    ASSERT_EQ(rt.writes.size(), before + 1);
    EXPECT_EQ(rt.writes.back(), 512);
}

TEST_F(SoundCore, TheSpeedHintComesAtMostOnceASecond)
{
    open_on("fakert");
    until_written(1);
    frame(); /* this second's hint is given */
    /* Room: a fragment and more after the write. */
    fake_now++;
    // The full device gives up two fragments. The flush fills one of them again and the room left
    // over asks for more speed, a hint of 1.
    play(1024);
    EXPECT_EQ(frame(), 1);
    play(1024);
    EXPECT_EQ(frame(), 0) << "the same second";
    /* No room: slower. */
    fake_now++;
    // The queue is set directly to all five fragments, so there is no room and the hint is -1. It
    // is set again for the second frame to show that only the unchanged second holds the hint
    // back.
    rt.queued = 5 * 512;
    EXPECT_EQ(frame(), -1);
    rt.queued = 5 * 512;
    EXPECT_EQ(frame(), 0);
}

TEST_F(SoundCore, BySamplesTheHintIsGivenOnlyInExactMode)
{
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        sound_close();
        // Reset after the close and before the opening, so that every mode starts with an empty
        // device and until_written(1) again counts from the prefill.
        rt = FakeDev{};
        ASSERT_EQ(resources_set_value("SoundSpeedAdjustment", mode), 0);
        open_on("fakert", SID_ENGINE_VELOX);
        until_written(1);
        int nonzero = 0;
        for (int s = 0; s < 4; s++) {
            // A hint is due at most once a second, so each frame gets a second of its own and
            // exact mode can give four.
            fake_now++;
            rt.queued = 5 * 512; /* full: a hint would be -1 */
            nonzero += frame() != 0;
        }
        EXPECT_EQ(nonzero, mode == 2 ? 4 : 0);
    }
}

TEST_F(SoundCore, SlowerThanOneFrameFillsTheBufferIsRunningTooSlow)
{
    for (int suspend : {0, 5}) {
        SCOPED_TRACE(suspend);
        sound_close();
        rt = FakeDev{};
        // The round without a suspend time ends with sound turned off, so the next round has to
        // turn it on again.
        ASSERT_EQ(resources_set_value("Sound", 1), 0);
        ASSERT_EQ(resources_set_value("SoundSuspendTime", suspend), 0);
        open_on("fakert", SID_ENGINE_VELOX);
        until_written(1);
        play(512);
        /* At 1 % speed a frame's clocks are a hundred frames of samples. */
        frame(kPalFrame, 1);
        std::string log = take_log();
        if (suspend == 0) {
            EXPECT_TRUE(has(log, "Sound: running too slow.\n")) << log;
            EXPECT_EQ(setting("Sound"), 0);
        } else {
            EXPECT_TRUE(has(log, "suspend, disabling sound for 5 secs (running too slow)")) << log;
            EXPECT_EQ(setting("Sound"), 1);
        }
    }
}

TEST_F(SoundCore, ABufferSpaceOutsideTheBufferIsAFragmentProblem)
{
    open_on("fakert");
    until_written(1);
    // The room is the buffer less what is queued: 2560 - (-1) = 2561, more than the buffer can
    // hold. The warning shows the room and then the buffer size.
    rt.queued = -1;
    frame();
    std::string log = take_log();
    EXPECT_TRUE(has(log, "Sound: Warning - fragment problems 2561 2560\n")) << log;
    EXPECT_TRUE(has(log, "Sound: fragment problems.\n")) << log;
    EXPECT_EQ(setting("Sound"), 0);
}

TEST_F(SoundCore, AFailedWriteTurnsSoundOff)
{
    open_on("fakert");
    // Set only after the opening, because a failing prefill is reported at the opening, with
    // another text.
    rt.write_result = 1;
    for (int i = 0; i < 5 && setting("Sound"); i++)
        frame();
    EXPECT_TRUE(has(take_log(), "Sound: write to sounddevice failed.\n"));
    EXPECT_EQ(setting("Sound"), 0);
}

/* ---- suspend, resume, warp ---- */

/* Checks that the last write of the real-time device is a fade of one
   fragment from the level (out) or towards it (in). */
void expect_fade(int level, int direction)
{
    // The pointer below needs at least one fragment of samples. It takes the last 512 values, so
    // the check holds for mono only.
    ASSERT_GE(rt.samples.size(), 512u);
    const int16_t *f = rt.samples.data() + rt.samples.size() - 512;
    EXPECT_EQ(rt.writes.back(), 512);
    for (int i = 0; i < 512; i++) {
        // Outwards the factor runs from 1 down to 1/512, inwards from 0 up to 511/512, so a fade
        // in never quite reaches the level.
        double factor = direction < 0 ? (double)(512 - i) / 512 : (double)i / 512;
        // The cast cuts towards zero, as the expected samples must: -3000 * 511 / 512 = -2994.1
        // becomes -2994.
        ASSERT_EQ(f[i], (int16_t)(level * factor)) << i;
    }
}

TEST_F(SoundCore, TheMenuSuspendsTheDeviceAndTheNextFlushResumesIt)
{
    open_on("fakert", SID_ENGINE_CYCLON, 2000);
    until_written(1);
    static int suspends_in_menu;
    // No real count is negative, so -1 left in place would show that the menu runner was never
    // called.
    suspends_in_menu = -1;
    ui_set_menu_runner([](int key) { suspends_in_menu = rt.suspends; });
    ui_enter_menu(0);
    ui_set_menu_runner(nullptr);
    EXPECT_EQ(suspends_in_menu, 1) << "suspended while the menu runs";
    expect_fade(2000, -1);
    // Leaving the menu does not resume the device. That waits for the next flush.
    EXPECT_EQ(rt.resumes, 0);
    play();
    frame();
    EXPECT_EQ(rt.resumes, 1);
    /* The fade in comes first (then this frame's refill of the drained
       device). */
    ASSERT_GE(rt.writes.size(), 2u);
    // The last write is the refill, so the fade is the one before it, known by its length of one
    // fragment.
    EXPECT_EQ(rt.writes[rt.writes.size() - 2], 512);
}

TEST_F(SoundCore, ResumeFadesBackInFromTheLastSample)
{
    open_on("fakert", SID_ENGINE_CYCLON, -3000);
    until_written(1);
    sound_suspend();
    expect_fade(-3000, -1);
    // A second suspend must neither reach the device nor write another fade.
    sound_suspend();
    EXPECT_EQ(rt.suspends, 1) << "once";
    sound_resume();
    EXPECT_EQ(rt.resumes, 1);
    expect_fade(-3000, 1);
}

TEST_F(SoundCore, ADeviceThatRefusesToResumeStaysSuspended)
{
    open_on("fakert");
    until_written(1);
    sound_suspend();
    // The fake now answers each resume with a failure. The sound core then still counts as
    // suspended, so the second call asks the device again and the count reaches 2.
    rt.resume_result = 1;
    size_t before = rt.writes.size();
    sound_resume();
    sound_resume();
    EXPECT_EQ(rt.resumes, 2);
    EXPECT_EQ(rt.writes.size(), before) << "no fade in";
}

TEST_F(SoundCore, WarpThrowsTheSamplesAwayOnARealTimeDeviceOnly)
{
    open_on("fakert");
    until_written(1);
    sound_set_warp_mode(1);
    EXPECT_EQ(rt.suspends, 1);
    size_t before = rt.writes.size();
    for (int i = 0; i < 5; i++) {
        // The device is emptied before each frame, so there is always room. That nothing is
        // written, not even a refill, is therefore due to warp and not to a full device.
        play();
        frame(kPalFrame, 0);
    }
    EXPECT_EQ(rt.writes.size(), before);
    sound_set_warp_mode(0);
    EXPECT_EQ(rt.resumes, 1);

    /* A file device writes everything in warp. */
    sound_close();
    open_on("fakefile");
    sound_set_warp_mode(1);
    for (int i = 0; i < 5; i++)
        frame(kPalFrame, 0);
    EXPECT_FALSE(file.writes.empty());
    sound_set_warp_mode(0);
}

TEST_F(SoundCore, SoundOffClosesAtTheNextFlushAndOnReopensThere)
{
    open_on("fakefile");
    ASSERT_EQ(resources_set_value("Sound", 0), 0);
    // Setting the resource only records the wish. The device closes in the flush at the end of
    // this frame.
    frame();
    EXPECT_EQ(file.closes, 1);
    EXPECT_EQ(sound_get_psid(0), nullptr);
    ASSERT_EQ(resources_set_value("Sound", 1), 0);
    frame();
    EXPECT_EQ(file.inits, 2);
    /* A reopen request: the device closes and opens again. */
    ASSERT_EQ(resources_set_value("SoundBufferSize", 200), 0);
    frame();
    EXPECT_EQ(file.closes, 2);
    EXPECT_EQ(file.inits, 3);
    // 200 ms are 4410 frames, and (4410 + 511) / 512 = 9.
    EXPECT_EQ(file.fragnr, 9);
}

TEST_F(SoundCore, ASpeedChangeSetsTheEnginesUpAgainWithTheNewRate)
{
    open_on("fakefile");
    // The opening has already set the engine up, so the check is made against this count and not
    // against zero.
    int inits = engine_inits;
    sound_set_relative_speed(200);
    // The new speed reaches the engine at this flush, not in the call that sets it.
    frame();
    EXPECT_EQ(engine_inits, inits + 1);
    EXPECT_EQ(reinterpret_cast<FakeSid *>(sound_get_psid(0))->speed, 22050 / 2)
        << "a clock engine makes half the samples per clock at twice the speed";
    EXPECT_EQ(file.inits, 1) << "the device stays open";
}

} // namespace
