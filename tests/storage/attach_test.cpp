/* attach_test.cpp - the roles of units 8 to 11 and attaching disk images
 * to them, on the started machine (each case in a child process): the
 * host directory every unit starts as, the virtual drive an image makes
 * and a detach takes back, the virtual drive without an image, a refused
 * device type, an attach that fails and one that comes while a file is
 * being written (on an image or in a host directory), a read-only change
 * that attaches the file again, and attach and detach recorded as events
 * and played back. The units are driven through the serial bus's
 * pass-through layer as the Kernal's traps drive it. */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drive/fdc.h"
#include "framework/event.h"
#include "framework/resources.h"
#include "storage/attach.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "storage/serial.h"
#include "storage/vdrive.h"
#include "storage/vdriveinternal.h"
#include "support/c64machine.h"
#include "support/eventsnapshot.h"
#include "support/freeroms.h"
#include "support/hosttools.h"
#include "support/tempdir.h"

namespace
{

/* ------------------------------------------------------------------------
 * The bus as the traps drive it, in the child */

int bus_status = 0;

void bus_collect(BYTE status)
{
    bus_status |= status;
}

/* OPEN unit,channel,"name": the status ORed over the sequence. */
int bus_open(unsigned int unit, unsigned int channel, const std::string &name)
{
    bus_status = 0;
    unsigned int device = 0x20 | unit;
    BYTE secondary = (BYTE)(0xF0 | channel);
    serial_bus_open(device, secondary, bus_collect);
    for (char c : name)
        serial_bus_write(device, secondary, (BYTE)c, bus_collect);
    serial_bus_unlisten(device, secondary, bus_collect);
    return bus_status;
}

int bus_write(unsigned int unit, unsigned int channel, const bytes_t &data)
{
    bus_status = 0;
    unsigned int device = 0x20 | unit;
    BYTE secondary = (BYTE)(0x60 | channel);
    serial_bus_listentalk(device, secondary, bus_collect);
    for (BYTE b : data)
        serial_bus_write(device, secondary, b, bus_collect);
    serial_bus_unlisten(device, secondary, bus_collect);
    return bus_status;
}

/* At most `max` bytes of a channel, up to the end answer. */
bytes_t bus_read(unsigned int unit, unsigned int channel, size_t max = 100000)
{
    bus_status = 0;
    unsigned int device = 0x40 | unit;
    BYTE secondary = (BYTE)(0x60 | channel);
    bytes_t data;
    serial_bus_listentalk(device, secondary, bus_collect);
    while (data.size() < max && !(bus_status & (SERIAL_ST_EOF | SERIAL_ST_ERROR)))
        data.push_back(serial_bus_read(device, secondary, bus_collect));
    serial_bus_untalk(device, secondary, bus_collect);
    return data;
}

std::string bus_status_text(unsigned int unit)
{
    bytes_t b = bus_read(unit, 15);
    return std::string(b.begin(), b.end());
}

int bus_close(unsigned int unit, unsigned int channel)
{
    bus_status = 0;
    unsigned int device = 0x20 | unit;
    BYTE secondary = (BYTE)(0xE0 | channel);
    serial_bus_close(device, secondary, bus_collect);
    serial_bus_unlisten(device, secondary, bus_collect);
    return bus_status;
}

/* In the child: ends it with the failure when the condition does not
   hold. */
void check(bool condition, const std::string &what)
{
    if (!condition)
        c64machine_exit(false, what);
}

std::string unit_name(unsigned int unit)
{
    const char *name = serial_device_get(unit)->name;
    return name != nullptr ? name : "(none)";
}

void check_role(unsigned int unit, const std::string &name, int type)
{
    check(serial_device_get(unit)->in_use && unit_name(unit) == name
              && serial_device_get_type(unit) == type,
          "unit " + std::to_string(unit) + " is " + unit_name(unit) + " of type "
              + std::to_string(serial_device_get_type(unit)));
}

std::string disk_name(unsigned int unit)
{
    const char *name = attach_get_disk_name(unit);
    return name != nullptr ? name : "(none)";
}

/* ------------------------------------------------------------------------
 * The fixture */

class Attach : public FreeRomsTest
{
  protected:
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir_.ok());
        ASSERT_EQ(mkdir(host().c_str(), 0700), 0);
    }

    /* Starts the machine in a child with unit 8 on host(), runs `body`
       there and expects it to end well. */
    void in_child(const std::function<void()> &body, std::vector<std::string> args = {},
                  std::vector<c64machine_setting_t> settings = {})
    {
        settings.insert(settings.begin(), {"DriveTrueEmulation", "0"});
        settings.push_back({"LogFileName", file("zemu.log")});
        settings.push_back({"FSDevice8Dir", host()});
        settings.push_back({"FSDevice9Dir", host()});
        EXPECT_EXIT(
            {
                c64machine_start_with(roms, settings, args);
                body();
                c64machine_exit(true, "done");
            },
            ::testing::ExitedWithCode(0), "child ok: done");
    }

    std::string file(const std::string &name) const { return dir_.file(name); }
    std::string host() const { return dir_.file("host"); }
    std::string log() const { return TestTempDir::read(file("zemu.log")); }

    /* A D64 zemu formats, made in the child. */
    static void make_disk(const std::string &path)
    {
        check(vdrive_internal_create_format_image(path.c_str(), "ZEMU,ZM", DISKIMAGE_TYPE_D64) == 0,
              "format " + path);
    }

    TestTempDir dir_;
};

