/* sounddev_test.cpp - the output devices on their own: the WAV file's
 * header and lengths (mono, stereo, the 32-bit limit, a close that cannot
 * write), the raw samples of "fs", the lines of "dump", and the "allegro"
 * device played against a fake voice and a fake clock: the writer waits
 * exactly while the fragment it is about to fill plays, the free space is
 * counted from the play position, and a voice that stops moving makes the
 * write fail after about twice the buffer's duration. */
#include "sound_fixture.h"

#include "sound/sounddev.h"
#include "support/tempdir.h"

namespace {

using namespace sound_test;

std::string le32(DWORD v)
{
    return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF),
                       (char)(v >> 24)};
}

class SoundDevices : public SoundTest {
  protected:
    TestTempDir tmp;

    /* Opens a device directly with PAL's 22050 Hz, 512 x 5 frames. */
    const sound_device_t *open_device(const char *name, const char *param, int channels = 1)
    {
        const sound_device_t *dev = sound_find_device(name);
        EXPECT_NE(dev, nullptr);
        if (dev == nullptr)
            return nullptr;
        int speed = 22050, fragsize = 512, fragnr = 5, ch = channels;
        opened_channels = ch;
        if (dev->init != nullptr && dev->init(param, &speed, &fragsize, &fragnr, &ch) != 0)
            return nullptr;
        opened_channels = ch;
        return dev;
    }
    int opened_channels = 0;
};

/* ---- the registry ---- */

TEST_F(SoundDevices, SixDevicesInOrderAllegroFirst)
{
    const char *names[] = {"allegro", "dummy", "fs", "speed", "dump", "wav"};
    EXPECT_STREQ(sound_find_device(nullptr)->name, "allegro") << "the device without a name";
    for (const char *n : names) {
        const sound_device_t *d = sound_find_device(n);
        ASSERT_NE(d, nullptr) << n;
        EXPECT_EQ(d->bufferspace != nullptr, std::string(n) == "allegro") << n;
    }
    EXPECT_EQ(sound_find_device("WAV"), sound_find_device("wav"));
    EXPECT_EQ(sound_find_device("nosuch"), nullptr);
}

/* ---- "wav" ---- */

TEST_F(SoundDevices, WavHeaderHoldsPlaceholdersUntilTheCloseWritesTheLengths)
{
    std::string path = tmp.file("t.wav");
    const sound_device_t *wav = open_device("wav", path.c_str());
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(opened_channels, 1);
    std::vector<int16_t> samples(1000);
    for (int i = 0; i < 1000; i++)
        samples[i] = (int16_t)(i * 37 - 18000);
    ASSERT_EQ(wav->write(samples.data(), 600), 0);
    ASSERT_EQ(wav->write(samples.data() + 600, 400), 0);

    wav->close();
    std::string f = TestTempDir::read(path);
    ASSERT_EQ(f.size(), 44u + 2000u);
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    EXPECT_EQ(f.substr(4, 4), le32(2036));
    EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
    const unsigned char fmt[] = {0x10, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0,
                                 0x44, 0xAC, 0, 0, 2, 0, 0x10, 0};
    EXPECT_EQ(f.substr(16, 20), std::string((const char *)fmt, sizeof fmt));
    EXPECT_EQ(f.substr(36, 4), "data");
    EXPECT_EQ(f.substr(40, 4), le32(2000));
    for (int i = 0; i < 1000; i++) {
        WORD w = (WORD)(BYTE)f[44 + 2 * i] | (WORD)((BYTE)f[45 + 2 * i] << 8);
        ASSERT_EQ((int16_t)w, samples[i]) << "little-endian sample " << i;
    }
}

TEST_F(SoundDevices, WhileTheWavPlaysTheFileGrowsWithPlaceholderLengths)
{
    std::string path = tmp.file("t.wav");
    const sound_device_t *wav = open_device("wav", path.c_str());
    ASSERT_NE(wav, nullptr);
    std::vector<int16_t> samples(8192, 3);
    ASSERT_EQ(wav->write(samples.data(), 8192), 0);
    std::string mid = TestTempDir::read(path);
    EXPECT_GT(mid.size(), 44u) << "written in place as it plays";
    EXPECT_EQ(mid.substr(4, 4), "llll");
    EXPECT_EQ(mid.substr(40, 4), "llll");
    wav->close();
    EXPECT_EQ(TestTempDir::read(path).substr(40, 4), le32(2 * 8192));
}

TEST_F(SoundDevices, StereoWavHasTwoChannelsAndBlockAlignFour)
{
    std::string path = tmp.file("s.wav");
    const sound_device_t *wav = open_device("wav", path.c_str(), 2);
    ASSERT_NE(wav, nullptr);
    EXPECT_EQ(opened_channels, 2) << "the device keeps stereo";
    wav->close();
    std::string f = TestTempDir::read(path);
    ASSERT_EQ(f.size(), 44u);
    EXPECT_EQ(f[22], 2);
    EXPECT_EQ(f.substr(28, 4), std::string("\x88\x58\x01\x00", 4));
    EXPECT_EQ(f[32], 4);
    EXPECT_EQ(f.substr(4, 4), le32(36));
}

