/* iecdevice_test.cpp - the bus-level IEC devices against a computer side
 * played cycle by cycle: the test drives the computer's ATN, CLK and DATA
 * outputs through the IEC bus's port A handlers the way the Kernal's serial
 * routines do and reads the lines every cycle, each access stepping the
 * devices. Units
 * 8 and 9 are small recording devices on the serial bus's unit table (a
 * file on channel 0, every write and open kept). A file is loaded bit by
 * bit with its CLK phases timed at both machine rates, the last byte after
 * the end-or-identify handshake, a late frame handshake retried; a file is
 * saved; a LISTEN for another unit leaves a device silent until the next
 * attention; a clock rebase inside a byte changes nothing; the settings'
 * units. */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/machine.h"
#include "app/machinebus.h"
#include "drive/drive.h"
#include "drive/iecbus.h"
#include "framework/clkguard.h"
#include "machine/c64iecbus.h"
#include "machine/maincpu.h"
#include "storage/fsdrive.h"
#include "storage/iecdevice.h"
#include "storage/serial.h"

namespace
{

typedef std::vector<BYTE> bytes_t;

const int PAL = 985248;
const int NTSC = 1022730;

/* The clock guard's maximum in these tests; the rebase test runs up to it. */
const cycle_count_t GUARD_MAX = 0x400000;

/* ------------------------------------------------------------------------
 * Recording units: channel 0 reads `file`, every other call is logged */

struct Unit {
    bytes_t file;
    size_t pos = 0;
    std::vector<std::string> calls;      /* "open 0 NAME", "close 1", ... */
    std::map<unsigned int, bytes_t> data; /* bytes written per channel */
};

Unit units[16];

template <unsigned int N>
int unit_read(void *context, BYTE *data, unsigned int channel)
{
    Unit &u = units[N];
    if (channel == 0 && u.pos < u.file.size()) {
        *data = u.file[u.pos++];
        return SERIAL_ST_OK;
    }
    *data = 0xC7;
    return SERIAL_ST_EOF;
}

template <unsigned int N>
int unit_write(void *context, BYTE data, unsigned int channel)
{
    units[N].data[channel].push_back(data);
    return SERIAL_ST_OK;
}

template <unsigned int N>
int unit_open(void *context, const BYTE *name, unsigned int length, unsigned int channel)
{
    units[N].calls.push_back("open " + std::to_string(channel) + " "
                             + std::string((const char *)name, length));
    units[N].pos = 0;
    return SERIAL_ST_OK;
}

template <unsigned int N>
int unit_close(void *context, unsigned int channel)
{
    units[N].calls.push_back("close " + std::to_string(channel));
    return SERIAL_ST_OK;
}

template <unsigned int N>
void attach_unit(void)
{
    units[N] = Unit();
    machine_bus_attach_device(N, "Recorder", unit_read<N>, unit_write<N>, unit_open<N>,
                              unit_close<N>, nullptr);
}

/* ------------------------------------------------------------------------
 * The computer's side of the lines */

class Computer
{
  public:
    explicit Computer(int rate) : rate_(rate) {}

    /* Microseconds in cycles at the rate (rounded up: the Kernal's own
       waits are never shorter). */
    unsigned int us(unsigned int n) const
    {
        return (unsigned int)(((unsigned long long)n * (unsigned int)rate_ + 999999) / 1000000);
    }

    /* The computer's outputs, true = pulled. */
    void out(bool atn, bool clk, bool data)
    {
        atn_ = atn;
        clk_ = clk;
        data_ = data;
        BYTE porta = (BYTE)((atn ? 0x08 : 0) | (clk ? 0x10 : 0) | (data ? 0x20 : 0));
        bus_write((BYTE)~porta);
    }
    void out_clk(bool clk) { out(atn_, clk, data_); }
    void out_data(bool data) { out(atn_, clk_, data); }