/* ------------------------------------------------------------------------
 * Roles */

TEST_F(Attach, UnitsStartAsHostDirectoriesAndAnImageMakesAVirtualDrive)
{
    std::string disk = file("disk.d64");
    in_child([disk]() {
        for (unsigned int unit = 8; unit < 12; unit++)
            check_role(unit, "FS Drive", ATTACH_DEVICE_FS);
        make_disk(disk);
        check(attach_disk(8, disk.c_str()) == 0, "attach");
        check_role(8, "CBM Disk Drive", ATTACH_DEVICE_NONE);
        check(disk_name(8) == disk, "disk name " + disk_name(8));
        check(attach_get_vdrive(8)->image != nullptr, "the drive's image");
        /* The ID of the BAM copy, as formatted and as set. */
        BYTE id[2] = {0, 0};
        check(attach_get_disk_id(8, id) == 0 && id[0] == 'Z' && id[1] == 'M', "the disk ID");
        const BYTE other[2] = {'A', 'B'};
        check(attach_set_disk_id(8, other) == 0 && attach_get_disk_id(8, id) == 0 && id[0] == 'A'
                  && id[1] == 'B',
              "the disk ID set");
        check_role(9, "FS Drive", ATTACH_DEVICE_FS);
        attach_detach_disk(8);
        check_role(8, "FS Drive", ATTACH_DEVICE_FS);
        check(attach_get_disk_name(8) == nullptr, "a disk name after the detach");
        /* Nothing to attach, or a unit outside 8 to 11. */
        check(attach_disk(8, nullptr) == -1 && attach_disk(12, disk.c_str()) == -1,
              "attaching nothing or to unit 12");
        check(attach_get_vdrive(12) == nullptr && attach_get_disk_name(7) == nullptr,
              "unit 12's drive");
        attach_detach_disk(3);
    });
    std::string text = log();
    EXPECT_NE(text.find("VDrive: Unit 8: D64 disk image attached: " + disk + ".\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Attach: Error - No name, cannot attach floppy image.\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Attach: Error - Wrong unit for vdrive\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Attach: Error - Cannot detach unit 3.\n"), std::string::npos) << text;
}

