/* Tests of the cassette port's tape layer on the main CPU's scheduler and
 * the machine's own tape trap table, over a Kernal image holding the trap
 * check bytes: attaching a T64 keeps the traps and reports PLAY pressed, a
 * TAP takes them out and detaching it puts them back, in the right order
 * when one replaces the other; refused and unopenable attaches leave the
 * unit as it was; attach and detach are recorded as type 7 events that
 * play back, and refused while playback runs. The machine snapshot is
 * replaced by one that holds only the "EVENT" module. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/machine.h"
#include "framework/event.h"
#include "framework/resources.h"
#include "framework/traps.h"
#include "machine/c64.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/cbmimage.h"
#include "storage/tape.h"
#include "support/cpubus.h"
#include "support/eventsnapshot.h"
#include "support/logcapture.h"
#include "support/t64builder.h"
#include "support/tapencoder.h"
#include "support/tempdir.h"

namespace
{

/* The C64's Kernal cells and pulse classes, with the machine's traps. */
const tape_init_t tape_c64 = {
    0xB2, 0x90, 0x93, 0x29F, 0,     /* buffer pointer, ST, verify flag, IRQ cell and value */
    0xC1, 0xAE, 0x277, 0xC6,        /* load start and end, keyboard buffer and count */
    c64_tape_traps,                 /* the machine's own trap table */
    288, 432, 440, 584, 592, 800};  /* short, middle and long pulses in cycles */

int snapshot_write(const char *name, int save_roms, int save_disks, int event_mode)
{
    return eventsnapshot_write(name, event_mode);
}

class TapeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        cpubus_flat_setup();
        maincpu_clk = 1000;
        machine_event_register();
        event_init();
        kbd_init();
        joystick_init();
        event_set_machine_snapshot(snapshot_write, eventsnapshot_read);
        ASSERT_EQ(resources_init("C64"), 0);
        ASSERT_EQ(event_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_value("EventSnapshotDir", dir_.path().c_str()), 0);

        /* The Kernal's bytes where the traps go, and traps switched on. */
        for (const trap_t *t = c64_tape_traps; t->func != nullptr; t++)
            for (unsigned int i = 0; i < 3; i++)
                c64_kernal_trap_copy[(t->address + i) & 0x1FFF] = t->check[i];
        traps_set_virtual_devices(1, nullptr);
        ASSERT_EQ(tape_init(&tape_c64), 0);

        t64_archive_t a;
        a.entries = {{"PROGRAM", 0x0801, std::string(100, 'x')}};
        t64_ = dir_.write("game.t64", t64_build(a));
        TapEncoder enc;
        enc.cbm_program("PROGRAM", 0x0801, tapencoder_pattern(10));
        tap_ = dir_.write("game.tap", enc.file());
    }
    void TearDown() override
    {
        event_playback_stop();
        tape_image_detach_internal(1);
        EXPECT_EQ(tape_deinstall(), 0);
        EXPECT_EQ(tape_deinstall(), -1);
        tape_shutdown();
        traps_set_virtual_devices(0, nullptr);
        event_shutdown();
        kbd_shutdown();
        joystick_shutdown();
        event_set_machine_snapshot(nullptr, nullptr);
        resources_shutdown();
    }

    /* Both tape traps patched in (1), both out (0), or a mix (-1). */
    static int traps_in(void)
    {
        int in = 0, n = 0;
        for (const trap_t *t = c64_tape_traps; t->func != nullptr; t++, n++)
            in += c64_kernal_trap_copy[t->address & 0x1FFF] == 0x00;
        return in == n ? 1 : in == 0 ? 0 : -1;
    }
    static std::string attached(void)
    {
        const char *name = tape_get_file_name();
        return name != nullptr ? name : "";
    }
    static void trap(void) { ASSERT_TRUE(cpubus_run_trap()); }
    static void run_until(cycle_count_t clk) { cpubus_run_alarms_until(clk); }
    /* The recorded tape events: unit byte and name. */
    static std::vector<std::pair<int, std::string>> tape_events(void)
    {
        std::vector<std::pair<int, std::string>> v;
        for (const event_list_entry_t *e = event_list_head(); e; e = e->next)
            if (e->type == EVENT_TAPE_ATTACH)
                v.push_back({e->data[0], std::string((const char *)e->data + 1)});
        return v;
    }

    TestTempDir dir_;
    std::string t64_, tap_;
};

/* ------------------------------------------------------------------------
 * Attach and detach
 * ------------------------------------------------------------------------ */

TEST_F(TapeTest, TapTakesTheTrapsOutAndT64KeepsThem)
{
    EXPECT_EQ(traps_in(), 1);
    LogCapture log;
    ASSERT_EQ(tape_image_attach(1, t64_.c_str()), 0);
    EXPECT_EQ(attached(), t64_);
    EXPECT_FALSE(tape_tap_attached());
    EXPECT_EQ(traps_in(), 1);
    EXPECT_EQ(mem_tape_sense, 1) << "PLAY pressed";

    /* A TAP over the T64: the T64 goes first. */
    ASSERT_EQ(tape_image_attach(1, tap_.c_str()), 0);
    EXPECT_TRUE(tape_tap_attached());
    EXPECT_EQ(traps_in(), 0);
    EXPECT_EQ(mem_tape_sense, 0);

    /* And a T64 over the TAP. */
    ASSERT_EQ(tape_image_attach(1, t64_.c_str()), 0);
    EXPECT_EQ(traps_in(), 1);
    EXPECT_EQ(mem_tape_sense, 1);
    ASSERT_EQ(tape_image_attach(1, tap_.c_str()), 0);
    ASSERT_EQ(tape_image_detach(1), 0);
    EXPECT_EQ(traps_in(), 1);
    EXPECT_EQ(attached(), "");
    EXPECT_EQ(tape_image_detach(1), 0) << "nothing attached";

    EXPECT_EQ(log.text(), "Tape: T64 image '" + t64_ + "' attached.\n"
                          "Tape: Detaching T64 image `" + t64_ + "'.\n"
                          "Tape: TAP image '" + tap_ + "' attached.\n"
                          "Tape: TAP image version: 1, system: 0.\n"
                          "Tape: Detaching TAP image `" + tap_ + "'.\n"
                          "Tape: T64 image '" + t64_ + "' attached.\n"
                          "Tape: Detaching T64 image `" + t64_ + "'.\n"
                          "Tape: TAP image '" + tap_ + "' attached.\n"
                          "Tape: TAP image version: 1, system: 0.\n"
                          "Tape: Detaching TAP image `" + tap_ + "'.\n");
}

