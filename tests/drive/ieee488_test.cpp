/* ieee488_test.cpp - the IEEE-488 bus and its virtual devices without the
 * machine: the line rules (first pull, last release, silent ATN, the
 * virtual-devices flag, the drives run and told on ATN), the handshake
 * machine driven by a controller written against the lines as the
 * computer's interface drives them (driver 2), and the virtual devices'
 * byte operations on a recording unit. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/machinebus.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieee488.h"
#include "drive/ieeedrive.h"
#include "drive/parallel.h"
#include "machine/maincpu.h"
#include "machine/viacore.h"
#include "storage/attach.h"
#include "storage/serial.h"
#include "support/drivebus.h"
#include "support/logcapture.h"

namespace
{

/* ------------------------------------------------------------------------ */
/* A recording unit: every channel operation as one line; reads give the
   bytes of `data` and then end of file (0xC7 with 0x40), as the virtual
   drive does. */

struct Recorder {
    std::vector<std::string> calls;
    std::string data = "AB";
    size_t at = 0;
    int open_status = 0;
    bool with_flush = true;
    std::vector<void *> contexts; /* the context of every call */
};

Recorder rec;

void rec_note(void *context, const std::string &line)
{
    rec.calls.push_back(line);
    rec.contexts.push_back(context);
}

int rec_read(void *context, BYTE *data, unsigned int channel)
{
    rec_note(context, "read " + std::to_string(channel));
    if (rec.at >= rec.data.size()) {
        *data = 0xC7;
        return 0x40;
    }
    *data = (BYTE)rec.data[rec.at++];
    return 0;
}

int rec_write(void *context, BYTE data, unsigned int channel)
{
    rec_note(context, "write " + std::to_string(channel) + " " + std::string(1, (char)data));
    return 0;
}

int rec_open(void *context, const BYTE *name, unsigned int length, unsigned int channel)
{
    std::string line = "open " + std::to_string(channel);
    line += name == nullptr ? " -" : " " + std::string((const char *)name, length);
    rec_note(context, line);
    return rec.open_status;
}

int rec_close(void *context, unsigned int channel)
{
    rec_note(context, "close " + std::to_string(channel));
    return 0;
}

void rec_flush(void *context, unsigned int channel)
{
    rec_note(context, "flush " + std::to_string(channel));
}

int eof_calls = 0, attention_calls = 0;
void count_eof(void)
{
    eof_calls++;
}
void count_attention(void)
{
    attention_calls++;
}

/* ------------------------------------------------------------------------ */
/* The bus idle, the virtual devices on, the recorder on unit 8 (and on
   unit 4 where a test puts it), every channel closed. */

class Ieee488Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        machine_bus_slots_init();
        rec = Recorder();
        attach(8);
        ieee488_bus = ieee488_bus_t{0, 0, 0, 0, 0, 0xFF, 0, IEEE488_STATE_WAITATN, 1, 0, 0};
        ieee488_emu_set_bus(0xFF);
        ieee488_cpu_set_bus(0xFF);
        ieee488_drv0_set_bus(0xFF);
        ieee488_drv1_set_bus(0xFF);
        parallel_attention(0x5F); /* no address, no secondary */
        parallel_set_eof_callback(count_eof);
        parallel_set_attention_callback(count_attention);
        eof_calls = attention_calls = 0;
    }

    void TearDown() override
    {
        parallel_set_eof_callback(nullptr);
        parallel_set_attention_callback(nullptr);
        for (unsigned int i = 0; i < DRIVE_NUM; i++)
            if (drive_contexts[i] != nullptr)
                drive_contexts[i]->drive->enabled = 0;
        machine_bus_slots_init();
    }

    void attach(unsigned int unit)
    {
        ASSERT_EQ(machine_bus_attach_device(unit, "Recorder", rec_read, rec_write, rec_open,
                                            rec_close, rec_flush),
                  0);
        if (!rec.with_flush)
            serial_device_get(unit)->flush_channel = nullptr;
    }

    static void attention(std::initializer_list<BYTE> bytes)
    {
        for (BYTE b : bytes)
            parallel_attention(b);
    }

    static std::string state() { return ieee488_state_name(ieee488_bus.state); }
};

