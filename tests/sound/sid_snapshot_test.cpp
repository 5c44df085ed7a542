/* sid_snapshot_test.cpp - the SID glue's snapshot modules: "SID" byte for
 * byte with sound on and off, "SIDEXTENDED" in its field order, the three
 * forms of "SID" a reader accepts (34 bytes reopen sound, 32 restore the
 * shadow, 1 only closes), refused versions and engine bytes, a snapshot
 * without the extended module, saving and restoring while sound is
 * suspended for a while (no engine open), and the cycle-exact engine's
 * own state from a module whose fields lie out of range. */
#include "sound_fixture.h"

#include <algorithm>

#include "framework/snapshot.h"
#include "support/tempdir.h"

namespace {

using namespace sound_test;

class SidSnapshot : public SoundTest {
  protected:
    TestTempDir tmp;
    std::string path;

    void SetUp() override
    {
        SoundTest::SetUp();
        path = tmp.file("s.zsf");
        sid_set_engine_override(SID_ENGINE_VELOX, &fake_sample_engine);
        sid_set_engine_override(SID_ENGINE_CYCLON, &fake_clock_engine);
    }

    void open_sound(const char *device = "fakefile")
    {
        ASSERT_EQ(resources_set_value("SoundDeviceName", device), 0);
        maincpu_clk += kPalFrame;
        sound_flush(100);
    }

    int save()
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
        if (s == nullptr)
            return -1;
        int rc = sid_snapshot_write_module(s);
        return snapshot_close(s) < 0 ? -1 : rc;
    }

    int load()
    {
        BYTE major, minor;
        snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
        if (s == nullptr)
            return -2;
        int rc = sid_snapshot_read_module(s);
        snapshot_close(s);
        return rc;
    }

    /* A snapshot whose "SID" module holds the bytes, at a version; with
       `extended` a "SIDEXTENDED" module of 82 bytes follows (zeros unless
       given). */
    void write_sid_module(const std::vector<BYTE> &data, BYTE major = 1, BYTE minor = 0,
                          bool extended = false, std::vector<BYTE> extended_data = {})
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "SID", major, minor);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(snapshot_module_write_byte_array(m, data.data(), (unsigned int)data.size()), 0);
        ASSERT_EQ(snapshot_module_close(m), 0);
        if (extended) {
            m = snapshot_module_create(s, "SIDEXTENDED", 1, 0);
            extended_data.resize(82, 0);
            ASSERT_EQ(snapshot_module_write_byte_array(m, extended_data.data(), 82), 0);
            ASSERT_EQ(snapshot_module_close(m), 0);
        }
        ASSERT_EQ(snapshot_close(s), 0);
    }

    std::string file() const { return TestTempDir::read(path); }

    /* The module named so: its version, size field and data. */
    static bool module(const std::string &f, const char *name, std::string *head,
                       std::string *data)
    {
        size_t pos = SNAPSHOT_HEADER_LEN;
        while (pos + SNAPSHOT_MODULE_HEADER_LEN <= f.size()) {
            std::string n = f.substr(pos, 16);
            DWORD size = (DWORD)(BYTE)f[pos + 18] | (DWORD)(BYTE)f[pos + 19] << 8
                         | (DWORD)(BYTE)f[pos + 20] << 16 | (DWORD)(BYTE)f[pos + 21] << 24;
            if (n.compare(0, strlen(name) + 1, std::string(name) + '\0') == 0) {
                *head = f.substr(pos + 16, 6);
                *data = f.substr(pos + 22, size - 22);
                return true;
            }
            if (size < SNAPSHOT_MODULE_HEADER_LEN)
                return false;
            pos += size;
        }
        return false;
    }

    static std::string bytes(std::initializer_list<int> b)
    {
        std::string s;
        for (int v : b)
            s.push_back((char)v);
        return s;
    }

    /* Two drains in one second with "SoundSuspendTime" 5: the next flush
       closes the device, and nothing opens it for 5 seconds. */
    void suspend_for_a_while()
    {
        ASSERT_EQ(resources_set_value("SoundSuspendTime", 5), 0);
        open_sound("fakert");
        for (int i = 0; i < 10 && rt.writes.size() < 2; i++) {
            maincpu_clk += kPalFrame;
            sound_flush(100);
        }
        for (int i = 0; i < 3; i++) {
            play();
            maincpu_clk += kPalFrame;
            sound_flush(100);
        }
        ASSERT_TRUE(has(take_log(), "disabling sound for 5 secs"));
        ASSERT_EQ(sound_get_psid(0), nullptr);
        ASSERT_EQ(setting("Sound"), 1);
    }
};

