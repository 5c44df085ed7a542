/* Tests of event recording and playback on the main alarm context: a
 * recording of key-matrix, RESTORE and joystick changes played back at its
 * exact clocks, the stop that cannot write its snapshot, the checks on
 * every entry read from a file, a reset entry that does nothing, and the
 * start-snapshot name taken from a recording. The machine snapshot is
 * replaced by one that holds only the "EVENT" module. */
#include <gtest/gtest.h>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/cmdline.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "support/cpubus.h"
#include "support/eventsnapshot.h"
#include "support/tempdir.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counts calls of fake_read only. A test that expects zero proves that playback refused a
// recording before any machine snapshot was read.
static int snapshot_reads;
static std::vector<std::string> snapshot_names;

// Stands in for the machine's snapshot writer. The name is logged before the write, so a failed
// attempt is logged too; the ROM and disk flags are dropped because only the "EVENT" module is
// written.
static int fake_write(const char *name, int save_roms, int save_disks, int event_mode)
{
    snapshot_names.push_back(name);
    return eventsnapshot_write(name, event_mode);
}

static int fake_read(const char *name, int event_mode)
{
    snapshot_reads++;
    snapshot_names.push_back(name);
    return eventsnapshot_read(name, event_mode);
}

// Replaces the keyboard's random source with a constant, which makes latch times predictable: a
// key set at clock 1000 is latched at 1100, and one set at 1500 at 1600.
static int pinned(void)
{
    return 100;
}

/* One raw record of the "EVENT" module. */
struct Rec {
    // The size is stored apart from data.size() so that a record can lie about its length, such as
    // one claiming 100000 bytes with 16 present.
    DWORD type, clk, size;
    std::vector<BYTE> data;
};

// Least significant byte first, so 7 becomes 7, 0, 0, 0. The cast to DWORD keeps the shifts well
// defined for negative values.
static std::vector<BYTE> le32(int32_t v)
{
    DWORD u = (DWORD)v;
    return {(BYTE)u, (BYTE)(u >> 8), (BYTE)(u >> 16), (BYTE)(u >> 24)};
}

// Builds the data of a start entry: a zero byte, the name, then a NUL. "start.zsf" has 9
// characters and gives 11 bytes, the size the recording test expects.
static std::vector<BYTE> start0(const std::string &name)
{
    std::vector<BYTE> d(name.size() + 2, 0);
    for (size_t i = 0; i < name.size(); i++)
        d[i + 1] = (BYTE)name[i];
    return d;
}

// Each test gets a fresh event list, an emptied input state, and a temporary directory as
// EventSnapshotDir. The clock starts at 1000, the base of the clocks expected below.
class EventTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        cpubus_flat_setup();
        maincpu_clk = 1000;
        machine_event_register();
        event_init(); /* event_shutdown let go of the alarm */
        kbd_init();
        joystick_init();
        kbd_set_random_source(pinned);
        event_set_machine_snapshot(fake_write, fake_read);
        snapshot_reads = 0;
        snapshot_names.clear();
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(event_resources_init(), 0);
        // The defaults must be set before EventSnapshotDir, or they would overwrite the temporary
        // directory.
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_value("EventSnapshotDir", dir.c_str()), 0);
    }
    void TearDown() override
    {
        // Some tests end with playback still active. When nothing plays this returns -1, which is
        // ignored here.
        event_playback_stop();
        event_shutdown();
        kbd_shutdown();
        joystick_shutdown();
        // The random source and the snapshot functions are program-wide hooks, so they are taken
        // out again for whatever runs next.
        kbd_set_random_source(nullptr);
        event_set_machine_snapshot(nullptr, nullptr);
        resources_shutdown();
    }

    // Starting and stopping only ask for a trap; the work is done when the trap runs. Tests
    // therefore call this after each request and before looking at the active flags.
    static void trap(void) { ASSERT_TRUE(cpubus_run_trap()); }
    static void run_until(cycle_count_t clk) { cpubus_run_alarms_until(clk); }
    // Copies the whole list, including the empty current entry at its tail, so a finished
    // recording counts one more than the entries it made.
    static std::vector<event_list_entry_t> list(void)
    {
        std::vector<event_list_entry_t> v;
        for (const event_list_entry_t *e = event_list_head(); e; e = e->next)
            v.push_back(*e);
        return v;
    }
    /* An end snapshot holding the given records. */
    void write_end(const std::vector<Rec> &recs, const char *name = "end.zsf")
    {
        snapshot_t *s = snapshot_create((dir + "/" + name).c_str(), 1, 0, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "EVENT", 0, 0);
        for (const Rec &r : recs) {
            snapshot_module_write_dword(m, r.type);
            snapshot_module_write_dword(m, r.clk);
            snapshot_module_write_dword(m, r.size);
            // A record without data ends after its three header words. With a size of 0xFFFFFFFF
            // this makes a module that stops short of what it claims.
            if (!r.data.empty())
                snapshot_module_write_byte_array(m, r.data.data(), (unsigned)r.data.size());
        }
        snapshot_module_close(m);
        ASSERT_EQ(snapshot_close(s), 0);
    }
    // Writes the start.zsf that a start entry names, then clears the log so this preparatory write
    // does not show up in it.
    void write_start(void)
    {
        ASSERT_EQ(fake_write((dir + "/start.zsf").c_str(), 1, 1, 0), 0);
        snapshot_names.clear();
    }

    TestTempDir tmp;
    std::string dir; /* tmp.path() */
};