/* ------------------------------------------------------------------------ */
/* Line rules: which operation runs a handler. Each case starts in a state
   whose handler for the line shows itself by a change of state. */

struct LineCase {
    const char *name;
    int state;         /* the machine's state before */
    BYTE ndac, nrfd, dav;
    void (*op)(void);  /* the line operation */
    int after;         /* the state after */
};

const LineCase line_cases[] = {
    /* OldPet's NDAC-low handler goes to Out1 while NRFD is pulled. */
    {"FirstPullRunsTheLowHandler", IEEE488_STATE_OLDPET, 0x00, 0x02, 0,
     [] { ieee488_set_ndac(4); }, IEEE488_STATE_OUT1},
    {"PullOfAPulledLineRunsNothing", IEEE488_STATE_OLDPET, 0x01, 0x02, 0,
     [] { ieee488_set_ndac(4); }, IEEE488_STATE_OLDPET},
    {"PullWithNoBitsRunsNothing", IEEE488_STATE_OLDPET, 0x00, 0x02, 0,
     [] { ieee488_set_ndac(0); }, IEEE488_STATE_OLDPET},
    /* Out1a's NDAC-high handler releases all: WaitATN. */
    {"ReleaseWhileAnotherDriverPullsRunsNothing", IEEE488_STATE_OUT1A, 0x05, 0, 0x01,
     [] { ieee488_clr_ndac(0xFE); }, IEEE488_STATE_OUT1A},
    {"LastReleaseRunsTheHighHandler", IEEE488_STATE_OUT1A, 0x04, 0, 0x01,
     [] { ieee488_clr_ndac(0xFB); }, IEEE488_STATE_WAITATN},
    {"ReleaseOfAFreeLineRunsNothing", IEEE488_STATE_OUT1A, 0x00, 0, 0x01,
     [] { ieee488_clr_ndac(0xFB); }, IEEE488_STATE_OUT1A},
    /* In2's DAV-high handler goes back to In1. */
    {"ReleaseOfAFreeDavRunsNothing", IEEE488_STATE_IN2, 0x01, 0x01, 0,
     [] { ieee488_clr_dav(0xFD); }, IEEE488_STATE_IN2},
    {"LastDavReleaseRunsTheHighHandler", IEEE488_STATE_IN2, 0x01, 0x01, 0x02,
     [] { ieee488_clr_dav(0xFD); }, IEEE488_STATE_IN1},
    /* EOI and the silent ATN pair have no events. */
    {"EoiRunsNothing", IEEE488_STATE_OUT1A, 0x04, 0, 0x01,
     [] { ieee488_set_eoi(2); ieee488_clr_eoi(0xFD); }, IEEE488_STATE_OUT1A},
    {"SilentAtnRunsNothing", IEEE488_STATE_IN2, 0x01, 0x01, 0x02,
     [] { ieee488_set_atn_silent(2); ieee488_clr_atn_silent(0xFD); }, IEEE488_STATE_IN2},
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class Ieee488Line : public Ieee488Test, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(Ieee488Line, RunsTheHandlerOnlyOnTheFirstPullAndLastRelease)
{
    const LineCase &c = GetParam();
    ieee488_bus.state = c.state;
    ieee488_bus.ndac = c.ndac;
    ieee488_bus.nrfd = c.nrfd;
    ieee488_bus.dav = c.dav;
    c.op();
    EXPECT_EQ(state(), ieee488_state_name(c.after));
}

INSTANTIATE_TEST_SUITE_P(Cases, Ieee488Line, ::testing::ValuesIn(line_cases),
                         [](const ::testing::TestParamInfo<LineCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Ieee488Test, TheDataLinesAreTheAndOfTheFourDrivers)
{
    ieee488_emu_set_bus(0xF0);
    ieee488_cpu_set_bus(0x3F);
    ieee488_drv0_set_bus(0xFE);
    ieee488_drv1_set_bus(0x7F);
    EXPECT_EQ(ieee488_bus.bus, 0x30 & 0xFE & 0x7F);
    ieee488_emu_set_bus(0xFF);
    ieee488_cpu_set_bus(0xFF);
    ieee488_drv0_set_bus(0xFF);
    EXPECT_EQ(ieee488_bus.bus, 0x7F);
    ieee488_drv1_set_bus(0xFF);
    EXPECT_EQ(ieee488_bus.bus, 0xFF);
}

/* ------------------------------------------------------------------------ */
/* ATN: the drives run first, the handler, then every enabled drive is
   told; the flag stops the handlers but not the drives. */

/* Whether drive n's 2031 VIA1 saw an ATN edge since the last look: its
   CA1 flag, cleared by the look. */
bool atn_edge(unsigned int n)
{
    via_context_t *via = drive_contexts[n]->via1_2031;
    bool seen = (via->ifr & VIA_IM_CA1) != 0;
    via->ifr &= ~VIA_IM_CA1;
    return seen;
}

/* CA1 takes the edge of the next ATN change: rising for a pull. */
void expect_atn_edge(int state)
{
    for (unsigned int n : {0u, 1u, 2u})
        drive_contexts[n]->via1_2031->regs[VIA_PCR] = state ? 0x01 : 0x00;
}

class Ieee488Atn : public Ieee488Test
{
  protected:
    void SetUp() override
    {
        Ieee488Test::SetUp();
        /* Drives 0 and 2 enabled 2031s, each in a JMP-to-itself loop. */
        maincpu_clk = 5000;
        for (unsigned int n : {0u, 1u, 2u}) {
            drive_context_t *drv = drivebus_setup(n, DRIVE_TYPE_2031, maincpu_clk);
            viacore_reset(drv->via1_2031);
            drv->cpu->regs.pc = 0x0400;
            drv->drive->enabled = n != 1;
        }
        const BYTE loop[] = {0x4C, 0x00, 0x04};
        drivebus_poke(0x0400, loop, sizeof loop);
    }

    void TearDown() override
    {
        for (unsigned int n : {0u, 1u, 2u}) {
            viacore_reset(drive_contexts[n]->via1_2031);
            drive_contexts[n]->drive->type = DRIVE_TYPE_NONE;
        }
        Ieee488Test::TearDown();
    }
};

TEST_F(Ieee488Atn, DrivesRunToTheMainClockThenTheEnabledDrivesAreTold)
{
    maincpu_clk += 3000;
    expect_atn_edge(1);
    ieee488_cpu_set_atn(1);
    EXPECT_TRUE(atn_edge(0));
    EXPECT_FALSE(atn_edge(1)) << "only the enabled drives";
    EXPECT_TRUE(atn_edge(2));
    for (unsigned int n : {0u, 2u})
        EXPECT_EQ(drive_contexts[n]->cpu->synced_main_clock, maincpu_clk) << "drive " << n;
    EXPECT_NE(drive_contexts[1]->cpu->synced_main_clock, maincpu_clk) << "a disabled drive rests";
    EXPECT_EQ(ieee488_bus.atn, IEEE488_DRIVER_CPU);
    EXPECT_EQ(ieee488_bus.ndac, IEEE488_DRIVER_EMU) << "the virtual devices listen";

    /* Another driver keeps ATN pulled: the computer's release is no change. */
    expect_atn_edge(0);
    ieee488_set_atn_silent(IEEE488_DRIVER_DRV0);
    ieee488_cpu_set_atn(0);
    EXPECT_FALSE(atn_edge(0));
    EXPECT_EQ(state(), "In1");
    ieee488_clr_atn_silent(IEEE488_RELEASE_DRV0);
    expect_atn_edge(1);
    ieee488_cpu_set_atn(1);
    EXPECT_TRUE(atn_edge(0));
    EXPECT_TRUE(atn_edge(2));
    maincpu_clk += 100;
    expect_atn_edge(0);
    ieee488_cpu_set_atn(0);
    EXPECT_TRUE(atn_edge(0));
    EXPECT_TRUE(atn_edge(2));
    EXPECT_EQ(drive_contexts[2]->cpu->synced_main_clock, maincpu_clk);
    EXPECT_EQ(state(), "WaitATN") << "nobody addressed";
}

TEST_F(Ieee488Atn, WithoutVirtualDevicesNoHandlerRunsButTheDrivesAreTold)
{
    ieee488_set_emulation(0);
    expect_atn_edge(1);
    ieee488_cpu_set_atn(1);
    EXPECT_EQ(state(), "WaitATN");
    EXPECT_EQ(ieee488_bus.ndac, 0);
    EXPECT_TRUE(atn_edge(0));
    expect_atn_edge(0);
    ieee488_cpu_set_atn(0);
    ieee488_set_emulation(1);
    EXPECT_TRUE(atn_edge(0));
    EXPECT_TRUE(atn_edge(2));
    EXPECT_EQ(state(), "WaitATN");
}

TEST_F(Ieee488Test, AtnInOldPetRunsTheNdacHandlerBeforeIn1)
{
    attention({0x48, 0x62}); /* a talker with its first byte fetched */
    ieee488_bus.state = IEEE488_STATE_OLDPET;
    ieee488_bus.send_byte = 0;
    ieee488_cpu_set_atn(1);
    /* atn_lo's NDAC pull ran OldPet's NDAC handler, which, NRFD being free,
       offered the first byte; atn_lo then took DAV and the data back. */
    EXPECT_EQ(ieee488_bus.send_byte, 'A');
    EXPECT_EQ(state(), "In1");
    EXPECT_EQ(ieee488_bus.dav, 0);
    EXPECT_EQ(ieee488_bus.bus, 0xFF);
    EXPECT_EQ(ieee488_bus.ndac, IEEE488_DRIVER_EMU);
}

/* ------------------------------------------------------------------------ */
/* A controller on the lines, as the computer's interface drives them. */

class Controller
{
  public:
    /* Talker: one byte, accepted by the listeners when NDAC went high. */
    bool send(BYTE b, bool eoi = false)
    {
        if (ieee488_bus.nrfd != 0 || ieee488_bus.ndac == 0)
            return false; /* not ready, or nobody there */
        ieee488_cpu_set_bus((BYTE)~b);
        if (eoi)
            ieee488_set_eoi(IEEE488_DRIVER_CPU);
        ieee488_set_dav(IEEE488_DRIVER_CPU);
        bool accepted = ieee488_bus.ndac == 0;
        ieee488_clr_dav(IEEE488_RELEASE_CPU);
        ieee488_clr_eoi(IEEE488_RELEASE_CPU);
        ieee488_cpu_set_bus(0xFF);
        return accepted;
    }

    bool command(std::initializer_list<BYTE> bytes)
    {
        ieee488_cpu_set_atn(1);
        for (BYTE b : bytes)
            if (!send(b))
                return false;
        return true;
    }

    void end_command() { ieee488_cpu_set_atn(0); }

    bool data(const std::string &bytes)
    {
        for (char c : bytes)
            if (!send((BYTE)c))
                return false;
        return true;
    }

    /* The turnaround to listener: NRFD and NDAC pulled (when `hold`), ATN
       released. */
    void listen(bool hold_ndac, bool hold_nrfd)
    {
        if (hold_nrfd)
            ieee488_set_nrfd(IEEE488_DRIVER_CPU);
        if (hold_ndac)
            ieee488_set_ndac(IEEE488_DRIVER_CPU);
        ieee488_cpu_set_atn(0);
    }

    /* Listener: ready, a byte, busy, accepted, NDAC for the next. The
       bytes up to the one with EOI; false when no byte comes. */
    bool receive(std::string *out, std::vector<bool> *eoi, size_t max = 1000)
    {
        for (size_t i = 0; i < max; i++) {
            ieee488_set_ndac(IEEE488_DRIVER_CPU);
            ieee488_clr_nrfd(IEEE488_RELEASE_CPU);
            if (ieee488_bus.dav == 0)
                return false;
            ieee488_set_nrfd(IEEE488_DRIVER_CPU);
            out->push_back((char)(BYTE)~ieee488_bus.bus);
            bool last = ieee488_bus.eoi != 0;
            eoi->push_back(last);
            ieee488_clr_ndac(IEEE488_RELEASE_CPU);
            if (last)
                break;
        }
        ieee488_clr_nrfd(IEEE488_RELEASE_CPU);
        ieee488_clr_ndac(IEEE488_RELEASE_CPU);
        return true;
    }
};

TEST_F(Ieee488Test, OpenAndReadAFileThroughTheHandshake)
{
    rec.data = "HELLO";
    Controller c;
    ASSERT_TRUE(c.command({0x28, 0xF2}));
    c.end_command();
    EXPECT_EQ(state(), "In1") << "a virtual device listens";
    ASSERT_TRUE(c.data("NAME"));
    ASSERT_TRUE(c.command({0x3F}));
    c.end_command();
    EXPECT_EQ(state(), "WaitATN");

    ASSERT_TRUE(c.command({0x48, 0x62}));
    c.listen(true, true);
    EXPECT_EQ(state(), "Out1") << "waiting for the listener's NRFD";
    std::string got;
    std::vector<bool> eoi;
    ASSERT_TRUE(c.receive(&got, &eoi));
    EXPECT_EQ(got, "HELLO");
    EXPECT_EQ(eoi, (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(state(), "WaitATN") << "the talk ends with the last byte";
    EXPECT_EQ(ieee488_bus.dav | ieee488_bus.eoi | ieee488_bus.nrfd | ieee488_bus.ndac, 0);

    ASSERT_TRUE(c.command({0x5F}));
    c.end_command();
    ASSERT_TRUE(c.command({0x28, 0xE2, 0x3F}));
    c.end_command();
    EXPECT_EQ(state(), "WaitATN");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"open 2 NAME", "flush 2", "flush 2", "read 2",
                                                   "read 2", "read 2", "read 2", "read 2",
                                                   "read 2", "close 2"}));
}

struct TurnaroundCase {
    const char *name;
    bool hold_ndac, hold_nrfd;
    const char *after; /* the state once ATN is released */
};

void PrintTo(const TurnaroundCase &c, std::ostream *os)
{
    *os << c.name;
}

class Ieee488Turnaround : public Ieee488Test,
                         public ::testing::WithParamInterface<TurnaroundCase>
{
};

/* Every way a listener may stand at the turnaround gets the whole file, and
   the talker never takes its own byte for one sent to it. */
TEST_P(Ieee488Turnaround, TheListenerGetsEveryByte)
{
    const TurnaroundCase &t = GetParam();
    rec.data = "XYZ";
    Controller c;
    ASSERT_TRUE(c.command({0x48, 0x60}));
    c.listen(t.hold_ndac, t.hold_nrfd);
    EXPECT_EQ(state(), t.after);
    std::string got;
    std::vector<bool> eoi;
    ASSERT_TRUE(c.receive(&got, &eoi));
    EXPECT_EQ(got, "XYZ");
    EXPECT_EQ(eoi.back(), true);
    EXPECT_EQ(state(), "WaitATN");
    for (const std::string &call : rec.calls)
        EXPECT_EQ(call.rfind("write", 0), std::string::npos) << call;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ieee488Turnaround,
    ::testing::Values(TurnaroundCase{"BothHeld", true, true, "Out1"},
                      TurnaroundCase{"NothingHeld", false, false, "OldPet"},
                      TurnaroundCase{"ReadyWithNdacHeld", true, false, "Out1a"}),
    [](const ::testing::TestParamInfo<TurnaroundCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(Ieee488Test, ATalkerWithoutListenerReleasesAll)
{
    Controller c;
    ASSERT_TRUE(c.command({0x48, 0x60}));
    c.listen(true, false); /* a byte is offered at once */
    ASSERT_EQ(state(), "Out1a");
    ieee488_clr_ndac(IEEE488_RELEASE_CPU); /* NDAC high without NRFD low */
    EXPECT_EQ(state(), "WaitATN");
    EXPECT_EQ(ieee488_bus.dav, 0);
}

TEST_F(Ieee488Test, AnAbsentUnitEndsTheAttention)
{
    Controller c;
    ASSERT_TRUE(c.command({0x29})); /* unit 9: nothing there */
    EXPECT_EQ(ieee488_bus.status & 0xFF, 0x80);
    c.end_command();
    EXPECT_EQ(state(), "WaitATN");
    EXPECT_EQ(ieee488_bus.ndac | ieee488_bus.nrfd, 0);
}

/* ------------------------------------------------------------------------ */
/* The virtual devices' byte operations */

TEST_F(Ieee488Test, ANameKeepsItsFirst255Bytes)
{
    attention({0x28, 0xF3});
    std::string name;
    for (int i = 0; i < 300; i++) {
        name.push_back((char)('A' + i % 26));
        EXPECT_EQ(parallel_send_byte((BYTE)name.back()), 0x2800);
    }
    EXPECT_TRUE(rec.calls.empty()) << "the name is collected";
    EXPECT_EQ(parallel_attention(0x3F), 0x0000);
    ASSERT_GE(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], "open 3 " + name.substr(0, 255));
}

struct LogCase {
    const char *name;
    int open_status;
    void (*steps)(void);
    const char *log;                 /* expected log text: bare, no log name */
    std::vector<std::string> calls;  /* expected unit calls */
    int isopen;                      /* channel 2 afterwards */
};

const LogCase log_cases[] = {
    {"OpenOnAnOpenChannelClosesAndReopens", 0,
     [] {
         parallel_attention(0x28);
         parallel_attention(0xF2);
         parallel_send_byte('A');
         parallel_command(); /* the channel opens before the UNLISTEN */
         parallel_attention(0x3F);
     },
     "Bogus close?\n", {"open 2 A", "flush 2", "close 2", "open 2 ", "flush 2"}, 2},
    {"AFailingOpenLeavesTheChannelClosed", 0x42,
     [] {
         parallel_attention(0x28);
         parallel_attention(0xF2);
         parallel_send_byte('B');
         parallel_attention(0x3F);
     },
     "Cannot open file. Status $42.\n", {"open 2 B", "close 2", "flush 2"}, 0},
    {"ACommandWithoutSecondary", 0,
     [] {
         parallel_attention(0x28);
         parallel_command();
         parallel_attention(0x3F);
     },
     "Unknown command 00.\n", {}, 0},
};

void PrintTo(const LogCase &c, std::ostream *os)
{
    *os << c.name;
}

class Ieee488Log : public Ieee488Test, public ::testing::WithParamInterface<LogCase>
{
};

TEST_P(Ieee488Log, LogsWithoutALogName)
{
    const LogCase &c = GetParam();
    rec.open_status = c.open_status;
    LogCapture log;
    c.steps();
    EXPECT_EQ(log.text(), c.log);
    EXPECT_EQ(rec.calls, c.calls);
    EXPECT_EQ(serial_device_get(8)->isopen[2], c.isopen);
}

INSTANTIATE_TEST_SUITE_P(Cases, Ieee488Log, ::testing::ValuesIn(log_cases),
                         [](const ::testing::TestParamInfo<LogCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Ieee488Test, TalkOnAClosedChannelOpensItWithoutANameAndFetchesAhead)
{
    rec.data = "Z"; /* the fetch sees the end of file behind the only byte */
    parallel_attention(0x48);
    EXPECT_EQ(parallel_attention(0x60), 0x4800) << "no end of file on the secondary";
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"open 0 -", "flush 0", "read 0", "read 0"}));
    EXPECT_EQ(serial_device_get(8)->isopen[0], 2);
}

