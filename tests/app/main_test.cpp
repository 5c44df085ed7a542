/* main_test.cpp - start-up walks and the machine glue: shutdown after an
 * early stop, the option order and SID-player cut, reset requests, the
 * main clock's overflow callback and the CPU-jam answer. Tests that change
 * program-wide state run in a child process (gtest death-test fork), so
 * every one starts from a fresh program. */
#include "app/machine.h"
#include "app/main.h"
#include "drive/drive.h"
#include "framework/alarm.h"
#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "support/freeroms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

/* Index of an option in the registry, -1 when it is not registered. */
int option_index(const char *name)
{
    const cmdline_option_t *opts = cmdline_get_options();
    for (int i = 0; i < cmdline_get_num_options(); i++)
        if (strcmp(opts[i].name, name) == 0)
            return i;
    return -1;
}

/* Ends the child: reports through the exit code and stderr. */
[[noreturn]] void child_done(bool ok, const char *what)
{
    fprintf(stderr, "%s%s\n", ok ? "child ok: " : "child FAILED: ", what);
    _exit(ok ? 0 : 1);
}

/* The main CPU's scheduler and interrupt status as start-up makes them. */
void start_main_cpu(void)
{
    maincpu_int_status_new();
    drive_setup_context();
    machine_maincpu_init();
    machine_maincpu_late_init();
}

} // namespace

/* ------------------------------------------------------------------------
 * Shutdown after an early stop */

namespace
{
[[noreturn]] void child_nothing_started(void)
{
    machine_shutdown();
    child_done(true, "shutdown");
}
} // namespace

TEST(MachineShutdownDeathTest, NothingStarted)
{
    EXPECT_EXIT(child_nothing_started(), ::testing::ExitedWithCode(0), "child ok: shutdown");
}

namespace
{
[[noreturn]] void child_after_registration_only(void)
{
    start_main_cpu();
    if (init_register_resources() < 0 || init_register_options() < 0)
        child_done(false, "registration");
    if (resources_set_defaults() < 0)
        child_done(false, "defaults");
    machine_shutdown();
    child_done(maincpu_alarm_context == nullptr && maincpu_clk_guard == nullptr &&
                   maincpu_int_status == nullptr && maincpu_monitor_interface == nullptr,
               "shutdown");
}
} // namespace

TEST(MachineShutdownDeathTest, AfterRegistrationOnly)
{
    /* Where "-help" or an option error stops the start-up: settings and
       options are registered, no module is initialised. */
    EXPECT_EXIT(child_after_registration_only(), ::testing::ExitedWithCode(0),
                "child ok: shutdown");
}

namespace
{
[[noreturn]] void child_after_all_modules(const std::string &roms)
{
    console_mode = 1;
    maincpu_int_status_new();
    c64_setup_context();
    drive_setup_context();
    machine_maincpu_init();
    if (init_register_resources() < 0 || init_register_options() < 0 ||
        resources_set_defaults() < 0)
        child_done(false, "registration");
    /* The machine loads its ROMs while the modules start. */
    if (resources_set_value("Directory", roms.c_str()) != 0)
        child_done(false, "Directory");
    if (init_modules() < 0)
        child_done(false, "modules");
    machine_shutdown();
    child_done(true, "shutdown");
}
} // namespace

TEST(MachineShutdownDeathTest, AfterAllModules)
{
    std::string roms;
    FREEROMS_REQUIRE(roms);
    EXPECT_EXIT(child_after_all_modules(roms), ::testing::ExitedWithCode(0),
                "child ok: shutdown");
}

/* ------------------------------------------------------------------------
 * Registration order */

namespace
{
[[noreturn]] void child_options_follow_the_module_order(void)
{
    drive_setup_context();
    if (init_register_resources() < 0 || init_register_options() < 0)
        child_done(false, "registration");
    int log = option_index("-logfile"), help = option_index("-help");
    int dir = option_index("-directory"), autostart = option_index("-autostart");
    int ram = option_index("-raminitstartvalue");
    bool ok =
        log >= 0 && help > log && dir > help && autostart > help && autostart < dir && ram > dir;
    child_done(ok, "order");
}
} // namespace

TEST(MainStartupDeathTest, OptionsFollowTheModuleOrder)
{
    EXPECT_EXIT(child_options_follow_the_module_order(), ::testing::ExitedWithCode(0),
                "child ok: order");
}

namespace
{
[[noreturn]] void child_sid_player_mode_leaves_out_later_options(void)
{
    zsid_mode = 1;
    drive_setup_context();
    if (init_register_resources() < 0 || init_register_options() < 0)
        child_done(false, "registration");
    /* The main table shrinks; every settings table is still there. */
    bool ok = option_index("-logfile") >= 0 && option_index("-help") >= 0 &&
              option_index("-autostart") < 0 && option_index("-raminitstartvalue") < 0 &&
              resources_query_type("LogFileName") >= 0 && resources_query_type("DoCoreDump") >= 0;
    child_done(ok, "zsid");
}
} // namespace