TEST_F(EventTest, RecordingPlaysBackAtTheRecordedClocks)
{
    // Zero means only that the request was accepted; recording becomes active in the trap, which
    // also writes the start snapshot.
    ASSERT_EQ(event_record_start(), 0);
    trap();
    ASSERT_TRUE(event_record_active());
    EXPECT_EQ(snapshot_names.at(0), dir + "/start.zsf");

    kbd_set_key(0, 1, 1);              /* latched and recorded at 1100 */
    run_until(1200);
    kbd_restore_key(1);                /* recorded at 1200 */
    joystick_set_bits(2, JOYSTICK_FIRE); /* latched at 1300 */
    run_until(1500);
    kbd_set_key(0, 1, 0);              /* latched at 1600 */
    run_until(2000);
    ASSERT_EQ(event_record_stop(), 0);
    trap();
    EXPECT_FALSE(event_record_active());

    std::vector<event_list_entry_t> l = list();
    // The start entry, two key-matrix changes, one RESTORE, one joystick change, the end at 2000,
    // and the empty current entry.
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0].type, EVENT_START);
    ASSERT_EQ(l[0].size, 11u);
    EXPECT_EQ(std::string((const char *)l[0].data + 1), "start.zsf");
    EXPECT_EQ(l[1].type, EVENT_KEYMATRIX);
    EXPECT_EQ(l[1].clk, 1100u);
    EXPECT_EQ(l[1].size, 64u);
    EXPECT_EQ(l[2].type, EVENT_RESTORE_KEY);
    EXPECT_EQ(l[2].clk, 1200u);
    EXPECT_EQ(l[3].type, EVENT_JOYSTICK);
    EXPECT_EQ(l[3].clk, 1300u);
    EXPECT_EQ(l[4].clk, 1600u);
    EXPECT_EQ(l[5].type, EVENT_END);
    EXPECT_EQ(l[5].clk, 2000u);
    EXPECT_EQ(l[6].type, EVENT_END);
    EXPECT_EQ(l[6].clk, 0u);

    /* Play back on a cleared machine, clock back at 500. */
    kbd_clear_matrix();
    joystick_clear_all();
    // Entries replay at their absolute clocks, not relative to the start of playback: the key
    // recorded at 1100 appears at 1100 although playback begins at 500.
    maincpu_clk = 500;
    ASSERT_EQ(event_playback_start(), 0);
    EXPECT_EQ(event_playback_start(), 0) << "the trap has not run yet";
    trap();
    ASSERT_TRUE(event_playback_active());
    // A second start is accepted while the first is still waiting for its trap, but refused once
    // playback is active.
    EXPECT_EQ(event_playback_start(), -1);
    EXPECT_EQ(snapshot_names.back(), dir + "/start.zsf");

    kbd_keymap_set_entry(28, 0, 4, 8);
    kbd_key_down(28); /* the user's keys do nothing during playback */
    // Stops one clock before the first key entry, so that the next step shows the change arriving
    // exactly at 1100 and not earlier.
    run_until(1099);
    EXPECT_EQ(kbd_latched.rows[0], 0);
    EXPECT_EQ(kbd_live.rows[0], 0);
    run_until(1100);
    // Row 0, column 1 is held in both directions: bit 1 of rows[0] is 0x02 and bit 0 of columns[1]
    // is 0x01.
    EXPECT_EQ(kbd_latched.rows[0], 0x02);
    EXPECT_EQ(kbd_latched.columns[1], 0x01);
    run_until(1300);
    EXPECT_EQ(joystick_latched_value(2), JOYSTICK_FIRE);
    run_until(1599);
    EXPECT_EQ(kbd_latched.rows[0], 0x02);
    run_until(1600);
    EXPECT_EQ(kbd_latched.rows[0], 0);
    EXPECT_TRUE(event_playback_active());
    // Reaching the end entry stops playback without any call from outside.
    run_until(2000);
    EXPECT_FALSE(event_playback_active());
}