    /* The lines as the computer reads them, true = pulled. */
    bool clk_in() const { return !(lines_ & 0x40); }
    bool data_in() const { return !(lines_ & 0x80); }

    /* One cycle later, with a read of the lines (which steps the devices);
       the guarded clock may be rebased. */
    void tick()
    {
        maincpu_clk++;
        elapsed++;
        clkguard_prevent_overflow(maincpu_clk_guard);
        lines_ = bus_read();
        if (watch)
            watch();
    }
    void ticks(unsigned int n)
    {
        while (n-- > 0)
            tick();
    }
    /* Ticks until cond holds: true, or false after `limit` cycles. */
    bool wait(const std::function<bool()> &cond, unsigned int limit)
    {
        for (unsigned int i = 0; i < limit; i++) {
            tick();
            if (cond())
                return true;
        }
        return false;
    }

    /* ---- the Kernal's side of the protocol ---- */

    /* One byte as talker; true when the listeners took it. */
    bool send_byte(BYTE b, bool eoi)
    {
        out_clk(false); /* ready to send */
        if (!wait([this] { return !data_in(); }, us(20000)))
            return false;
        if (eoi) {
            /* The listeners answer the missing CLK with a DATA pulse. */
            if (!wait([this] { return data_in(); }, us(1000)) ||
                !wait([this] { return !data_in(); }, us(1000)))
                return false;
        }
        for (int bit = 0; bit < 8; bit++) {
            out(atn_, true, !((b >> bit) & 1));
            ticks(us(20));
            out_clk(false);
            ticks(us(20));
        }
        out(atn_, true, false);
        return wait([this] { return data_in(); }, us(1000)); /* frame handshake */
    }

    /* Bytes under attention: ATN and CLK pulled for 1 ms, then DATA must
       be pulled (somebody is there); true when the bytes were taken. */
    bool attention(const bytes_t &bytes)
    {
        out(true, true, false);
        ticks(us(1000));
        if (!data_in())
            return false;
        for (BYTE b : bytes)
            if (!send_byte(b, false))
                return false;
        return true;
    }

    /* ATN released after a LISTEN: the computer keeps CLK. */
    void release_atn()
    {
        out(false, true, false);
        ticks(us(20));
    }
    /* Everything released after UNLISTEN or UNTALK. */
    void release_all()
    {
        out(false, false, false);
        ticks(us(100));
    }
    /* After TALK: DATA pulled, ATN and CLK released, until the device
       takes CLK. */
    bool turnaround()
    {
        out(false, false, true);
        return wait([this] { return clk_in(); }, us(1000));
    }

    /* One byte as listener. */
    struct Received {
        BYTE byte = 0;
        bool eoi = false;            /* end-or-identify came before it */
        bool clk_held = true;        /* CLK stayed released through the EOI pulse */
        bool ready_seen = false;     /* the read after "ready for data" saw DATA released */
        std::vector<unsigned int> phases; /* cycles of each CLK phase of its bits */
        bool ok = false;
    };
    Received receive_byte(unsigned int ack_delay = 0)
    {
        Received r;
        if (!wait([this] { return !clk_in(); }, us(20000))) /* ready to send */
            return r;
        out_data(false); /* ready for data */
        /* The free Kernal reads DATA back before it looks at CLK: the
           talker's first bit must not be on the lines yet. */
        tick();
        r.ready_seen = !data_in() && !clk_in();
        if (!clk_in() && !wait([this] { return clk_in(); }, us(200))) {
            r.eoi = true;
            out_data(true);
            for (unsigned int i = 0; i < us(60); i++) {
                tick();
                if (clk_in())
                    r.clk_held = false;
            }
            out_data(false);
            if (!wait([this] { return clk_in(); }, us(1000)))
                return r;
        }
        cycle_count_t edge = elapsed;
        for (int bit = 0; bit < 8; bit++) {
            if (!wait([this] { return !clk_in(); }, us(1000)))
                return r;
            r.phases.push_back((unsigned int)(elapsed - edge));
            edge = elapsed;
            if (!data_in())
                r.byte |= (BYTE)(1 << bit);
            if (!wait([this] { return clk_in(); }, us(1000)))
                return r;
            r.phases.push_back((unsigned int)(elapsed - edge));
            edge = elapsed;
        }
        ticks(ack_delay);
        out_data(true); /* frame handshake */
        ticks(us(20));
        r.ok = true;
        return r;
    }