TEST_F(Ieee488Test, AOneByteFileReportsEndOfFileOnThePeekAndOnTheTake)
{
    rec.data = "Q";
    attention({0x48, 0x60});
    eof_calls = 0;
    BYTE b = 0;
    EXPECT_EQ(parallel_receive_byte(&b, PARALLEL_PEEK), 0x4840);
    EXPECT_EQ(b, 'Q');
    EXPECT_EQ(eof_calls, 1);
    EXPECT_EQ(parallel_receive_byte(&b, PARALLEL_TAKE), 0x4840);
    EXPECT_EQ(b, 'Q');
    EXPECT_EQ(eof_calls, 2);
    /* Past the end: the unit is asked again and its byte is no data. */
    EXPECT_EQ(parallel_receive_byte(&b, PARALLEL_TAKE) & 0xFF, 0x02);
    EXPECT_EQ(b, 0xC7);
}

TEST_F(Ieee488Test, AnAttachedDeviceStartsWithoutTheOldDevicesByte)
{
    rec.data = "OLD";
    attention({0x48, 0x60});
    BYTE b = 0;
    parallel_receive_byte(&b, PARALLEL_PEEK);
    ASSERT_EQ(b, 'O');
    rec = Recorder();
    rec.data = "NEW";
    attach(8); /* another device into the slot, mid-read */
    attention({0x5F, 0x48, 0x60});
    parallel_receive_byte(&b, PARALLEL_TAKE);
    EXPECT_EQ(b, 'N');
}