TEST_F(Attach, AVirtualDriveWithoutAnImageIsNotReady)
{
    in_child(
        []() {
            check_role(8, "CBM Disk Drive", ATTACH_DEVICE_NONE);
            check(bus_open(8, 2, "FILE") == SERIAL_ST_ERROR, "the first open");
            std::string power_up = bus_status_text(8);
            check(power_up.compare(0, 3, "73,") == 0, "power-up message " + power_up);
            check(bus_open(8, 2, "FILE") == SERIAL_ST_ERROR, "the second open");
            std::string status = bus_status_text(8);
            check(status == "74,DRIVE NOT READY,18,00\r", "status " + status);
        },
        {"-device8", "0"});
}

TEST_F(Attach, RefusedDeviceTypesChangeNothing)
{
    in_child([]() {
        for (int type : {(int)ATTACH_DEVICE_REAL, (int)ATTACH_DEVICE_RAW, 4, -1})
            check(resources_set_value("FileSystemDevice8", type) == -1,
                  "type " + std::to_string(type));
        int value = -1;
        check(resources_get_value("FileSystemDevice8", &value) == 0 && value == ATTACH_DEVICE_FS,
              "the setting");
        check_role(8, "FS Drive", ATTACH_DEVICE_FS);
        /* 0 and back to 1 change the role at once. */
        check(resources_set_value("FileSystemDevice8", 0) == 0, "type 0");
        check_role(8, "CBM Disk Drive", ATTACH_DEVICE_NONE);
        check(resources_set_value("FileSystemDevice8", 1) == 0, "type 1");
        check_role(8, "FS Drive", ATTACH_DEVICE_FS);
    });
}

/* ------------------------------------------------------------------------
 * Attaching over what the unit has open */

TEST_F(Attach, AFailedAttachKeepsTheImageAndItsOpenChannels)
{
    std::string disk = file("disk.d64"), other = file("notadisk.d64");
    spit(other, noise(1000, 3));
    in_child([disk, other]() {
        make_disk(disk);
        check(attach_disk(8, disk.c_str()) == 0, "attach");
        bytes_t data = noise(600, 9);
        check(bus_open(8, 1, "DATA,P,W") == 0 && bus_write(8, 1, data) == 0
                  && bus_close(8, 1) == 0,
              "save");
        check(bus_open(8, 2, "DATA") == 0, "open for reading");
        bytes_t got = bus_read(8, 2, 100);
        check(attach_disk(8, other.c_str()) == -1, "the attach of a file that is no image");
        check(disk_name(8) == disk, "disk name " + disk_name(8));
        check_role(8, "CBM Disk Drive", ATTACH_DEVICE_NONE);
        bytes_t rest = bus_read(8, 2);
        got.insert(got.end(), rest.begin(), rest.end());
        check(got == data && bus_status == SERIAL_ST_EOF, "the bytes read on");
    });
}

/* A file every consumer refuses, a G64 whose directory track holds no
   sector, on a unit without a hardware drive: no drive keeps it once it
   is freed (the disk controller remembers the images it refuses). */
TEST_F(Attach, AnImageNoneTakesIsLeftByTheDrives)
{
    std::string g64 = file("nobam.g64");
    ASSERT_EQ(diskimage_create(g64.c_str(), DISKIMAGE_TYPE_G64), 0);
    bytes_t data = slurp(g64);
    size_t entry = 12 + 4 * 34; /* track 18 */
    size_t at = data[entry] | data[entry + 1] << 8 | data[entry + 2] << 16;
    size_t length = data[at] | data[at + 1] << 8;
    ASSERT_LE(at + 2 + length, data.size());
    std::fill(data.begin() + (long)at + 2, data.begin() + (long)(at + 2 + length), 0x00);
    spit(g64, data);
    in_child([g64]() {
        check(attach_disk(8, g64.c_str()) == -1, "the attach of a disk without a BAM");
        check(fdc[0].user_image == nullptr && fdc[0].image == nullptr,
              "the disk controller holds the freed image");
        check(disk_name(8) == "(none)", "disk name " + disk_name(8));
    });
}

struct takeover_case_t {
    const char *what;
    bool from_image; /* the file is written on an image, else in the host directory */
    bool to_type_0;  /* the unit becomes a virtual drive by its type, else by an image */
};