    /* ---- the Kernal's sequences ---- */

    bool open(unsigned int unit, unsigned int channel, const std::string &name)
    {
        if (!attention({(BYTE)(0x20 | unit), (BYTE)(0xF0 | channel)}))
            return false;
        release_atn();
        for (size_t i = 0; i < name.size(); i++)
            if (!send_byte((BYTE)name[i], i + 1 == name.size()))
                return false;
        return unlisten();
    }
    bool unlisten()
    {
        bool ok = attention({0x3F});
        release_all();
        return ok;
    }
    bool close(unsigned int unit, unsigned int channel)
    {
        if (!attention({(BYTE)(0x20 | unit), (BYTE)(0xE0 | channel)}))
            return false;
        release_atn();
        return unlisten();
    }
    /* TALK, the bytes up to end-or-identify, UNTALK. */
    std::vector<Received> read(unsigned int unit, unsigned int channel,
                               unsigned int late_ack_at = ~0u)
    {
        std::vector<Received> bytes;
        if (!attention({(BYTE)(0x40 | unit), (BYTE)(0x60 | channel)}) || !turnaround())
            return bytes;
        while (bytes.size() < 100000) {
            bytes.push_back(receive_byte(bytes.size() == late_ack_at ? us(1150) : 0));
            if (!bytes.back().ok || bytes.back().eoi)
                break;
        }
        attention({0x5F});
        release_all();
        return bytes;
    }
    /* LISTEN, the bytes (the last with end-or-identify), UNLISTEN. */
    bool write(unsigned int unit, unsigned int channel, const bytes_t &data)
    {
        if (!attention({(BYTE)(0x20 | unit), (BYTE)(0x60 | channel)}))
            return false;
        release_atn();
        for (size_t i = 0; i < data.size(); i++)
            if (!send_byte(data[i], i + 1 == data.size()))
                return false;
        return unlisten();
    }

    cycle_count_t elapsed = 0;     /* cycles since the start, across rebases */
    std::function<void()> watch;   /* called after every read */

  private:
    /* The CIA2 port A accesses through the IEC bus's handlers, which step
       the devices to the clock first. */
    void bus_write(BYTE complemented) { iecbus_cpu_write_handler(complemented, maincpu_clk); }
    BYTE bus_read() { return iecbus_cpu_read_handler(maincpu_clk); }

    int rate_;
    bool atn_ = false, clk_ = false, data_ = false;
    BYTE lines_ = 0xC0;
};

/* ------------------------------------------------------------------------
 * The fixture: units 8 and 9 on the bus, their devices enabled */

class IecDevice : public ::testing::TestWithParam<int>
{
  protected:
    void SetUp() override
    {
        if (maincpu_clk_guard == nullptr)
            maincpu_clk_guard = clkguard_new(&maincpu_clk, GUARD_MAX);
        maincpu_clk = 1000;
        drive_setup_context();
        machine_bus_slots_init();
        c64_iecbus_init();
        fsdrive_init();
        attach_unit<8>();
        attach_unit<9>();
        iecdevice_set_cycles_per_second(GetParam());
        iecdevice_init();
        ASSERT_EQ(iecdevice_set_enabled(1, 8), 0);
        ASSERT_EQ(iecdevice_set_enabled(1, 9), 0);
        computer.out(false, false, false);
        computer.ticks(100);
    }
    void TearDown() override
    {
        iecdevice_set_enabled(0, 8);
        iecdevice_set_enabled(0, 9);
        machine_bus_detach_device(8);
        machine_bus_detach_device(9);
    }