TEST_F(TapeTest, RefusedAndUnopenableAttachesKeepTheTape)
{
    ASSERT_EQ(tape_image_attach(1, tap_.c_str()), 0);
    std::string junk = dir_.write("junk.tap", "neither T64 nor TAP");
    for (const std::string &bad : {dir_.file("missing.t64"), junk}) {
        LogCapture log;
        EXPECT_EQ(tape_image_attach(1, bad.c_str()), -1);
        EXPECT_EQ(log.text(), "Tape: Error - Cannot open file `" + bad + "'\n");
        EXPECT_EQ(attached(), tap_);
        EXPECT_EQ(traps_in(), 0);
    }

    ASSERT_EQ(event_record_start(), 0);
    trap();
    LogCapture log;
    EXPECT_EQ(tape_image_attach(1, ""), -1);
    EXPECT_EQ(tape_image_attach(1, nullptr), -1);
    EXPECT_EQ(tape_image_attach(2, t64_.c_str()), -1);
    EXPECT_EQ(tape_image_detach(2), -1);
    EXPECT_EQ(tape_image_attach(0, t64_.c_str()), -1);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(attached(), tap_);
    EXPECT_TRUE(tape_events().empty()) << "nothing recorded";
    ASSERT_EQ(event_record_stop(), 0);
    trap();
}

TEST_F(TapeTest, HeaderSearchWithoutAT64GivesTheEndOfTape)
{
    /* The search trap is out while a TAP is attached; were it to run, it
       would find no T64 there either. */
    for (bool tap : {false, true}) {
        if (tap) {
            ASSERT_EQ(tape_image_attach(1, tap_.c_str()), 0);
            /* The deck in the port reports its buttons released, which
               selects the memory configuration anew: back to flat RAM. */
            cpubus_flat_setup();
        }
        c64_ram[0xB2] = 0x3C;
        c64_ram[0xB3] = 0x03;
        c64_ram[0x033C] = 0xAA;
        c64_ram[0x90] = 0xFF;
        EXPECT_EQ(tape_find_header_trap(), 1);
        EXPECT_EQ(c64_ram[0x033C], 5) << tap;
        EXPECT_EQ(c64_ram[0x90], 0) << tap;
    }
}

/* ------------------------------------------------------------------------
 * Events
 * ------------------------------------------------------------------------ */

TEST_F(TapeTest, AttachAndDetachAreRecordedAndPlayBack)
{
    ASSERT_EQ(event_record_start(), 0);
    trap();
    ASSERT_TRUE(event_record_active());
    maincpu_clk = 1100;
    ASSERT_EQ(tape_image_attach(1, t64_.c_str()), 0);
    maincpu_clk = 1200;
    ASSERT_EQ(tape_image_attach(1, tap_.c_str()), 0);
    maincpu_clk = 1300;
    ASSERT_EQ(tape_image_detach(1), 0);
    maincpu_clk = 1400;
    ASSERT_EQ(event_record_stop(), 0);
    trap();

    std::vector<std::pair<int, std::string>> expected = {
        {1, t64_}, {1, ""}, {1, tap_}, {1, ""}};
    EXPECT_EQ(tape_events(), expected);

    maincpu_clk = 500;
    ASSERT_EQ(event_playback_start(), 0);
    trap();
    ASSERT_TRUE(event_playback_active());
    EXPECT_EQ(tape_image_attach(1, tap_.c_str()), -1) << "refused during playback";
    EXPECT_EQ(tape_image_detach(1), -1);
    run_until(1099);
    EXPECT_EQ(attached(), "");
    run_until(1100);
    EXPECT_EQ(attached(), t64_);
    EXPECT_EQ(mem_tape_sense, 1);
    run_until(1200);
    EXPECT_EQ(attached(), tap_);
    EXPECT_EQ(traps_in(), 0);
    EXPECT_EQ(mem_tape_sense, 0);
    EXPECT_EQ(tape_image_detach(1), -1);
    run_until(1300);
    EXPECT_EQ(attached(), "");
    EXPECT_EQ(traps_in(), 1);
    run_until(1400);
    EXPECT_FALSE(event_playback_active());
    EXPECT_EQ(tape_image_attach(1, tap_.c_str()), 0) << "accepted again";
}

TEST_F(TapeTest, ImageCreationMakesAnEmptyTap)
{
    std::string path = dir_.file("blank.tap");
    ASSERT_EQ(cbmimage_create(path.c_str(), CBMIMAGE_TYPE_TAPE), 0);
    EXPECT_EQ(TestTempDir::read(path).size(), 24u);
    ASSERT_EQ(tape_image_attach(1, path.c_str()), 0);
    EXPECT_TRUE(tape_tap_attached());
}

} // namespace