TEST_F(SidSnapshot, WithSoundOnSidHoldsTheSettingsAndTheShadowThenTheEngineState)
{
    open_sound();
    sid_store(0xD400, 0x11);
    sid_store(0xD418, 0x0F);
    ASSERT_EQ(save(), 0);
    std::string f = file(), head, data;
    ASSERT_TRUE(module(f, "SID", &head, &data));
    EXPECT_EQ(head, bytes({1, 0, 0x38, 0, 0, 0}));
    ASSERT_EQ(data.size(), 34u);
    EXPECT_EQ(data.substr(0, 2), bytes({1, 1})) << "sound on, Cyclon";
    EXPECT_EQ((BYTE)data[2], 0x11);
    EXPECT_EQ((BYTE)data[2 + 0x18], 0x0F);

    ASSERT_TRUE(module(f, "SIDEXTENDED", &head, &data));
    EXPECT_EQ(head, bytes({1, 0, 0x68, 0, 0, 0}));
    ASSERT_EQ(data.size(), 82u);
    EXPECT_EQ((BYTE)data[0], 0xA0);
    EXPECT_EQ((BYTE)data[31], 0xBF);
    EXPECT_EQ(data.substr(32, 9), bytes({0x42, 0x34, 0x12, 0, 0, 0x44, 0x33, 0x22, 0x11}))
        << "bus value, time to live, first accumulator, little-endian";
}

TEST_F(SidSnapshot, WithSoundOffSidIsOneZeroByteAndNothingFollows)
{
    ASSERT_EQ(resources_set_value("Sound", 0), 0);
    ASSERT_EQ(save(), 0);
    std::string f = file(), head, data;
    ASSERT_TRUE(module(f, "SID", &head, &data));
    EXPECT_EQ(head, bytes({1, 0, 0x17, 0, 0, 0}));
    EXPECT_EQ(data, bytes({0}));
    EXPECT_FALSE(module(f, "SIDEXTENDED", &head, &data));
    EXPECT_EQ(f.size(), (size_t)SNAPSHOT_HEADER_LEN + 23);
}

TEST_F(SidSnapshot, VeloxWritesZerosIntoTheExtendedModule)
{
    sid_set_engine_override(SID_ENGINE_VELOX, nullptr); /* the engine's own */
    ASSERT_EQ(resources_set_value("SidEngine", 0), 0);
    open_sound();
    ASSERT_EQ(save(), 0);
    std::string f = file(), head, data;
    ASSERT_TRUE(module(f, "SID", &head, &data));
    EXPECT_EQ(data.substr(0, 2), bytes({1, 0}));
    ASSERT_TRUE(module(f, "SIDEXTENDED", &head, &data));
    EXPECT_EQ(data, std::string(82, '\0'));
}

