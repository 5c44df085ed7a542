/* driveimage_test.cpp - disk images on the GCR drives: the models each
 * image suits, a cc1541 D64 converted into the raw disk (track sizes,
 * headers with the disk ID, sectors spread over the track, the rows the
 * image has not), the damage of each error code, the log, an image whose
 * BAM cannot be read, the project's own G64 with a track length of its
 * own, the controllers' images, and a write-back of every track leaving
 * the file as it was. A DOS-like program on VIA2 then finds a header on
 * the converted track. */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "drive/drivecpu.h"
#include "drive/gcr_fixture.h"
#include "storage/diskimage.h"
#include "storage/diskimage_fixture.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

// The fixture opens a disk image file and attaches it to unit 8, and the tests then look at the
// raw GCR rows in the drive for what the conversion made of the sectors. Helpers work out where a
// sector landed on its track and decode its header and data block back to plain bytes for
// comparison. Going the other way, tests flag tracks as changed, detach, and compare the file with
// its earlier bytes. The drive, its raw disk and the clock set by `at` are shared state, so each
// test attaches before it inspects anything. The two symbols below are the 6502 program that the
// last test runs.
extern const unsigned char a65_drvheader[];
extern const size_t a65_drvheader_size;

namespace
{

/* ------------------------------------------------------------------------ */
/* Helpers */

#define D64_BYTES 174848u
// The zones give 17 x 21 + 7 x 19 + 6 x 18 + 5 x 17 = 683 blocks, and 683 x 256 = 174,848 bytes
// without error codes.
#define D64_BLOCKS 683u

class DriveImage : public GcrDrive
{
  protected:
    // Declared before `image`, so it is destroyed after it: the directory outlives the image
    // opened from it.
    TestTempDir dir;
    std::unique_ptr<TestImage> image;

    void SetUp() override
    {
        GcrDrive::SetUp();
        diskimage_init();
        drive_image_init();
    }
    // The drive holds a plain pointer to the image, so the detach has to come before the image is
    // freed. A test that ended early with a disk still in is covered by this too.
    void TearDown() override
    {
        if (drive->image != nullptr)
            drive_image_detach(drive->image, 8);
        image.reset();
    }

    bool tools() const { return have_tool("cc1541"); }

    /* A 35-track D64 by cc1541 with the disk ID "ab" and a file on it. */
    std::string d64(const std::string &name)
    {
        std::string path = dir.file(name);
        // The failures in here are EXPECTs because gtest's ASSERT macros work only in functions
        // returning void; a caller still gets the path when cc1541 fails.
        std::string prg = dir.write("file.prg", std::string(3000, 'x'));
        EXPECT_EQ(run_tool({"cc1541", "-q", "-n", "DISK", "-i", "ab", "-f", "FILE", "-w", prg,
                            path}),
                  0);
        return path;
    }

    /* Opens the file and attaches it to unit 8; the answer. */
    int attach(const std::string &path, int read_only = 0)
    {
        // Replaces the image of an earlier call, so a test that attaches twice must detach first,
        // or the drive would point at a freed object.
        image = std::make_unique<TestImage>(path, read_only);
        EXPECT_EQ(image->open(), 0) << path;
        return drive_image_attach(image->get(), 8);
    }

    // Tracks count from 1 and rows from 0. There is one row per whole track, while the drive's
    // head position counts half tracks.
    BYTE *row(unsigned int track) { return drive->gcr->data[track - 1]; }
    unsigned int size(unsigned int track) { return (unsigned int)drive->gcr->track_size[track - 1]; }

    /* Where the converter put sector `s` of a track of `sectors`. */
    unsigned int place(unsigned int track, unsigned int s, unsigned int sectors)
    {
        // Multiplies before dividing, and rounds down: the sectors are spread evenly and the
        // remainder is lost in the gaps.
        return s * size(track) / sectors;
    }

    /* The 8 header bytes of the sector image at `at` (behind its sync). */
    bytes_t header_at(unsigned int track, unsigned int at)
    {
        // Ten GCR bytes make eight plain ones, in two groups of five. The read goes straight on
        // from `at` without wrapping, so `at` + 14 must still lie on the track.
        bytes_t h(8);
        gcr_decode_5_to_4(row(track) + at + 5, h.data());
        gcr_decode_5_to_4(row(track) + at + 10, h.data() + 4);
        return h;
    }