class AttachTakeover : public Attach, public ::testing::WithParamInterface<takeover_case_t>
{
};

/* A file being written when the unit changes role is completed where it
   was written, and its channel is free again on every unit. */
TEST_P(AttachTakeover, CompletesTheFileBeingWritten)
{
    const takeover_case_t &c = GetParam();
    std::string old_disk = file("old.d64"), new_disk = file("new.d64");
    bytes_t data = noise(5000, 11);
    bool from_image = c.from_image, to_type_0 = c.to_type_0;
    in_child([=]() {
        make_disk(new_disk);
        if (from_image) {
            make_disk(old_disk);
            check(attach_disk(8, old_disk.c_str()) == 0, "attach the old image");
        }
        check(bus_open(8, 1, "NEW,P,W") == 0 && bus_write(8, 1, data) == 0, "write");
        if (to_type_0)
            check(resources_set_value("FileSystemDevice8", 0) == 0, "type 0");
        else
            check(attach_disk(8, new_disk.c_str()) == 0, "attach the new image");
        check_role(8, "CBM Disk Drive", ATTACH_DEVICE_NONE);
        for (unsigned int channel = 0; channel < 16; channel++)
            check(serial_device_get(8)->isopen[channel] == 0, "an open channel");
        /* The host-directory units share their channels: unit 9 can use
           the same secondary address. */
        check(bus_open(9, 1, "OTHER,P,W") == 0 && bus_close(9, 1) == 0, "unit 9's open");
    });
    if (c.from_image) {
        if (!have_tool("cbmconvert"))
            GTEST_SKIP() << "cbmconvert is not installed";
        std::map<std::string, bytes_t> files = cbmconvert_unpack(dir_.path(), old_disk);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->first, "new.prg");
        EXPECT_TRUE(files.begin()->second == data) << "the file on the old image differs";
    } else {
        std::string p00 = TestTempDir::read(host() + "/NEW.P00");
        ASSERT_EQ(p00.size(), 26 + data.size());
        EXPECT_TRUE(p00.compare(26, std::string::npos, std::string(data.begin(), data.end())) == 0)
            << "the host file differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, AttachTakeover,
                         ::testing::Values(takeover_case_t{"ImageOverImage", true, false},
                                           takeover_case_t{"ImageOverHostDirectory", false, false},
                                           takeover_case_t{"TypeOverHostDirectory", false, true}),
                         [](const ::testing::TestParamInfo<takeover_case_t> &i) {
                             return std::string(i.param.what);
                         });

