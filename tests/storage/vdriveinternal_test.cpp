/* Tests of the virtual drive on image files without a unit (new formatted
 * images, opening and closing for listings) and of its snapshot modules. */
#include <gtest/gtest.h>

#include <string>

#include "framework/snapshot.h"
#include "storage/attach.h"
#include "storage/vdriveinternal.h"
#include "storage/vdrivesnapshot.h"
#include "storage/vdrive_fixture.h"
#include "support/logcapture.h"

namespace
{

// Builds and opens disk images directly by file name, without a drive attached by the user, and
// checks the snapshot modules that record which units have an image. A created image must equal,
// byte for byte, the one a drive formats with the same name and type. Opening gives a drive record
// that serves reads like a unit and has to be handed back to the close function. The snapshot
// tests write modules to a file, close it and open it again before reading, so they see what was
// really stored.
TEST(VdriveInternalTest, NewImagesAreTheDisksNWrites)
{
    struct {
        int type;
        int blocks_free;
    } cases[] = {
        {DISKIMAGE_TYPE_D64, 664},  {DISKIMAGE_TYPE_D67, 670},  {DISKIMAGE_TYPE_D71, 1328},
        {DISKIMAGE_TYPE_D81, 3160}, {DISKIMAGE_TYPE_D80, 2052}, {DISKIMAGE_TYPE_D82, 4133},
        {DISKIMAGE_TYPE_G64, 664},  {DISKIMAGE_TYPE_QDI, 664},
    };
    for (auto &c : cases) {
        DriveOnImage unit(c.type, "TEST,AB");
        // Detached before the files are compared, so the drive no longer holds the image that is
        // read from the host.
        unit.detach();
        std::string made = unit.dir().file("made.img");
        ASSERT_EQ(
            vdrive_internal_create_format_image(made.c_str(), "TEST,AB", (unsigned int)c.type), 0)
            << c.type;
        EXPECT_EQ(slurp(made), slurp(unit.path())) << c.type;

        vdrive_t *v = vdrive_internal_open_image(made.c_str(), 0, 1);
        ASSERT_NE(v, nullptr) << c.type;
        // A number outside the real units, here 0, gives a record of its own that calls itself
        // unit 100.
        EXPECT_EQ(v->unit, 100u);
        EXPECT_EQ(vdrive_bam_blocks_free(v), c.blocks_free) << c.type;
        EXPECT_EQ(std::string((char *)v->bam + v->bam_name, 4), "TEST") << c.type;
        EXPECT_EQ(vdrive_internal_close_image(v), 0);
    }
}

TEST(VdriveInternalTest, OpeningClosingAndFailures)
{
    TestTempDir dir;
    vdrive_init();
    std::string path = dir.file("x.d81");
    /* Without a text the disk is named " ". */
    ASSERT_EQ(vdrive_internal_create_format_image(path.c_str(), nullptr, DISKIMAGE_TYPE_D81), 0);
    vdrive_t *v = vdrive_internal_open_image(path.c_str(), 3, 0);
    ASSERT_NE(v, nullptr);
    // The name is a single space, and the rest of the field is padded with $A0.
    EXPECT_EQ(v->bam[v->bam_name], ' ');
    EXPECT_EQ(v->bam[v->bam_name + 1], 0xA0);
    /* The record reads files like a unit. */
    bytes_t name = pet("$");
    ASSERT_EQ(vdrive_iec_open(v, name.data(), 1, 0), 0);
    BYTE b;
    int n = 0;
    while (vdrive_iec_read(v, &b, 0) == 0)
        n++;
    // The listing of an empty disk is two lines of 32 bytes: the header, counted with its load
    // address, and the free blocks.
    EXPECT_EQ(n, 64);
    vdrive_iec_close(v, 0);
    EXPECT_EQ(vdrive_internal_close_image(v), 0);

    /* Units 8 to 11 give their own record, which the close leaves. */
    vdrive_t *unit8 = vdrive_internal_open_image(path.c_str(), 8, 1);
    EXPECT_EQ(unit8, attach_get_vdrive(8));
    EXPECT_EQ(vdrive_internal_close_image(unit8), 0);
    EXPECT_EQ(attach_get_vdrive(8)->unit, 8u);

    LogCapture log;
    std::string missing = dir.file("missing.d64");
    EXPECT_EQ(vdrive_internal_open_image(missing.c_str(), 0, 1), nullptr);
    EXPECT_NE(log.text().find("VDrive Internal: Error - Cannot open file `" + missing + "'"),
              std::string::npos) << log.text();
    EXPECT_EQ(vdrive_internal_format(missing.c_str(), "A,B"), -1);
    // The parent directory does not exist, so creating the file fails before anything can be
    // formatted.
    EXPECT_EQ(vdrive_internal_create_format_image(dir.file("no/such/dir.d64").c_str(), "A,B",
                                                  DISKIMAGE_TYPE_D64),
              -1);
    // 4040 is no image type known here, so the call must fail although the path itself could be
    // written.
    EXPECT_EQ(vdrive_internal_create_format_image(dir.file("odd").c_str(), "A,B", 4040), -1);
    EXPECT_EQ(vdrive_internal_close_image(nullptr), -1);
}

// Gives each test a fresh directory with a formatted D64 and a name for the snapshot file. The
// image is not attached here; a test that needs it in unit 8 does that itself.
class VdriveSnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        vdrive_init();
        snap_ = dir_.file("s.zsn");
        image_path_ = dir_.file("u8.d64");
        ASSERT_EQ(vdrive_internal_create_format_image(image_path_.c_str(), "S,01",
                                                      DISKIMAGE_TYPE_D64),
                  0);
    }
    TestTempDir dir_;
    std::string snap_, image_path_;
};