TEST(MainStartupDeathTest, SidPlayerModeLeavesOutLaterOptions)
{
    EXPECT_EXIT(child_sid_player_mode_leaves_out_later_options(), ::testing::ExitedWithCode(0),
                "child ok: zsid");
}

/* ------------------------------------------------------------------------
 * Reset, jam and the clock guard */

namespace
{
[[noreturn]] void child_soft_hard_and_unknown_modes(void)
{
    start_main_cpu();
    memset(c64_ram, 0x5A, sizeof c64_ram);

    machine_trigger_reset(7); /* recorded, nothing else */
    bool ok = !(maincpu_int_status->global_pending_int & INTFLAG_RESET);
    bool untouched = true;
    for (unsigned int i = 0; i < sizeof c64_ram; i++)
        untouched = untouched && c64_ram[i] == 0x5A;
    ok = ok && untouched;

    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    ok = ok && (maincpu_int_status->global_pending_int & INTFLAG_RESET);
    for (unsigned int i = 0; i < sizeof c64_ram; i++)
        ok = ok && c64_ram[i] == 0x5A; /* a soft reset keeps RAM */

    interrupt_ack_reset(maincpu_int_status);
    machine_trigger_reset(MACHINE_RESET_MODE_HARD);
    ok = ok && (maincpu_int_status->global_pending_int & INTFLAG_RESET);
    bool changed = false;
    for (unsigned int i = 0; i < sizeof c64_ram; i++)
        changed = changed || c64_ram[i] != 0x5A; /* the power-up pattern */
    child_done(ok && changed, "reset");
}
} // namespace

TEST(MachineResetDeathTest, SoftHardAndUnknownModes)
{
    EXPECT_EXIT(child_soft_hard_and_unknown_modes(), ::testing::ExitedWithCode(0),
                "child ok: reset");
}

namespace
{
[[noreturn]] void child_event_playback_reset_records_nothing_and_requests(void)
{
    start_main_cpu();
    int mode = MACHINE_RESET_MODE_SOFT;
    machine_reset_event_playback(0, &mode);
    bool ok = maincpu_int_status->global_pending_int & INTFLAG_RESET;
    interrupt_ack_reset(maincpu_int_status);
    mode = 5;
    machine_reset_event_playback(0, &mode);
    ok = ok && !(maincpu_int_status->global_pending_int & INTFLAG_RESET);
    child_done(ok, "playback");
}
} // namespace

TEST(MachineResetDeathTest, EventPlaybackResetRecordsNothingAndRequests)
{
    EXPECT_EXIT(child_event_playback_reset_records_nothing_and_requests(),
                ::testing::ExitedWithCode(0), "child ok: playback");
}

namespace
{
[[noreturn]] void child_host_answer_leads_to_hard_reset(void)
{
    int action = machine_jam("   %s: JAM at $%04X   ", "Main CPU", 0x1234);
    child_done(action == JAM_HARD_RESET, "jam");
}
} // namespace

TEST(MachineJamDeathTest, HostAnswerLeadsToHardReset)
{
    EXPECT_EXIT(child_host_answer_leads_to_hard_reset(), ::testing::ExitedWithCode(0),
                "child ok: jam");
}

namespace
{
int overflow_fired;
void overflow_alarm_handler(cycle_count_t offset, void *data)
{
    overflow_fired++;
}
} // namespace

namespace
{
[[noreturn]] void child_overflow_moves_alarms_and_interrupt_clocks_back(void)
{
    start_main_cpu();
    alarm_t *a = alarm_new(maincpu_alarm_context, "Test", overflow_alarm_handler, nullptr);
    alarm_set(a, 0xFFF10000u);
    maincpu_int_status->irq_clk = 0xFFF08000u;
    maincpu_int_status->nmi_clk = 0xFFF08000u;
    machine_maincpu_clk_overflow_callback(0xFFF00000u, nullptr);
    bool ok = maincpu_alarm_context->next_clk == 0x10000u;
    ok = ok && maincpu_int_status->irq_clk == 0x8000u;
    ok = ok && maincpu_int_status->nmi_clk == 0x8000u;
    child_done(ok, "overflow");
}
} // namespace

TEST(MachineClockDeathTest, OverflowMovesAlarmsAndInterruptClocksBack)
{
    EXPECT_EXIT(child_overflow_moves_alarms_and_interrupt_clocks_back(),
                ::testing::ExitedWithCode(0), "child ok: overflow");
}