TEST_F(EventTest, FailedEndSnapshotRemovesTheStopAndRecordingGoesOn)
{
    ASSERT_EQ(event_record_start(), 0);
    trap();
    kbd_set_key(1, 1, 1);
    run_until(1200);
    // The directory does not exist, so the end snapshot cannot be written. event_record_stop still
    // returns 0, because the failure only happens in the trap.
    ASSERT_EQ(resources_set_value("EventSnapshotDir", "/nonexistent-zemu-dir"), 0);
    ASSERT_EQ(event_record_stop(), 0);
    trap();
    EXPECT_TRUE(event_record_active());
    std::vector<event_list_entry_t> l = list();
    ASSERT_EQ(l.size(), 3u) << "start, key matrix, the empty current entry";
    EXPECT_EQ(l[2].type, EVENT_END);
    EXPECT_EQ(l[2].clk, 0u);

    kbd_set_key(1, 1, 0);
    run_until(1400);
    ASSERT_EQ(resources_set_value("EventSnapshotDir", dir.c_str()), 0);
    ASSERT_EQ(event_record_stop(), 0);
    trap();
    EXPECT_FALSE(event_record_active());
    l = list();
    // The list simply continues after the failed stop: start, keys at 1100, keys at 1300 (set at
    // 1200 plus the delay of 100), the end at 1400, and the empty entry.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[2].clk, 1300u);
    EXPECT_EQ(l[3].type, EVENT_END);
    EXPECT_EQ(l[3].clk, 1400u);
}

TEST_F(EventTest, EntriesReadFromAFileAreChecked)
{
    /* The list a reader must keep when a module is refused. */
    write_end({{EVENT_KEYMATRIX, 10, 64, std::vector<BYTE>(64, 0)}, {EVENT_END, 20, 0, {}}},
              "good.zsf");
    ASSERT_EQ(fake_read((dir + "/good.zsf").c_str(), 1), 0);
    // The address itself is compared later, so a refused module must leave the very same list in
    // place, not an equal copy.
    const event_list_entry_t *head = event_list_head();

    // Most cases break one rule: a key matrix has 64 bytes and a joystick entry 3, so 63 and 4 are
    // refused. Names need their NUL, an end record carries no data, and the list must have an end
    // record.
    const std::vector<std::vector<Rec>> bad = {
        {{EVENT_KEYMATRIX, 1, 63, std::vector<BYTE>(63, 0)}, {EVENT_END, 2, 0, {}}},
        {{EVENT_JOYSTICK, 1, 4, std::vector<BYTE>(4, 0)}, {EVENT_END, 2, 0, {}}},
        {{EVENT_RESET, 1, 0xFFFFFFFF, {}}},
        {{EVENT_RESTORE_KEY, 1, 4, {1, 0}}},               /* data cut by the module end */
        {{EVENT_DISK_ATTACH, 1, 3, {8, 'a', 'b'}}, {EVENT_END, 2, 0, {}}}, /* no NUL */
        {{EVENT_START, 1, 3, {0, 'a', 'b'}}, {EVENT_END, 2, 0, {}}},      /* no NUL */
        {{EVENT_END, 1, 2, {0, 0}}},
        {{EVENT_KEYMATRIX, 1, 64, std::vector<BYTE>(64, 0)}}, /* no end record */
        {{77, 1, 100000, std::vector<BYTE>(16, 0)}},
    };
    for (size_t i = 0; i < bad.size(); i++) {
        write_end(bad[i], "bad.zsf");
        EXPECT_EQ(fake_read((dir + "/bad.zsf").c_str(), 1), -1) << "case " << i;
        EXPECT_EQ(event_list_head(), head) << "case " << i;
    }
    /* A type without a replay function is kept when its size is sane. */
    write_end({{77, 5, 2, {1, 2}}, {EVENT_END, 6, 0, {}}}, "odd.zsf");
    // The same unknown type 77 was refused above with a size of 100000; with 2 bytes it is
    // accepted, so the size decides and not the type.
    EXPECT_EQ(fake_read((dir + "/odd.zsf").c_str(), 1), 0);
    EXPECT_EQ((int)event_list_head()->type, 77);
}