    /* The 260-byte data block of the sector image at `at`. */
    bytes_t block_at(unsigned int track, unsigned int at)
    {
        bytes_t b(GCR_BLOCK_BYTES);
        // The data block's sync ends 29 bytes into a sector image: 5 sync bytes, 10 of header,
        // then 14 up to the block. In the decoded block, byte 0 is the block id, 1 to 256 are the
        // data and 257 is the checksum.
        gcr_decode_sector_data(b.data(), (int)(at + 29), row(track), (int)size(track));
        return b;
    }
};

/* ------------------------------------------------------------------------ */
/* Models */

TEST_F(DriveImage, EachImageSuitsItsModels)
{
    // A model missing from a row must be refused, so each row states both halves of the rule.
    struct {
        int image;
        std::vector<int> models;
    } suits[] = {
        {DISKIMAGE_TYPE_D64, {1541, 1542, 1551, 1570, 1571, 1573, 2031, 2040, 3040, 4040}},
        {DISKIMAGE_TYPE_QDI, {1541, 1542, 1551, 1570, 1571, 1573, 2031, 2040, 3040, 4040}},
        {DISKIMAGE_TYPE_G64, {1541, 1542, 1551, 1570, 1571, 1573, 2031, 2040, 3040, 4040}},
        {DISKIMAGE_TYPE_D67, {1541, 1542, 1551, 1570, 1571, 1573, 2031, 2040, 3040, 4040}},
        {DISKIMAGE_TYPE_D71, {1571, 1573}},
        {DISKIMAGE_TYPE_D81, {1581}},
        {DISKIMAGE_TYPE_D80, {1001, 8050, 8250}},
        {DISKIMAGE_TYPE_D82, {1001, 8050, 8250}},
    };
    // The 0 stands for no model at all and appears in no row, so every image type must refuse it.
    const int all[] = {0,    1541, 1542, 1551, 1570, 1571, 1573, 1581,
                       2031, 2040, 3040, 4040, 1001, 8050, 8250};
    for (const auto &s : suits)
        for (int model : all) {
            drive->type = model;
            bool expected = std::find(s.models.begin(), s.models.end(), model) != s.models.end();
            EXPECT_EQ(drive_image_check_type(s.image, 0), expected ? 0 : -1)
                << "image " << s.image << " on " << model;
        }
    // The loop leaves the last model, 8250, in the drive. Back on a 1541 the D64 suits, so the
    // refusal below can come only from the drive index, which is one past the end.
    drive->type = DRIVE_TYPE_1541;
    EXPECT_EQ(drive_image_check_type(DISKIMAGE_TYPE_D64, DRIVE_NUM), -1);
}

/* ------------------------------------------------------------------------ */
/* A D64 into the raw disk */

TEST_F(DriveImage, AD64BecomesTracksOfItsZonesWithTheDiskIdInEveryHeader)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("disk.d64");
    // Marks the rows beyond track 35 with their own track number, so that the end of the test can
    // tell whether the conversion touched them.
    for (unsigned int t = 36; t <= 42; t++)
        memset(row(t), (int)t, GCR_MAX_TRACK_BYTES);
    LogCapture log;
    ASSERT_EQ(attach(path), 0);
    EXPECT_NE(log.text().find("DriveImage: Unit 8: D64 disk image attached: " + path + ".\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(drive->gcr_loaded, 1);
    EXPECT_EQ(drive->image, image->get());
    // The image and the drive share one raw disk; it is not a copy.
    EXPECT_EQ(image->get()->gcr, drive->gcr);
    // cc1541 was given "ab", but unshifted letters in PETSCII have the codes of ASCII capitals, so
    // the disk holds 0x41 and 0x42.
    EXPECT_EQ(drive->id_bytes[0], 'A');
    EXPECT_EQ(drive->id_bytes[1], 'B');

    // One track from each speed zone; the outer tracks are the longest and have the highest zone
    // number, 3, the innermost have 0.
    EXPECT_EQ(size(1), 7692u);
    EXPECT_EQ(size(18), 7142u);
    EXPECT_EQ(size(25), 6666u);
    EXPECT_EQ(size(31), 6250u);
    EXPECT_EQ(drive->gcr->speed_zone[0][100], 3);
    EXPECT_EQ(drive->gcr->speed_zone[30][100], 0);
    EXPECT_EQ(drive->track_size, 7142u) << "the head is on track 18";

    /* Track 18: five sync bytes, then the GCR of the header of sector 0. */
    BYTE header[8] = {0x08, (BYTE)(0 ^ 18 ^ 'A' ^ 'B'), 0x00, 0x12, 'B', 'A', 0x0F, 0x0F};
    BYTE gcr[10];
    gcr_encode_4_to_5(header, gcr);
    gcr_encode_4_to_5(header + 4, gcr + 5);
    EXPECT_EQ(bytes_t(row(18), row(18) + 15),
              (bytes_t{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, gcr[0], gcr[1], gcr[2], gcr[3], gcr[4],
                       gcr[5], gcr[6], gcr[7], gcr[8], gcr[9]}));

    /* Sector 20 of track 1 starts at 20 x 7,692 / 21. */
    EXPECT_EQ(place(1, 20, 21), 7325u);
    bytes_t h = header_at(1, 7325);
    EXPECT_EQ(h[0], 0x08);
    EXPECT_EQ(h[2], 20);
    EXPECT_EQ(h[3], 1);
    EXPECT_EQ(row(1)[7324], 0xFF) << "the gap before it";
    BYTE data[256];
    // The expected data comes from the image layer, so the raw track is compared with what the
    // file holds for the same sector.
    ASSERT_EQ(diskimage_read_sector(image->get(), data, 1, 20), 0);
    bytes_t b = block_at(1, 7325);
    EXPECT_EQ(b[0], GCR_BLOCK_ID_DATA);
    EXPECT_EQ(bytes_t(b.begin() + 1, b.begin() + 257), bytes_t(data, data + 256));

    for (unsigned int t = 36; t <= 42; t++)
        EXPECT_EQ(row(t)[t * 100], t) << "track " << t << " is not on the image";
}

TEST_F(DriveImage, ErrorCodesDamageTheirSectorsAsADriveWouldSeeThem)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("errors.d64");
    bytes_t file = slurp(path);
    // Proves that the file carries no error codes yet; the 683 appended below then land directly
    // behind the last block.
    ASSERT_EQ(file.size(), D64_BYTES);
    // One byte per block in disk order, where 1 means no error.
    bytes_t errors(D64_BLOCKS, 1);
    /* Block numbers: track 2 starts at 21, track 3 at 42, track 4 at 63. */
    errors[21 + 5] = 3;  /* 21 on track 2 */
    errors[42 + 1] = 4;  /* 22 */
    errors[42 + 2] = 5;  /* 23 */
    errors[63 + 0] = 2;  /* 20 */
    errors[63 + 1] = 9;  /* 27 */
    errors[63 + 2] = 11; /* 29 */
    file.insert(file.end(), errors.begin(), errors.end());
    spit(path, file);
    ASSERT_EQ(attach(path), 0);

    // One bad sector with this code wipes the entire row, because a drive reports 21 when it finds
    // no sync at all. ASSERT stops at the first wrong byte instead of reporting thousands.
    for (unsigned int i = 0; i < GCR_MAX_TRACK_BYTES; i++)
        ASSERT_EQ(row(2)[i], 0) << "error 21: no sync anywhere on track 2, at " << i;

    EXPECT_EQ(block_at(3, place(3, 1, 21))[0], 0xFF) << "22: the data block id";
    bytes_t b = block_at(3, place(3, 2, 21));
    // The checksum of a data block is the XOR of its 256 data bytes; the damaged one is stored
    // inverted, so it can never match.
    BYTE sum = 0;
    for (int i = 1; i <= 256; i++)
        sum ^= b[i];
    EXPECT_EQ(b[0], GCR_BLOCK_ID_DATA);
    EXPECT_EQ(b[257], (BYTE)~sum) << "23: the checksum";
    // Sector 3 has code 1 on the same track, which shows that the damage stays within its own
    // sectors.
    bytes_t sound = block_at(3, place(3, 3, 21));
    sum = 0;
    for (int i = 1; i <= 256; i++)
        sum ^= sound[i];
    EXPECT_EQ(sound[257], sum) << "the next sector is sound";

    bytes_t h20 = header_at(4, place(4, 0, 21));
    bytes_t h27 = header_at(4, place(4, 1, 21));
    bytes_t h29 = header_at(4, place(4, 2, 21));
    bytes_t good = header_at(4, place(4, 3, 21));
    EXPECT_EQ(good[0], 0x08);
    EXPECT_EQ(good[1], (BYTE)(4 ^ 3 ^ 'A' ^ 'B'));
    EXPECT_EQ(h20[0], 0xFF) << "20: the header block id";
    EXPECT_EQ(h27[1], (BYTE)~(4 ^ 1 ^ 'A' ^ 'B')) << "27: the header checksum";
    // The first ID byte sits at index 5 because the second one is stored before it.
    EXPECT_EQ(h29[5], (BYTE)~'A') << "29: the first ID byte";
    // With a matching checksum, 4 ^ 2 ^ 0x42 ^ 0xBE = 0xFA, the header reads as intact with a
    // foreign ID, which is error 29 and not 27.
    EXPECT_EQ(h29[1], (BYTE)(4 ^ 2 ^ 'B' ^ (BYTE)~'A')) << "its checksum agrees with it";
}

TEST_F(DriveImage, WithoutItsBamTheImageStaysLinkedWithoutARawDisk)
{
    BYTE qdi[64] = {0x43, 0x15, 0x41, 0x64, 1, 2, 1, 35, 1};
    std::string path = dir.file("empty.qdi");
    spit(path, bytes_t(qdi, qdi + sizeof qdi));
    // A pattern the conversion would overwrite, so its survival shows that the conversion never
    // ran.
    memset(row(18), 0x5A, GCR_MAX_TRACK_BYTES);
    EXPECT_EQ(attach(path), -1);
    // The attach answered -1, yet the link is there, so TearDown still has to detach this image.
    EXPECT_EQ(drive->image, image->get());
    EXPECT_EQ(drive->gcr_loaded, 0);
    EXPECT_EQ(row(18)[0], 0x5A) << "nothing converted";
    EXPECT_NE(drive->attach_time, 0u);
}

/* ------------------------------------------------------------------------ */
/* G64 */

TEST_F(DriveImage, AG64LoadsItsTracksAndTheHeadTakesTheCurrentTracksLength)
{
    std::string path = dir.file("disk.g64");
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_G64), 0);
    bytes_t file = slurp(path);
    /* Track 18's record: its length, 7,142 as written, made 7,000. */
    const size_t record = 684 + 17 * 7930;
    // Guards the offset: a different file layout fails here instead of having two unrelated bytes
    // patched. The length is stored low byte first.
    ASSERT_EQ(file[record] | (file[record + 1] << 8), 7142);
    file[record] = 7000 & 0xFF;
    file[record + 1] = 7000 >> 8;
    spit(path, file);

    LogCapture log;
    ASSERT_EQ(attach(path), 0);
    EXPECT_NE(log.text().find("DriveImage: Unit 8: G64 disk image attached: " + path + ".\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(drive->gcr_loaded, 1);
    EXPECT_EQ(drive->half_track, 36);
    EXPECT_EQ(drive->track_size, 7000u) << "the current track took the file's length";
    EXPECT_EQ(size(1), 7692u);
    // Looks for the highest sector of the first and of the last track, 20 and 16.
    EXPECT_GE(gcr_find_sector_header(1, 20, row(1), (int)size(1)), 0);
    EXPECT_GE(gcr_find_sector_header(35, 16, row(35), (int)size(35)), 0);
}

/* ------------------------------------------------------------------------ */
/* The controllers' images */

TEST_F(DriveImage, AD81OnA1581NotesTheDiskChangeAndLeavesTheImageToTheController)
{
    std::string path = dir.file("disk.d81");
    ASSERT_EQ(diskimage_create(path.c_str(), DISKIMAGE_TYPE_D81), 0);
    drive->type = DRIVE_TYPE_1581;
    at(12345);
    // -1 here does not mean that nothing happened: the time and the write protection are taken
    // over, only the link to the image is not made.
    EXPECT_EQ(attach(path, 1), -1);
    EXPECT_EQ(drive->attach_time, 12345u);
    EXPECT_EQ(drive->read_only, 1);
    EXPECT_EQ(drive->image, nullptr);
    EXPECT_EQ(image->get()->gcr, nullptr);

    drive->type = DRIVE_TYPE_1541;
    // Cleared so that the next refusal can be seen to leave the time alone, unlike the one above.
    drive->attach_time = 0;
    drive->read_only = 0;
    EXPECT_EQ(drive_image_attach(image->get(), 8), -1) << "a D81 does not suit a 1541";
    EXPECT_EQ(drive->attach_time, 0u);
    EXPECT_EQ(drive_image_attach(image->get(), 12), -1);
    EXPECT_EQ(drive_image_detach(image->get(), 12), -1);
}

/* ------------------------------------------------------------------------ */
/* Detach */

TEST_F(DriveImage, AWriteBackOfEveryTrackLeavesTheFileAsItWasAndTheDetachEmptiesTheDisk)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("round.d64");
    bytes_t before = slurp(path);
    ASSERT_EQ(attach(path), 0);
    for (unsigned int t = 1; t <= 35; t++) {
        drive_set_half_track((int)t * 2, drive);
        // The flag is set by hand on unchanged data, so each track is decoded from GCR and written
        // over the same sectors. Any loss on the way would show in the comparison at the end.
        drive->track_dirty = 1;
        drive_gcr_data_writeback(drive);
        EXPECT_EQ(drive->track_dirty, 0) << t;
    }
    // The head is still on track 35 from the loop; this gives the detach a track to write back.
    drive->track_dirty = 1;
    at(777777);
    LogCapture log;
    ASSERT_EQ(drive_image_detach(image->get(), 8), 0);
    EXPECT_NE(log.text().find("DriveImage: Unit 8: D64 disk image detached: " + path + ".\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(drive->track_dirty, 0) << "the current track went back first";
    EXPECT_EQ(drive->image, nullptr);
    EXPECT_EQ(image->get()->gcr, nullptr);
    EXPECT_EQ(drive->gcr_loaded, 0);
    EXPECT_EQ(drive->detach_time, 777777u);
    // Samples tracks 1, 18 and 35. Offset 7,000 lies beyond the 6,250 bytes of track 35, so the
    // row is emptied past the track's own length as well.
    for (unsigned int t = 1; t <= 35; t += 17)
        EXPECT_EQ(row(t)[0] | row(t)[100] | row(t)[7000], 0) << t;
    EXPECT_EQ(size(18), 7142u) << "sizes stay";
    EXPECT_EQ(drive_image_detach(image->get(), 8), 0) << "nothing attached any more";

    // The image is released before the file is read again, so the comparison sees the file after
    // the image is done with it.
    image.reset();
    EXPECT_EQ(slurp(path), before);
}

TEST_F(DriveImage, AChangedTrackTheImageRefusedLeavesWithTheDisk)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("short.d64");
    bytes_t before = slurp(path);
    ASSERT_EQ(attach(path), 0);
    drive_set_half_track(72, drive); /* track 36: not on a 35-track D64 */
    // The write-back has nowhere to put this track, yet the flag must still go, or it would apply
    // to whichever disk comes next.
    drive->track_dirty = 1;
    ASSERT_EQ(drive_image_detach(image->get(), 8), 0);
    EXPECT_EQ(drive->track_dirty, 0) << "nothing for the next disk to write back";
    image.reset();
    EXPECT_EQ(slurp(path), before);
}

TEST_F(DriveImage, AnAttachAfterADetachIsAReattach)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    std::string path = d64("again.d64");
    ASSERT_EQ(attach(path), 0);
    at(5000);
    ASSERT_EQ(drive_image_detach(image->get(), 8), 0);
    at(9000);
    // The same opened image goes in again without a new TestImage, and the clock has moved from
    // 5,000 to 9,000 to tell the attach from the detach.
    ASSERT_EQ(drive_image_attach(image->get(), 8), 0);
    EXPECT_EQ(drive->attach_time, 9000u);
    EXPECT_EQ(drive->reattach_time, 9000u);
    EXPECT_EQ(drive->may_ask_extend, 1);
}

