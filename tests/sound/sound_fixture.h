/* sound_fixture.h - a rig for the sound core's tests without the machine:
 * the sound and SID settings, the core started with PAL timing, the log
 * going to the shared test log, a wall clock the test sets, and fakes
 * registered beside the six devices:
 *   "fakert"   a real-time device whose buffer drains only when the test
 *              plays it (play), recording every write and every suspend;
 *   "fakefile" a non-real-time device recording every write, store and
 *              per-frame state text.
 * Two fake engines can stand in for Velox and Cyclon: their samples are a
 * level (or a ramp) the test chooses, and a read answers 0x80 plus the
 * chip number, so a test sees which chip an access reached. */
#ifndef ZEMU_TESTS_SOUND_FIXTURE_H
#define ZEMU_TESTS_SOUND_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/main.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "machine/maincpu.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "support/logcapture.h"

namespace sound_test {

/* PAL timing. */
constexpr unsigned int kPalSecond = 985248;
constexpr unsigned int kPalFrame = 19656;

/* ---- the wall clock ---- */

inline time_t fake_now = 100000;
inline time_t fake_time(void)
{
    return fake_now;
}

/* ---- fake devices ---- */

struct FakeDev {
    /* what the test chooses */
    int init_result = 0;
    int force_mono = 0;          /* answers 1 channel */
    int write_result = 0;
    int suspend_result = 0;
    int resume_result = 0;
    /* what the core did */
    int inits = 0, closes = 0, suspends = 0, resumes = 0;
    int speed = 0, fragsize = 0, fragnr = 0, channels = 0;
    std::string param;
    std::vector<int> writes;     /* count of each write (samples of all channels) */
    std::vector<int16_t> samples;
    std::vector<std::vector<int>> dumps; /* register, byte, clocks of each store */
    std::vector<std::string> flushes;     /* the state texts */
    int queued = 0;              /* real-time: frames in the device's buffer */
};

inline FakeDev rt, file;

/* The real-time device plays n frames (all when n < 0). */
inline void play(int n = -1)
{
    rt.queued = n < 0 || n > rt.queued ? 0 : rt.queued - n;
}

inline int fake_init(FakeDev &d, const char *param, int *speed, int *fragsize, int *fragnr,
                     int *channels)
{
    d.inits++;
    d.param = param != nullptr ? param : "(none)";
    if (d.force_mono)
        *channels = 1;
    d.speed = *speed;
    d.fragsize = *fragsize;
    d.fragnr = *fragnr;
    d.channels = *channels;
    return d.init_result;
}

inline int fake_write(FakeDev &d, int16_t *pbuf, int nr)
{
    d.writes.push_back(nr);
    d.samples.insert(d.samples.end(), pbuf, pbuf + nr);
    return d.write_result;
}

inline int rt_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    rt.queued = 0;
    return fake_init(rt, param, speed, fragsize, fragnr, channels);
}
inline int rt_write(int16_t *pbuf, int nr)
{
    rt.queued += nr / (rt.channels > 0 ? rt.channels : 1);
    return fake_write(rt, pbuf, nr);
}
inline int rt_bufferspace(void)
{
    return rt.fragsize * rt.fragnr - rt.queued;
}
inline void rt_close(void)
{
    rt.closes++;
}
inline int rt_suspend(void)
{
    rt.suspends++;
    return rt.suspend_result;
}
inline int rt_resume(void)
{
    rt.resumes++;
    return rt.resume_result;
}

inline int file_init(const char *param, int *speed, int *fragsize, int *fragnr, int *channels)
{
    return fake_init(file, param, speed, fragsize, fragnr, channels);
}
inline int file_write(int16_t *pbuf, int nr)
{
    return fake_write(file, pbuf, nr);
}
inline void file_close(void)
{
    file.closes++;
}
inline int file_dump(WORD addr, BYTE byte, cycle_count_t clks)
{
    file.dumps.push_back({(int)addr, (int)byte, (int)clks});
    return 0;
}
inline int file_flush(char *state)
{
    file.flushes.push_back(state);
    return 0;
}

inline const sound_device_t fake_rt_device = {
    "fakert", rt_init, rt_write, nullptr, nullptr, rt_bufferspace, rt_close, rt_suspend, rt_resume, 1};
inline const sound_device_t fake_file_device = {
    "fakefile", file_init, file_write, file_dump, file_flush, nullptr, file_close, nullptr, nullptr, 0};

/* ---- fake engines ---- */

struct FakeSid {
    int chip;                  /* 0 or 1, from the shadow it was opened on */
    int speed, cycles_per_sec; /* from init */
    int offset;                /* clock engine: fraction carried, 10 bits */
};

inline int engine_level = 0;      /* every sample's value ... */
inline int engine_ramp = 0;       /* ... or, when set, level, level + 1, ... */
inline int engine_next = 0;       /* the ramp's next value */
inline int engine_opens = 0, engine_inits = 0, engine_resets = 0;
inline std::vector<std::pair<int, int>> engine_stores; /* (chip, register << 8 | byte) */

inline FakeSid *fake_sid(sid_engine_state_t *p)
{
    return reinterpret_cast<FakeSid *>(p);
}

/* The ramp is shared by the chips; a level is chip 1's plus 1000. */
inline int16_t fake_sample(const FakeSid *s)
{
    return (int16_t)(engine_ramp ? engine_next++ : engine_level + 1000 * s->chip);
}