TEST_F(Attach, AReadOnlyChangeAttachesTheFileAgain)
{
    std::string disk = file("disk.d64");
    in_child([disk]() {
        make_disk(disk);
        check(attach_disk(8, disk.c_str()) == 0, "attach");
        check(resources_set_value("AttachDevice8Readonly", 1) == 0, "read only");
        check(disk_name(8) == disk && attach_get_vdrive(8)->image->read_only == 1,
              "the image again, read only");
        check(bus_open(8, 1, "NEW,P,W") != 0, "a write on a read-only image");
        check(resources_set_value("AttachDevice8Readonly", 1) == 0, "the same value");
    });
    std::string text = log();
    std::string line = "D64 disk image recognised: " + disk + ", 35 tracks";
    size_t first = text.find(line + ".\n");
    size_t again = text.find(line + " (read only).\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(again, std::string::npos) << text;
    EXPECT_LT(first, again);
    EXPECT_EQ(text.find(line, again + 1), std::string::npos) << "attached a third time";
}

/* ------------------------------------------------------------------------
 * Events */

/* Snapshots of the recording that hold only the "EVENT" module. */
int event_only_write(const char *name, int save_roms, int save_disks, int event_mode)
{
    return eventsnapshot_write(name, event_mode);
}

struct event_run_t {
    std::string a, b, c;
    int step;
    int replayed; /* entries played back */
};

event_run_t event_run;

/* The replay of the attach layer, with the user's attach and detach tried
   after each entry: both do nothing while the recording plays. */
void event_replay_and_try(cycle_count_t offset, void *data)
{
    attach_event_playback(offset, data);
    event_run.replayed++;
    check(event_playback_active(), "replayed while not playing");
    std::string before = disk_name(8);
    check(attach_disk(8, event_run.c.c_str()) == -1, "an attach during playback");
    attach_detach_disk(8);
    check(disk_name(8) == before, "a detach during playback");
}

/* One step per poll: record attach A, detach, attach B; stop; attach C
   by hand and play back. */
int event_step(void *data)
{
    event_run_t *r = (event_run_t *)data;
    switch (r->step++) {
    case 0: check(event_record_start() == 0, "record start"); break;
    case 1:
        check(event_record_active(), "recording");
        check(attach_disk(8, r->a.c_str()) == 0, "attach A");
        break;
    case 2: attach_detach_disk(8); break;
    case 3: check(attach_disk(8, r->b.c_str()) == 0, "attach B"); break;
    case 4: check(event_record_stop() == 0, "record stop"); break;
    case 5: {
        check(!event_record_active(), "still recording");
        std::vector<std::string> attaches;
        for (const event_list_entry_t *e = event_list_head(); e != nullptr; e = e->next)
            if (e->type == EVENT_DISK_ATTACH)
                attaches.push_back(std::to_string(e->data[0]) + ":"
                                   + std::string((const char *)e->data + 1, e->size - 2)
                                   + (e->data[e->size - 1] == 0 ? "" : "(unterminated)"));
        std::vector<std::string> want = {"8:" + r->a, "8:", "8:" + r->b};
        check(attaches == want, "the recorded entries");
        check(attach_disk(8, r->c.c_str()) == 0, "attach C by hand");
        event_register_replay(EVENT_DISK_ATTACH, event_replay_and_try);
        check(event_playback_start() == 0, "playback start");
        break;
    }
    default:
        if (!event_playback_active()) {
            check(r->replayed == 3, "entries played back: " + std::to_string(r->replayed));
            check(disk_name(8) == r->b, "after playback: " + disk_name(8));
            check_role(8, "CBM Disk Drive", ATTACH_DEVICE_NONE);
            c64machine_exit(true, "done");
        }
        break;
    }
    return 0;
}

TEST_F(Attach, AttachAndDetachAreRecordedAndPlayedBack)
{
    std::string a = file("a.d64"), b = file("b.d64"), c = file("c.d64");
    std::string events = dir_.path();
    in_child(
        [a, b, c]() {
            make_disk(a);
            make_disk(b);
            make_disk(c);
            event_set_machine_snapshot(event_only_write, eventsnapshot_read);
            event_run = {a, b, c, 0, 0};
            c64machine_poll(20000, 20000, event_step, &event_run);
            c64machine_deadline(100 * C64MACHINE_PAL_SECOND, "the playback did not end");
            c64machine_run();
        },
        {}, {{"EventSnapshotDir", events}, {"EventStartMode", "2"}});
}

/* An entry read from a recording names a unit outside 8 to 11: nothing is
   touched. */
TEST_F(Attach, APlayedBackEntryForAnotherUnitChangesNothing)
{
    std::string disk = file("disk.d64");
    in_child([disk]() {
        make_disk(disk);
        std::string entry = std::string(1, '\x03') + disk + std::string(1, '\0');
        attach_event_playback(0, entry.data());
        entry[0] = 12;
        attach_event_playback(0, entry.data());
        entry = std::string(1, '\x03') + std::string(1, '\0');
        attach_event_playback(0, entry.data());
        for (unsigned int unit = 8; unit < 12; unit++)
            check_role(unit, "FS Drive", ATTACH_DEVICE_FS);
        check(serial_device_get(3)->in_use == 0, "unit 3 in use");
        /* A unit it may touch. */
        entry = std::string(1, '\x09') + disk + std::string(1, '\0');
        attach_event_playback(0, entry.data());
        check(disk_name(9) == disk, "unit 9's image");
    });
}

} // namespace