/* ------------------------------------------------------------------------ */
/* A DOS's read of the converted disk */

TEST_F(DriveImage, ADosLikeProgramFindsTheFirstHeaderOfTrack18)
{
    if (!tools())
        GTEST_SKIP() << "cc1541 is not installed";
    ASSERT_EQ(attach(d64("read.d64")), 0);
    drive->attach_time = 0; /* the wait after the attach has its own test */
    // Sector 0 lies at the start of the track, so from offset 0 its header is the first to pass
    // the head.
    drive->head_offset = 0;
    drivebus_poke(0x0400, a65_drvheader, a65_drvheader_size);
    // Puts VIA2 at page 0x1C, where a 1541 has it, so the program reaches the head and the motor
    // through the usual addresses.
    drivebus_map_page(drv, 0x1C, via2d_read, via2d_store);
    drv->cpu->regs.pc = 0x0400;
    at(0);
    rotation_reset(drive);

    drivebus_run(drv, 2000);
    // The program ends in a three-byte loop at its very end; a counter anywhere else means that it
    // is still waiting for a sync or a byte.
    ASSERT_EQ(drv->cpu->regs.pc, 0x0400 + a65_drvheader_size - 3) << "at `done'";
    bytes_t h(8);
    // The program stores the ten header bytes as raw GCR from 0x300, so they are decoded here in
    // two groups of five.
    gcr_decode_5_to_4(drivebus_ram + 0x300, h.data());
    gcr_decode_5_to_4(drivebus_ram + 0x305, h.data() + 4);
    EXPECT_EQ(h, (bytes_t{0x08, (BYTE)(18 ^ 'A' ^ 'B'), 0, 18, 'B', 'A', 0x0F, 0x0F}));
    EXPECT_EQ(drive->led, 1);
    // Zone 2 is the one that belongs to track 18.
    EXPECT_EQ(rotation[0].zone, 2u);
}

} // namespace