TEST_F(SidSnapshot, AFullModuleReopensSoundWithItsEngineAndShadow)
{
    open_sound();
    sid_store(0xD405, 0x5A);
    ASSERT_EQ(save(), 0);

    ASSERT_EQ(resources_set_value("SidEngine", 0), 0);
    sid_store(0xD405, 0);
    take_log();
    fake_state_writes = 0;
    ASSERT_EQ(load(), 0);
    std::string log = take_log();
    EXPECT_TRUE(has(log, "Sound: Closing device `fakefile'\n")) << log;
    EXPECT_TRUE(has(log, "Sound: Opened device `fakefile'")) << log;
    EXPECT_EQ(setting("SidEngine"), 1);
    EXPECT_EQ(sid_get_status_regs(0)[5], 0x5A);
    ASSERT_NE(sound_get_psid(0), nullptr);
    EXPECT_EQ(fake_state_writes, 1) << "the engine state restored";
    EXPECT_EQ(fake_state_written.bus_value, 0x42);
    EXPECT_EQ(fake_state_written.accumulator[0], 0x11223344u);
}

TEST_F(SidSnapshot, ThirtyTwoBytesRestoreOnlyTheShadow)
{
    open_sound();
    std::vector<BYTE> regs(32);
    for (int i = 0; i < 32; i++)
        regs[i] = (BYTE)(i + 1);
    write_sid_module(regs);
    take_log();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(sid_get_status_regs(0)[31], 32);
    EXPECT_EQ(sid_get_status_regs(0)[0], 1);
    EXPECT_FALSE(has(take_log(), "Closing")) << "sound is left as it is";
    EXPECT_EQ(setting("Sound"), 1);
    EXPECT_EQ(setting("SidEngine"), 1);
    EXPECT_NE(sound_get_psid(0), nullptr);
}

TEST_F(SidSnapshot, OneByteOnlyClosesAndTheExtendedModuleAfterItIsSkipped)
{
    open_sound();
    write_sid_module({1}, 1, 0, true);
    take_log();
    ASSERT_EQ(load(), 0);
    EXPECT_TRUE(has(take_log(), "Sound: Closing device `fakefile'\n"));
    EXPECT_EQ(sound_get_psid(0), nullptr);
    EXPECT_EQ(fake_state_writes, 0) << "no engine to restore into";
    EXPECT_EQ(setting("Sound"), 1);
    /* The next frame opens it again. */
    maincpu_clk += kPalFrame;
    sound_flush(100);
    EXPECT_NE(sound_get_psid(0), nullptr);
}

TEST_F(SidSnapshot, ASnapshotWithoutTheExtendedModuleLoads)
{
    std::vector<BYTE> data(34, 0);
    data[0] = 1;
    data[1] = 0;
    data[2 + 4] = 0x41;
    write_sid_module(data);
    ASSERT_EQ(resources_set_value("SoundDeviceName", "fakefile"), 0);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(setting("SidEngine"), 0);
    EXPECT_EQ(sid_get_status_regs(0)[4], 0x41);
    EXPECT_NE(sound_get_psid(0), nullptr);
}

struct BadModule {
    const char *name;
    std::vector<BYTE> data;
    BYTE major, minor;
    const char *text;
};

class SidSnapshotBad : public SidSnapshot, public ::testing::WithParamInterface<BadModule> {};

TEST_P(SidSnapshotBad, IsRefusedWithAClearError)
{
    const BadModule &c = GetParam();
    open_sound();
    write_sid_module(c.data, c.major, c.minor);
    take_log();
    EXPECT_EQ(load(), -1);
    std::string log = take_log();
    EXPECT_TRUE(has(log, c.text)) << log;
    EXPECT_TRUE(has(log, "Failed reading SID snapshot")) << log;
    EXPECT_EQ(setting("SidEngine"), 1) << "unchanged";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SidSnapshotBad,
    ::testing::Values(
        BadModule{"NewerVersion", {0}, 2, 0, "SID: Snapshot module version (2.0) newer than 1.0."},
        BadModule{"OtherMinor", {0}, 1, 1, "SID: Snapshot module version (1.1) newer than 1.0."},
        BadModule{"Empty", {}, 1, 0, "Failed reading SID snapshot"},
        /* an engine byte no setter takes */
        BadModule{"UnknownEngine",
                  {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                  1, 0, "Failed reading SID snapshot"}),
    [](const ::testing::TestParamInfo<BadModule> &info) { return info.param.name; });

TEST_F(SidSnapshot, NoSidModuleIsAnError)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(snapshot_close(s), 0);
    take_log();
    EXPECT_EQ(load(), -1);
    EXPECT_TRUE(has(take_log(), "Failed reading SID snapshot"));
}