// Mode 7 asks for no reset, so no reset follows that could move playback on. The joystick entry at
// 1200 is reached only if the reset entry steps the list itself.
TEST_F(EventTest, ResetEntryThatDoesNothingAdvancesAtOnce)
{
    write_start();
    write_end({{EVENT_START, 0, 11, start0("start.zsf")},
               {EVENT_RESET, 1100, 4, le32(7)},
               {EVENT_JOYSTICK, 1200, 3, {0, JOYSTICK_UP, 0}},
               {EVENT_END, 1300, 0, {}}});
    maincpu_clk = 900;
    ASSERT_EQ(event_playback_start(), 0);
    trap();
    ASSERT_TRUE(event_playback_active());
    // Byte 1 of the joystick data belongs to port 1, hence the check of that port.
    run_until(1200);
    EXPECT_EQ(joystick_latched_value(1), JOYSTICK_UP);
    run_until(1300);
    EXPECT_FALSE(event_playback_active());
}

TEST_F(EventTest, StartSnapshotNameMustBeAPlainBaseName)
{
    for (const char *name : {"../start.zsf", "/tmp/start.zsf", "sub/start.zsf", "..", ""}) {
        // The size always fits the name (2 for the empty one), so the entry passes the size check
        // and only the name can be the cause of refusal.
        write_end({{EVENT_START, 0, (DWORD)strlen(name) + 2, start0(name)}, {EVENT_END, 5, 0, {}}});
        snapshot_reads = 0;
        ASSERT_EQ(event_playback_start(), 0);
        trap();
        EXPECT_FALSE(event_playback_active()) << name;
        // Stays 0 although end.zsf was opened for its list: the list is not read through
        // fake_read, only the machine snapshot is.
        EXPECT_EQ(snapshot_reads, 0) << name;
    }
}

// A missing slash is added to the directory once and not doubled. A refused start mode leaves the
// default 0, and stop and mark calls return -1 when nothing is being recorded or played.
TEST_F(EventTest, SettingsAndRefusals)
{
    ASSERT_EQ(resources_set_value("EventSnapshotDir", "C:/REC"), 0);
    const char *v = nullptr;
    resources_get_value("EventSnapshotDir", (void *)&v);
    EXPECT_STREQ(v, "C:/REC/");
    ASSERT_EQ(resources_set_value("EventSnapshotDir", "C:/REC/"), 0);
    resources_get_value("EventSnapshotDir", (void *)&v);
    EXPECT_STREQ(v, "C:/REC/");
    EXPECT_EQ(resources_set_value("EventStartMode", 3), -1);
    int mode = -1;
    resources_get_value("EventStartMode", &mode);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(event_record_stop(), -1);
    EXPECT_EQ(event_record_set_mark(), -1);
    EXPECT_EQ(event_record_return_to_mark(), -1);
    EXPECT_EQ(event_playback_stop(), -1);
}

TEST_F(EventTest, PlaybackOptionStartsAtTheStartUpReset)
{
    write_start();
    write_end({{EVENT_END, 0, 0, {}}});
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(event_cmdline_options_init(), 0);
    event_shutdown(); /* as at option time: event_init has not run */
    ASSERT_EQ(resources_set_value("EventSnapshotDir", dir.c_str()), 0);
    // Clears anything left pending, so the trap check after parsing sees only what "-playback"
    // itself did.
    interrupt_status_reset(maincpu_int_status);
    char a0[] = "zemu", a1[] = "-playback";
    char *argv[] = {a0, a1, nullptr};
    int argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    EXPECT_EQ(maincpu_int_status->global_pending_int & INTFLAG_TRAP, 0u)
        << "a trap asked for now would be lost in the start-up reset";
    // From here the order is that of start-up: event_init first, then the reset acknowledgement,
    // which turns the remembered option into a trap.
    event_init();
    event_reset_ack();
    trap();
    EXPECT_TRUE(event_playback_active());
    cmdline_shutdown();
}

} // namespace