TEST_F(Ieee488Test, UnlistenRunsAChannel15CommandThroughFlush)
{
    attention({0x28, 0x6F});
    ASSERT_EQ(parallel_send_byte('I'), 0x2800);
    rec.calls.clear();
    parallel_attention(0x3F);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"flush 15"}));
}

TEST_F(Ieee488Test, AUnitHeldByAHardwareDriveAnswers131)
{
    drive_context_t *drv = drivebus_setup(0, DRIVE_TYPE_2031, maincpu_clk);
    drv->drive->enabled = 1;
    EXPECT_EQ(parallel_attention(0x28), 0x2800);
    EXPECT_EQ(parallel_attention(0x62), 0x2800 | PARALLEL_ST_HELD) << "the secondary is kept";
    EXPECT_EQ(parallel_send_byte('A'), PARALLEL_ST_HELD);
    EXPECT_EQ(parallel_command(), PARALLEL_ST_HELD);
    EXPECT_EQ(parallel_attention(0x48), 0x4800);
    BYTE b = 0x55;
    EXPECT_EQ(parallel_receive_byte(&b, PARALLEL_TAKE), PARALLEL_ST_HELD);
    EXPECT_EQ(b, 0x55);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(attention_calls, 3);

    /* The drive off again: the data channel the secondary named opens. */
    drv->drive->enabled = 0;
    parallel_command();
    EXPECT_EQ(rec.calls.at(0), "open 2 -");
}