TEST_F(SidSnapshot, WhileSuspendedForAWhileNoExtendedModuleIsWrittenOrRestored)
{
    suspend_for_a_while();
    ASSERT_EQ(save(), 0);
    std::string f = file(), head, data;
    ASSERT_TRUE(module(f, "SID", &head, &data));
    EXPECT_EQ(data.size(), 34u) << "sound is on";
    EXPECT_FALSE(module(f, "SIDEXTENDED", &head, &data)) << "no engine state to save";

    /* A snapshot with the extended module, restored during the suspension:
       the opening is refused, the state is not restored. */
    std::vector<BYTE> sid(34, 0);
    sid[0] = 1;
    sid[1] = 1;
    write_sid_module(sid, 1, 0, true);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(sound_get_psid(0), nullptr);
    EXPECT_EQ(fake_state_writes, 0);
    EXPECT_EQ(setting("Sound"), 1);
}

/* With the engine's own state: fields of a "SIDEXTENDED" module beyond
   their widths (accumulators and noise registers of all ones, a 16-bit
   rate counter, exponential counters of 1000, envelope state 7) load into
   in-range state, and the chip plays on from it. */
TEST_F(SidSnapshot, TheCycleExactEngineBringsFieldsFromAFileIntoRange)
{
    sid_set_engine_override(SID_ENGINE_CYCLON, nullptr);
    std::vector<BYTE> sid(34, 0), ext(82, 0);
    sid[0] = 1;               /* sound on */
    sid[1] = SID_ENGINE_CYCLON;
    sid[2 + 0x04] = 0x81;     /* voice 1 noise, gate */
    sid[2 + 0x18] = 0x0F;
    std::copy(sid.begin() + 2, sid.end(), ext.begin());
    auto fill = [&ext](size_t at, size_t n, BYTE b) { std::fill_n(ext.begin() + at, n, b); };
    fill(33, 4, 0xFF);        /* time to live */
    fill(37, 12, 0xFF);       /* accumulators */
    fill(49, 12, 0xFF);       /* noise registers */
    fill(61, 6, 0xFF);        /* rate counters */
    for (size_t v = 0; v < 3; v++) {
        ext[67 + 2 * v] = 0xE8; /* exponential counter 1000 */
        ext[68 + 2 * v] = 0x03;
    }
    fill(73, 3, 0x10);        /* envelope counters */
    fill(76, 3, 7);           /* envelope states */
    write_sid_module(sid, 1, 0, true, ext);

    ASSERT_EQ(resources_set_value("SoundDeviceName", "fakefile"), 0);
    ASSERT_EQ(load(), 0);
    ASSERT_NE(sound_get_psid(0), nullptr);
    sid_snapshot_state_t st = {};
    sid_state_read(0, &st);
    for (int v = 0; v < 3; v++) {
        EXPECT_EQ(st.accumulator[v], 0xFFFFFFu) << v;
        EXPECT_EQ(st.shift_register[v], 0x7FFFFFu) << v;
        EXPECT_EQ(st.rate_counter[v], 0x7FFF) << v;
        EXPECT_EQ(st.exponential_counter[v], 0) << v;
        EXPECT_EQ(st.envelope_state[v], 2) << "release";
        EXPECT_EQ(st.envelope_counter[v], 0x10) << v;
    }
    EXPECT_EQ(st.bus_value_ttl, 0x2000u);
    for (int i = 0; i < 10; i++)
        frame();
    sid_state_read(0, &st);
    EXPECT_EQ(st.envelope_counter[0], 0) << "released to 0";
    EXPECT_FALSE(sound_test::file.samples.empty());
}

} // namespace