TEST_F(SoundDevices, AWavWriteThatWouldPassTheLengthsFailsAndTheFileStaysValid)
{
    std::string path = tmp.file("big.wav");
    const sound_device_t *wav = open_device("wav", path.c_str());
    ASSERT_NE(wav, nullptr);
    int16_t few[4] = {1, 2, 3, 4};
    ASSERT_EQ(wav->write(few, 4), 0);
    /* More samples than the 32-bit lengths can count: refused before a
       single sample is read (the buffer holds only four). */
    EXPECT_EQ(wav->write(few, 0x7FFFFFF0), 1);
    wav->close();
    std::string f = TestTempDir::read(path);
    ASSERT_EQ(f.size(), 52u);
    EXPECT_EQ(f.substr(40, 4), le32(8));
    EXPECT_EQ(f.substr(4, 4), le32(44));
}

TEST_F(SoundDevices, AWavCloseThatCannotWriteTheLengthsSaysSo)
{
    /* /dev/full takes the header into the stream's buffer, then refuses
       every byte. */
    const sound_device_t *wav = open_device("wav", "/dev/full");
    if (wav == nullptr)
        GTEST_SKIP() << "/dev/full cannot be opened here";
    take_log();
    wav->close();
    std::string log = take_log();
    EXPECT_TRUE(has(log, "WAV file `/dev/full' is incomplete")) << log;
}