TEST_F(VdriveSnapshotTest, ModulesMarkTheUnitsWithImages)
{
    TestImage image(image_path_);
    ASSERT_EQ(image.open(), 0);
    vdrive_t *unit8 = attach_get_vdrive(8);
    ASSERT_EQ(vdrive_attach_image(image.get(), 8, unit8), 0);

    snapshot_t *s = snapshot_create(snap_.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    // The number is the first unit to look at, so this call covers unit 8 and those after it.
    ASSERT_EQ(vdrive_snapshot_write_module(s, 8), 0);
    /* From unit 10 on nothing has an image. */
    ASSERT_EQ(vdrive_snapshot_write_module(s, 10), 0);
    ASSERT_EQ(snapshot_close(s), 0);
    // Comes after the modules are written, because a unit without an image gets none.
    vdrive_detach_image(image.get(), 8, unit8);

    BYTE major, minor;
    s = snapshot_open(snap_.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_open(s, "VDRIVEIMAGE8", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    BYTE body;
    // The module has no body: its presence alone says that the unit had an image, so the first
    // read already fails.
    EXPECT_EQ(snapshot_module_read_byte(m, &body), -1);
    snapshot_module_close(m);
    // Unit 9 had no image, so no module may exist for it.
    EXPECT_EQ(snapshot_module_open(s, "VDRIVEIMAGE9", &major, &minor), nullptr);
    EXPECT_EQ(vdrive_snapshot_read_module(s, 8), 0);
    snapshot_close(s);
}

TEST_F(VdriveSnapshotTest, NewerModulesAreAccepted)
{
    snapshot_t *s = snapshot_create(snap_.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    // Minor version 1 is one above the 1.0 that the module is written with. Reading it must log an
    // error and still return 0, so the snapshot goes on loading.
    snapshot_module_t *m = snapshot_module_create(s, "VDRIVEIMAGE8", 1, 1);
    ASSERT_NE(m, nullptr);
    snapshot_module_close(m);
    m = snapshot_module_create(s, "VDRIVEIMAGE9", 1, 0);
    snapshot_module_close(m);
    ASSERT_EQ(snapshot_close(s), 0);

    BYTE major, minor;
    s = snapshot_open(snap_.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    LogCapture log;
    EXPECT_EQ(vdrive_snapshot_read_module(s, 8), 0);
    EXPECT_NE(
        log.text().find("VDriveSnapshot: Error - Snapshot module version (1.1) newer than 1.0."),
        std::string::npos)
        << log.text();
    /* A snapshot without the modules reads as well. */
    EXPECT_EQ(vdrive_snapshot_read_module(s, 10), 0);
    snapshot_close(s);
}

} // namespace