TEST_F(Ieee488Test, APrinterUnitGetsItsBytesWithoutAContext)
{
    attach(4);
    LogCapture log;
    rec.calls.clear();
    rec.contexts.clear();
    attention({0x24, 0x67});
    EXPECT_EQ(parallel_send_byte('P'), 0x2400);
    EXPECT_EQ(parallel_send_byte('R'), 0x2400);
    parallel_attention(0x3F);
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"open 7 -", "flush 7", "write 7 P", "write 7 R"}));
    for (void *context : rec.contexts)
        EXPECT_EQ(context, nullptr);
    EXPECT_EQ(log.text().find("Wrong unit for vdrive"), std::string::npos);

    /* Unit 8's operations get its virtual-drive record. */
    rec.contexts.clear();
    attention({0x28, 0x61});
    ASSERT_FALSE(rec.contexts.empty());
    EXPECT_EQ(rec.contexts[0], (void *)attach_get_vdrive(8));
}

TEST_F(Ieee488Test, AnAbsentUnitAnswersNotPresent)
{
    EXPECT_EQ(parallel_attention(0x2A), 0x2A80);
    EXPECT_EQ(parallel_send_byte('x'), 0x2A00 | PARALLEL_ST_HELD);
    EXPECT_EQ(parallel_attention(0x3F), 0x0080) << "UNLISTEN clears the address";
}

} // namespace
