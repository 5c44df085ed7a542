/* Tests of the event recorder on a machine of its own: the record the
 * machine registers gives the clock, the scheduler, the reset and the
 * snapshots, and the replay functions registered by type get the entries
 * back at their clocks. Nothing of the emulated computer is linked. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "support/eventsnapshot.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

static cycle_count_t clk;                 /* the fake main CPU's clock */
static std::vector<int> resets;           /* modes asked for */
static std::vector<std::string> replayed; /* "type@clock:first byte" */
static std::vector<std::string> errors;   /* error boxes */

static void fake_reset(int mode)
{
    resets.push_back(mode);
}

static void fake_error(const char *text)
{
    errors.push_back(text);
}

/* The machine snapshot holds only the "EVENT" module. */
static int fake_write(const char *name, int save_roms, int save_disks, int event_mode)
{
    return eventsnapshot_write(name, event_mode);
}

static int fake_read(const char *name, int event_mode)
{
    return eventsnapshot_read(name, event_mode);
}

static void replay(cycle_count_t offset, void *data, int type)
{
    replayed.push_back(std::to_string(type) + "@" + std::to_string(clk - offset) + ":"
                       + std::to_string(((const BYTE *)data)[0]));
}
static void replay_joystick(cycle_count_t offset, void *data)
{
    replay(offset, data, EVENT_JOYSTICK);
}
static void replay_tape(cycle_count_t offset, void *data)
{
    replay(offset, data, EVENT_TAPE_CONTROL);
}

class EventMachineTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        clk = 1000;
        resets.clear();
        replayed.clear();
        errors.clear();
        saved_status = maincpu_int_status;
        status = interrupt_status_new(&clk);
        interrupt_status_init(status, &opinfo);
        maincpu_int_status = status;
        context = alarm_context_new("FakeCPU");
        const event_machine_t machine = {
            &clk,       /* clk */
            context,    /* alarm_context */
            nullptr,    /* clk_guard: this clock is never rebased */
            fake_reset, /* trigger_reset */
            fake_write, /* write_snapshot */
            fake_read,  /* read_snapshot */
            fake_error, /* report_error */
        };
        event_set_machine(&machine);
        event_register_replay(EVENT_JOYSTICK, replay_joystick);
        event_register_replay(EVENT_TAPE_CONTROL, replay_tape);
        event_init();
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(event_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_value("EventSnapshotDir", dir.path().c_str()), 0);
    }
    void TearDown() override
    {
        event_playback_stop();
        event_shutdown();
        event_register_replay(EVENT_JOYSTICK, nullptr);
        event_register_replay(EVENT_TAPE_CONTROL, nullptr);
        event_set_machine(nullptr);
        resources_shutdown();
        alarm_context_destroy(context);
        interrupt_status_destroy(status);
        maincpu_int_status = saved_status;
    }

    /* Runs the trap a state change asked for. */
    void trap()
    {
        ASSERT_NE(status->global_pending_int & INTFLAG_TRAP, 0u);
        interrupt_do_trap(status, 0);
    }
    /* Runs the fake CPU's alarms up to `until`. */
    void run_until(cycle_count_t until)
    {
        while (alarm_context_next_pending_clk(context) <= until) {
            clk = alarm_context_next_pending_clk(context);
            alarm_context_dispatch(context, clk);
        }
        clk = until;
    }

    TestTempDir dir;
    interrupt_status_t *status = nullptr;
    interrupt_status_t *saved_status = nullptr;
    alarm_context_t *context = nullptr;
    DWORD opinfo = 0;
};

TEST_F(EventMachineTest, RecordingWithAResetStartPlaysBackAtTheRegisteredClock)
{
    ASSERT_EQ(resources_set_value("EventStartMode", 2), 0);
    ASSERT_EQ(event_record_start(), 0);
    trap();
    EXPECT_EQ(resets, std::vector<int>{EVENT_RESET_MODE_HARD});

    clk = 1100;
    BYTE joy[3] = {0x10, 0, 0};
    event_record(EVENT_JOYSTICK, joy, sizeof joy);
    clk = 1250;
    BYTE tape[4] = {3, 0, 0, 0};
    event_record(EVENT_TAPE_CONTROL, tape, sizeof tape);
    clk = 1300;
    ASSERT_EQ(event_record_stop(), 0);
    trap();
    EXPECT_FALSE(event_record_active());

    /* Playback starts with the hard reset and waits for its
       acknowledgement before the first entry is scheduled. */
    clk = 5;
    ASSERT_EQ(event_playback_start(), 0);
    trap();
    EXPECT_TRUE(event_playback_active());
    EXPECT_EQ(resets, (std::vector<int>{EVENT_RESET_MODE_HARD, EVENT_RESET_MODE_HARD}));
    run_until(2000);
    EXPECT_TRUE(replayed.empty());
    clk = 900;
    event_reset_ack();
    run_until(2000);
    EXPECT_EQ(replayed, (std::vector<std::string>{"3@1100:16", "4@1250:3"}));
    EXPECT_FALSE(event_playback_active()); /* the end entry stopped it */
    EXPECT_TRUE(errors.empty());
}

TEST_F(EventMachineTest, ErrorsGoToTheMachineElseToTheLog)
{
    ASSERT_EQ(event_playback_start(), 0);
    trap();
    EXPECT_EQ(errors, std::vector<std::string>{"Could not open end snapshot file."});

    const event_machine_t quiet = {&clk, context, nullptr, fake_reset, fake_write, fake_read,
                                   nullptr};
    event_set_machine(&quiet);
    LogCapture log;
    ASSERT_EQ(event_playback_start(), 0);
    trap();
    EXPECT_NE(log.text().find("Could not open end snapshot file."), std::string::npos);
    EXPECT_EQ(errors.size(), 1u);
}

} // namespace