    /* OPEN 8,8,0,"HELLO", the file read, CLOSE. */
    std::vector<Computer::Received> load(unsigned int late_ack_at = ~0u)
    {
        EXPECT_TRUE(computer.open(8, 0, "HELLO"));
        std::vector<Computer::Received> got = computer.read(8, 0, late_ack_at);
        EXPECT_TRUE(computer.close(8, 0));
        return got;
    }

    static bytes_t bytes_of(const std::vector<Computer::Received> &got)
    {
        bytes_t b;
        for (const Computer::Received &r : got)
            b.push_back(r.byte);
        return b;
    }

    Computer computer{GetParam()};
};

const bytes_t FILE_BYTES = {0x01, 0x08, 0x00, 0xFF, 0x55, 0xAA, 0x80, 0x7E};

/* 60 us at the rate, as the device rounds it. */
unsigned int phase_cycles(int rate)
{
    return (unsigned int)((double)rate / 1000000.0 * 60 + 0.5);
}

} // namespace

TEST_P(IecDevice, LoadsAFileBitByBitWithItsLastByteAfterTheEoiHandshake)
{
    units[8].file = FILE_BYTES;
    std::vector<Computer::Received> got = load();

    ASSERT_EQ(got.size(), FILE_BYTES.size());
    EXPECT_EQ(bytes_of(got), FILE_BYTES);
    unsigned int phase = phase_cycles(GetParam());
    EXPECT_EQ(phase, GetParam() == PAL ? 59u : 61u);
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_TRUE(got[i].ok) << "byte " << i;
        EXPECT_EQ(got[i].eoi, i + 1 == got.size()) << "byte " << i;
        EXPECT_TRUE(got[i].clk_held) << "byte " << i;
        EXPECT_TRUE(got[i].ready_seen) << "byte " << i;
        ASSERT_EQ(got[i].phases.size(), 16u);
        for (size_t p = 0; p < got[i].phases.size(); p++)
            EXPECT_EQ(got[i].phases[p], phase) << "byte " << i << " phase " << p;
    }
    EXPECT_EQ(units[8].calls, (std::vector<std::string>{"open 0 HELLO", "close 0"}));
    EXPECT_TRUE(units[9].calls.empty());
    /* Talking ended with the file: the device's lines are released. */
    EXPECT_EQ(iecbus.drv_bus[8], 0xC0);
}

/* A listener that answers the frame handshake after more than 1 ms: the
   talker releases CLK, takes it again and goes on once DATA is pulled. */
TEST_P(IecDevice, LateFrameHandshakeIsWaitedFor)
{
    units[8].file = FILE_BYTES;
    std::vector<Computer::Received> got = load(2);
    EXPECT_EQ(bytes_of(got), FILE_BYTES);
}

/* A copy: the source read to its end leaves the end-of-file status as
   the channel layer's last answer, and the OPEN of the copy, which the
   channel layer answers with no status, must not take it for its own. */
TEST_P(IecDevice, SavesACopyWhileTheSourceIsOpen)
{
    units[8].file = FILE_BYTES;
    ASSERT_TRUE(computer.open(8, 0, "HELLO"));
    EXPECT_EQ(bytes_of(computer.read(8, 0)), FILE_BYTES);
    ASSERT_TRUE(computer.open(8, 1, "COPY"));
    ASSERT_TRUE(computer.write(8, 1, FILE_BYTES));
    ASSERT_TRUE(computer.close(8, 1));
    ASSERT_TRUE(computer.close(8, 0));
    EXPECT_EQ(units[8].data[1], FILE_BYTES);
    EXPECT_EQ(units[8].calls, (std::vector<std::string>{"open 0 HELLO", "open 1 COPY", "close 1",
                                                        "close 0"}));
    EXPECT_TRUE(units[9].calls.empty());
}