inline sid_engine_state_t *fake_open(const BYTE *regs)
{
    engine_opens++;
    FakeSid *s = new FakeSid{regs == sid_get_status_regs(1) ? 1 : 0, 0, 0, 0};
    return reinterpret_cast<sid_engine_state_t *>(s);
}
inline int fake_engine_init(sid_engine_state_t *p, int speed, int cps)
{
    engine_inits++;
    fake_sid(p)->speed = speed;
    fake_sid(p)->cycles_per_sec = cps;
    return 1;
}
inline void fake_close(sid_engine_state_t *p)
{
    delete fake_sid(p);
}
inline BYTE fake_read(sid_engine_state_t *p, WORD addr)
{
    return (BYTE)(0x80 + fake_sid(p)->chip);
}
inline void fake_store(sid_engine_state_t *p, WORD addr, BYTE byte)
{
    engine_stores.push_back({fake_sid(p)->chip, (addr << 8) | byte});
}
inline void fake_reset(sid_engine_state_t *p, cycle_count_t clk)
{
    engine_resets++;
}
/* By samples: exactly nr. */
inline int fake_samples_by_count(sid_engine_state_t *p, int16_t *buf, int nr, int interleave,
                                 int *delta)
{
    for (int i = 0; i < nr; i++)
        buf[i * interleave] = fake_sample(fake_sid(p));
    return nr;
}
/* By clocks: one sample per cycles-per-sample (10 fraction bits), at
   most nr, the cycles left in *delta. */
inline int fake_samples_by_clock(sid_engine_state_t *p, int16_t *buf, int nr, int interleave,
                                 int *delta)
{
    FakeSid *s = fake_sid(p);
    const int cps = (int)((double)s->cycles_per_sec / s->speed * 1024.0 + 0.5);
    int made = 0;
    while (made < nr) {
        int next = cps + s->offset + 512;
        if ((next >> 10) > *delta)
            break;
        *delta -= next >> 10;
        s->offset = (next & 0x3FF) - 512;
        buf[made++ * interleave] = fake_sample(s);
    }
    if (made < nr) {
        s->offset -= *delta * 1024;
        *delta = 0;
    }
    return made;
}
inline void fake_overflow(sid_engine_state_t *p, cycle_count_t sub) {}
inline char *fake_dump_state(sid_engine_state_t *p)
{
    return lib_sprintf_alloc("state %d\n", fake_sid(p)->chip);
}
inline void fake_state_read(sid_engine_state_t *p, sid_snapshot_state_t *st)
{
    for (int i = 0; i < 32; i++)
        st->sid_register[i] = (BYTE)(0xA0 + i);
    st->bus_value = 0x42;
    st->bus_value_ttl = 0x1234;
    st->accumulator[0] = 0x11223344;
}
inline sid_snapshot_state_t fake_state_written = {};
inline int fake_state_writes = 0;
inline void fake_state_write(sid_engine_state_t *p, sid_snapshot_state_t *st)
{
    fake_state_written = *st;
    fake_state_writes++;
}

inline const sid_engine_t fake_sample_engine = {
    fake_open,  fake_engine_init, fake_close,     fake_read,       fake_store,      fake_reset,
    fake_samples_by_count,      fake_overflow, fake_dump_state, fake_state_read, fake_state_write};
inline const sid_engine_t fake_clock_engine = {
    fake_open,  fake_engine_init, fake_close,     fake_read,       fake_store,      fake_reset,
    fake_samples_by_clock,      fake_overflow, fake_dump_state, fake_state_read, fake_state_write};

/* ---- the fixture ---- */

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(sound_resources_init(), 0);
        ASSERT_EQ(sid_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        console_mode = 1;
        zsid_mode = 0;
        log_init_with_file(test_log());
        sound_init(kPalSecond, kPalFrame);
        sound_set_machine_parameter(kPalSecond, kPalFrame);
        sound_register_device(&fake_rt_device);
        sound_register_device(&fake_file_device);
        /* A new second per test: drains and hints of earlier tests fall
           into other seconds. */
        fake_now += 1000;
        sound_set_time_func(fake_time);
        sound_set_relative_speed(100);
        rt = FakeDev{};
        file = FakeDev{};
        engine_level = engine_ramp = engine_next = 0;
        engine_opens = engine_inits = engine_resets = 0;
        engine_stores.clear();
        fake_state_writes = 0;
        maincpu_clk = 1000;
        sid_reset();
        take_log();
    }

    void TearDown() override
    {
        /* A suspension for a while must not reach the next test: a flush
           long after it ends it (and opens the dummy device). */
        sid_set_engine_override(SID_ENGINE_VELOX, nullptr);
        sid_set_engine_override(SID_ENGINE_CYCLON, nullptr);
        fake_now += 1000;
        resources_set_value("Sound", 1);
        resources_set_value("SoundSuspendTime", 1);
        resources_set_value("SoundDeviceName", "dummy");
        resources_set_value("SoundRecordDeviceName", "");
        sound_flush(100);
        sound_close();
        sound_set_time_func(nullptr);
        sound_resources_shutdown();
    }

    /* Runs the emulated clock on by cycles and flushes as frame timing
       does at a frame's end; the speed hint. */
    int frame(cycle_count_t cycles = kPalFrame, int speed = 100)
    {
        maincpu_clk += cycles;
        return sound_flush(speed);
    }

    static int setting(const char *name)
    {
        int v = -1;
        resources_get_value(name, &v);
        return v;
    }

    static bool has(const std::string &log, const std::string &text)
    {
        return log.find(text) != std::string::npos;
    }
};

} // namespace sound_test

#endif