TEST_F(SoundDevices, FileDevicesThatCannotOpenTheirFileFail)
{
    std::string bad = tmp.file("no/such/dir/x");
    for (const char *name : {"fs", "dump", "wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(open_device(name, bad.c_str()), nullptr);
    }
}

/* ---- "fs" and "dump" ---- */

TEST_F(SoundDevices, FsWritesRawLittleEndianMonoSamples)
{
    std::string path = tmp.file("a.raw");
    const sound_device_t *fs = open_device("fs", path.c_str(), 2);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(opened_channels, 1) << "mono only";
    std::vector<int16_t> samples = {0, 1, -1, 0x1234, -32768, 32767};
    ASSERT_EQ(fs->write(samples.data(), (int)samples.size()), 0);
    fs->close();
    EXPECT_EQ(TestTempDir::read(path),
              std::string("\x00\x00\x01\x00\xFF\xFF\x34\x12\x00\x80\xFF\x7F", 12));
}

TEST_F(SoundDevices, DumpWritesOneLinePerStoreAndTheStateOncePerFrame)
{
    std::string path = tmp.file("regs.sid");
    const sound_device_t *dump = open_device("dump", path.c_str());
    ASSERT_NE(dump, nullptr);
    int16_t none[1] = {0};
    EXPECT_EQ(dump->write(none, 1), 0) << "samples are not kept";
    EXPECT_EQ(dump->dump(24, 15, 1234), 0);
    EXPECT_EQ(dump->dump(4, 65, 1), 0);
    char state[] = "#SID: state\n";
    EXPECT_EQ(dump->flush(state), 0);
    EXPECT_EQ(TestTempDir::read(path), "1234 24 15\n1 4 65\n#SID: state\n") << "flushed";
    dump->close();
}

/* ---- "allegro" against a fake voice ---- */

struct FakeVoice {
    int install_result = 0;
    int mixer = 0;                  /* the mixer's rate; 0 keeps the asked one */
    int moving = 1;                 /* the voice's position moves with the clock */
    unsigned long long now = 0;     /* fake microseconds */
    std::vector<unsigned short> data;
    int speed = 0;
    int playing = 0;
    int base = 0;                   /* position at start_time */
    unsigned long long start_time = 0;
    int starts = 0, stops = 0, deallocated = 0, destroyed = 0, polls = 0;

    int position() const
    {
        if (!playing || !moving)
            return base;
        long long frames = (long long)((now - start_time) * (unsigned long long)speed / 1000000ull);
        return (int)((base + frames) % (long long)data.size());
    }
};

FakeVoice voice;

const sounddev_allegro_backend_t fake_backend = {
    [](int *speed, const char **error) {
        if (voice.install_result != 0) {
            *error = "no card here";
            return -1;
        }
        if (voice.mixer > 0)
            *speed = voice.mixer;
        return 0;
    },
    [] { return "fake"; },
    [] { return "a voice of the test"; },
    [](int speed, int length) {
        voice.speed = speed;
        voice.data.assign((size_t)length, 0x1111);
        return voice.data.data();
    },
    [] { voice.destroyed++; },
    [] { return 3; },
    [](int v) { voice.deallocated++; },
    [](int v) {
        voice.starts++;
        voice.playing = 1;
        voice.start_time = voice.now;
    },
    [](int v) {
        voice.stops++;
        voice.base = voice.position();
        voice.playing = 0;
    },
    [](int v) {
        voice.polls++;
        return voice.position();
    },
    [](int v, int pos) {
        voice.base = pos;
        voice.start_time = voice.now;
    },
    [] { return voice.now; },
    [](unsigned long us) { voice.now += us; },
};

class AllegroDevice : public SoundDevices {
  protected:
    const sound_device_t *dev = nullptr;
    std::vector<int16_t> fragment = std::vector<int16_t>(512, 0x1234);

    void SetUp() override
    {
        SoundDevices::SetUp();
        voice = FakeVoice{};
        sounddev_allegro_set_backend(&fake_backend);
    }
    void TearDown() override
    {
        sounddev_allegro_set_backend(nullptr);
        SoundDevices::TearDown();
    }

    void open_fake()
    {
        dev = open_device("allegro", nullptr);
        ASSERT_NE(dev, nullptr);
    }

    /* Writes one fragment; the fake time it took. */
    unsigned long long write_fragment(int expect_result = 0)
    {
        unsigned long long t0 = voice.now;
        EXPECT_EQ(dev->write(fragment.data(), 512), expect_result);
        return voice.now - t0;
    }

    /* Fake time at which the voice has played `frames` frames since it
       started at 0. */
    static unsigned long long time_of(long long frames)
    {
        return (unsigned long long)((frames * 1000000ll + 22049) / 22050);
    }
};

TEST_F(AllegroDevice, InitLogsTheDriverAndMakesASilentMonoSample)
{
    take_log();
    int speed = 22050, fragsize = 512, fragnr = 5, channels = 2;
    const sound_device_t *d = sound_find_device("allegro");
    ASSERT_EQ(d->init(nullptr, &speed, &fragsize, &fragnr, &channels), 0);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(take_log(), "Starting up Allegro sound...  \nOK: fake, a voice of the test\n\n");
    ASSERT_EQ(voice.data.size(), 2560u);
    for (unsigned short s : voice.data)
        ASSERT_EQ(s, 0x8000) << "unsigned silence";
    EXPECT_EQ(voice.starts, 0) << "the first write starts the voice";
    d->close();
    EXPECT_EQ(voice.stops, 1);
    EXPECT_EQ(voice.deallocated, 1);
    EXPECT_EQ(voice.destroyed, 1);
}

TEST_F(AllegroDevice, AFailedInstallationIsAFailedInit)
{
    voice.install_result = -1;
    take_log();
    EXPECT_EQ(open_device("allegro", nullptr), nullptr);
    EXPECT_EQ(take_log(), "Starting up Allegro sound...  \nFailed: no card here\n\n");
}

TEST_F(AllegroDevice, TheFirstWriteStartsTheVoiceAndSamplesBecomeUnsigned)
{
    open_fake();
    fragment[0] = 0;
    fragment[1] = -32768;
    fragment[2] = 32767;
    EXPECT_EQ(write_fragment(), 0u) << "no wait before the voice runs";
    EXPECT_EQ(voice.starts, 1);
    EXPECT_EQ(voice.data[0], 0x8000);
    EXPECT_EQ(voice.data[1], 0x0000);
    EXPECT_EQ(voice.data[2], 0xFFFF);
    EXPECT_EQ(voice.data[3], 0x1234 ^ 0x8000);
    EXPECT_EQ(voice.data[512], 0x8000) << "the next fragment untouched";
    /* A remainder of less than a fragment is not played. */
    std::vector<int16_t> part(700, 5);
    EXPECT_EQ(dev->write(part.data(), 700), 0);
    EXPECT_EQ(voice.data[1023], 5 ^ 0x8000);
    EXPECT_EQ(voice.data[1024], 0x8000);
}

TEST_F(AllegroDevice, TheWriterWaitsExactlyWhileItsFragmentPlays)
{
    open_fake();
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(write_fragment(), 0u) << "fragment " << i << " is free at once";
    /* The writer is back at fragment 0, which plays now: it waits until the
       voice reaches frame 512, at most one poll longer. */
    unsigned long long took = write_fragment();
    EXPECT_GE(voice.now, time_of(512));
    EXPECT_LT(voice.now, time_of(512) + 1000);
    EXPECT_GT(took, 0u);
    EXPECT_GE(voice.position(), 512);
}

TEST_F(AllegroDevice, APlayingFragmentThatWrapsHoldsTheFirstFragment)
{
    open_fake();
    for (int i = 0; i < 5; i++)
        write_fragment();
    /* The voice at frame 2251: the fragment it plays runs past the end of
       the buffer into fragment 0, where the writer is. It waits for the
       wrap and then for the voice to leave fragment 0 (frame 2560 + 512). */
    voice.now = time_of(2251);
    write_fragment();
    EXPECT_GE(voice.now, time_of(2560 + 512));
    EXPECT_LT(voice.now, time_of(2560 + 512) + 1000);
}

TEST_F(AllegroDevice, TheLastFragmentWaitsUntilTheVoiceWraps)
{
    open_fake();
    for (int i = 0; i < 4; i++)
        write_fragment();
    /* The writer at fragment 4 (frames 2048..2559), the voice at 1750:
       the fragment it plays reaches into fragment 4. Free once the voice
       has wrapped to the start. */
    voice.now = time_of(1750);
    write_fragment();
    EXPECT_GE(voice.now, time_of(2560));
    EXPECT_LT(voice.now, time_of(2560) + 1000);
}

struct SpaceCase {
    const char *name;
    int fragments;   /* written from the start */
    long long frame; /* the voice's position then, in played frames */
    int space;
};

class AllegroSpace : public AllegroDevice, public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(AllegroSpace, FreeRoomIsTheBufferLessWhatIsQueuedAheadOfTheVoice)
{
    const SpaceCase &c = GetParam();
    open_fake();
    for (int i = 0; i < c.fragments; i++)
        write_fragment();
    voice.now = time_of(c.frame);
    EXPECT_EQ(dev->bufferspace(), c.space);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AllegroSpace,
    ::testing::Values(
        SpaceCase{"Fresh", 0, 0, 2560},
        /* two fragments ahead of a voice at 0 */
        SpaceCase{"TwoAhead", 2, 0, 2560 - 1024},
        SpaceCase{"TwoAheadPlayed300", 2, 300, 2560 - (1024 - 300)},
        /* the writer wrapped to 0, the voice at 1000: 1560 queued */
        SpaceCase{"WriterWrapped", 5, 1000, 2560 - 1560},
        SpaceCase{"OneWritten", 1, 0, 2560 - 512},
        /* the voice far past the one fragment written: never more queued
           than was written */
        SpaceCase{"LimitedByWritten", 1, 2000, 2560 - 512}),
    [](const ::testing::TestParamInfo<SpaceCase> &info) { return info.param.name; });

TEST_F(AllegroDevice, AVoiceThatNeverMovesMakesTheWriteFailAtTheBound)
{
    open_fake();
    voice.moving = 0;
    for (int i = 0; i < 5; i++)
        write_fragment();
    take_log();
    unsigned long long took = write_fragment(1);
    /* About twice the buffer's duration: 2 x 2560 frames at 22050 Hz. */
    const unsigned long long bound = 2ull * 2560 * 1000000 / 22050;
    EXPECT_GE(took, bound);
    EXPECT_LT(took, bound + 1000);
    EXPECT_GT(voice.polls, 200) << "it polled in between";
}

TEST_F(AllegroDevice, SuspendStopsTheVoiceAndTheNextWriteRestartsItFromTheStart)
{
    open_fake();
    write_fragment();
    write_fragment();
    voice.now = time_of(300);
    EXPECT_EQ(dev->suspend(), 0);
    EXPECT_EQ(voice.stops, 1);
    EXPECT_EQ(dev->resume(), 0);
    EXPECT_EQ(dev->bufferspace(), 2560) << "nothing queued after a resume";
    fragment.assign(512, 77);
    EXPECT_EQ(write_fragment(), 0u) << "the stopped voice does not hold the writer";
    EXPECT_EQ(voice.starts, 2);
    EXPECT_EQ(voice.position(), 0);
    EXPECT_EQ(voice.data[0], 77 ^ 0x8000) << "written from the start";
}

/* Through the core: the mixer's rate comes back, the silence is written
   ahead, and a stalled mixer ends sound instead of hanging. */
TEST_F(AllegroDevice, TheCorePlaysItAndAStalledVoiceTurnsSoundOff)
{
    voice.mixer = 44100;
    ASSERT_EQ(resources_set_value("SoundDeviceName", "allegro"), 0);
    frame();
    std::string log = take_log();
    EXPECT_TRUE(has(log, "Sound: Opened device `allegro', speed 44100Hz")) << log;
    EXPECT_EQ(setting("SoundSampleRate"), 44100);
    EXPECT_EQ(voice.starts, 1) << "the prefill started the voice";

    voice.moving = 0; /* the mixer stops */
    for (int i = 0; i < 20 && setting("Sound"); i++)
        frame();
    log = take_log();
    EXPECT_EQ(setting("Sound"), 0);
    /* The drained device's refill of silence is the write that times out. */
    EXPECT_TRUE(has(log, "Sound: write to sound device failed.\n")) << log;
}

} // namespace