/* Unit 8 hears LISTEN 9 and leaves the bus to unit 9: its lines stay
   released while the secondary and the data go to 9, and the next
   attention brings it back. */
TEST_P(IecDevice, ListenForAnotherUnitLeavesTheDeviceSilent)
{
    bool spoke = false, listening = false;
    computer.watch = [&] {
        if (listening && iecbus.drv_bus[8] != 0xC0)
            spoke = true;
    };
    ASSERT_TRUE(computer.attention({0x29}));
    listening = true;
    ASSERT_TRUE(computer.send_byte(0x61, false));
    computer.release_atn();
    const bytes_t data = {'A', 'B', 'C'};
    for (size_t i = 0; i < data.size(); i++)
        ASSERT_TRUE(computer.send_byte(data[i], i + 1 == data.size()));
    computer.out(true, true, false); /* the next attention */
    listening = false;
    EXPECT_FALSE(spoke);
    EXPECT_TRUE(computer.wait([&] { return iecbus.drv_bus[8] == 0x40; }, 10))
        << "unit 8 answers the attention";
    computer.unlisten();
    EXPECT_EQ(units[9].data[1], data);
    EXPECT_TRUE(units[8].data.empty());

    /* Unit 8 takes part again. */
    units[8].file = {0x33};
    std::vector<Computer::Received> got = load();
    EXPECT_EQ(bytes_of(got), bytes_t{0x33});
}

/* The clock guard subtracts its amount at a run of points across one
   byte's transfer: the bytes and their timing stay as they were. */
TEST_P(IecDevice, ClockRebaseInsideAByteChangesNothing)
{
    units[8].file = FILE_BYTES;
    unsigned int phase = phase_cycles(GetParam());
    /* From the start of the load to the middle of the transfer; the
       rebase then falls on each offset of one byte's 2 ms. */
    for (unsigned int offset = 0; offset < 2000; offset += 61) {
        maincpu_clk = GUARD_MAX - 9000 - offset;
        cycle_count_t start = maincpu_clk;
        computer.ticks(10);
        std::vector<Computer::Received> got = load();
        ASSERT_EQ(bytes_of(got), FILE_BYTES) << "offset " << offset;
        EXPECT_LT(maincpu_clk, start) << "the clock was rebased";
        for (const Computer::Received &r : got)
            for (size_t p = 0; p < r.phases.size(); p++)
                ASSERT_EQ(r.phases[p], phase) << "offset " << offset;
    }
}

/* A talker holding CLK after the turnaround while the computer leaves the
   bus alone for four seconds, across a rebase: its 80 us are long over
   when the computer looks again, and it is ready to send at once. */
TEST_P(IecDevice, TimeoutLongPastAtARebaseIsReached)
{
    units[8].file = FILE_BYTES;
    ASSERT_TRUE(computer.open(8, 0, "HELLO"));
    ASSERT_TRUE(computer.attention({0x48, 0x60}));
    ASSERT_TRUE(computer.turnaround());
    maincpu_clk = GUARD_MAX - 1;
    computer.tick();
    ASSERT_LT(maincpu_clk, GUARD_MAX) << "the clock was rebased";
    EXPECT_FALSE(computer.clk_in()) << "CLK released: ready to send";
    Computer::Received first = computer.receive_byte();
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.byte, FILE_BYTES[0]);
}

INSTANTIATE_TEST_SUITE_P(Rates, IecDevice, ::testing::Values(PAL, NTSC),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == PAL ? std::string("Pal") : std::string("Ntsc");
                         });

/* Only units 4, 5 and 8 to 11 have a device. */
TEST(IecDeviceSettings, UnitsOtherThan4And5And8To11AreRefused)
{
    for (unsigned int unit = 0; unit < 16; unit++) {
        bool allowed = unit == 4 || unit == 5 || (unit >= 8 && unit <= 11);
        EXPECT_EQ(iecdevice_set_enabled(0, unit), allowed ? 0 : -1) << "unit " << unit;
    }
}
