/* Tests of the virtual drive's BAM: the bytes N writes on every format,
 * the free-block counts, allocation order, blocks outside the map, a D82
 * whose track ranges are damaged, disk IDs of the units and block counts. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "storage/attach.h"
#include "storage/vdrivebam.h"
#include "storage/vdriveinternal.h"
#include "storage/vdrive_fixture.h"
#include "support/logcapture.h"

namespace
{

// Formats temporary images with the drive's N command and checks the outcome from two sides: raw
// sectors read through the image layer, and the BAM buffer held in the drive record. The allocate
// and free calls take only a format and that buffer, so what they change stays in memory, while an
// edit made with put_sector reaches the drive only after reattach. Snapshots are copies because
// DriveOnImage::sector hands out one shared buffer that its next call overwrites.
bytes_t bytes_at(const BYTE *p, size_t n)
{
    return bytes_t(p, p + n);
}

TEST(VdriveBamTest, FormatWritesTheD64HeaderBamAndDirectory)
{
    // A null format leaves the image as created, so the N below is the first one to run on it.
    DriveOnImage disk(DISKIMAGE_TYPE_D64, nullptr);
    // Reads off the power-up message, so that the status checked after N is not a leftover.
    disk->status();
    disk->command("N:TEST,AB");
    EXPECT_EQ(disk->status(), "00, OK,00,00\r");

    BYTE *b = disk.sector(18, 0);
    EXPECT_EQ(bytes_at(b, 4), (bytes_t{0x12, 0x01, 0x41, 0x00}));
    EXPECT_EQ(bytes_at(b + 0x90, 16), pet("TEST" + std::string(12, '\xA0')));
    EXPECT_EQ(bytes_at(b + 0xA0, 2), (bytes_t{0xA0, 0xA0}));
    EXPECT_EQ(bytes_at(b + 0xA2, 5), (bytes_t{0x41, 0x42, 0xA0, 0x32, 0x41}));
    EXPECT_EQ(bytes_at(b + 0xA7, 4), (bytes_t{0xA0, 0xA0, 0xA0, 0xA0}));
    // A track's entry is its free count and then a bitmap, lowest bit for sector 0, where a set
    // bit means free. Track 1 has 0x15 = 21 free sectors and FF FF 1F sets 21 bits. Track 18 has
    // 19 sectors, but FC clears bits 0 and 1 for the header and the first directory block, which
    // leaves 0x11 = 17.
    EXPECT_EQ(bytes_at(b + 4, 4), (bytes_t{0x15, 0xFF, 0xFF, 0x1F}));
    EXPECT_EQ(bytes_at(b + 4 * 18, 4), (bytes_t{0x11, 0xFC, 0xFF, 0x07}));
    EXPECT_EQ(bytes_at(b + 4 * 35, 4), (bytes_t{0x11, 0xFF, 0xFF, 0x01}));
    EXPECT_EQ(bytes_at(b + 0xAB, 256 - 0xAB), bytes_t(256 - 0xAB, 0));

    b = disk.sector(18, 1);
    bytes_t dir(256, 0);
    // Link track 0 ends the chain and 0xFF marks the block as used to its last byte; the zeros
    // behind are empty entries.
    dir[1] = 0xFF;
    EXPECT_EQ(bytes_at(b, 256), dir);
    // The directory track is left out of the count, its free sectors included: 683 - 19 = 664.
    EXPECT_EQ(vdrive_bam_blocks_free(disk->get()), 664);

    /* Without a comma the ID is two spaces; a lone comma names the disk
       " ". */
    disk->command("N:OTHER");
    b = disk.sector(18, 0);
    EXPECT_EQ(bytes_at(b + 0xA2, 2), (bytes_t{' ', ' '}));
    disk->command("N:,Z");
    b = disk.sector(18, 0);
    EXPECT_EQ(b[0x90], ' ');
    EXPECT_EQ(b[0x91], 0xA0);
    EXPECT_EQ(bytes_at(b + 0xA2, 2), (bytes_t{'Z', ' '}));
    /* N without a colon: 30. */
    disk->command("NTEST");
    EXPECT_EQ(disk->status(), "30,SYNTAX ERROR,00,00\r");
}

TEST(VdriveBamTest, EmptyBamOfEveryFormat)
{
    struct {
        int type;
        // Total blocks less the reserved ones: 1366 - 2 * 19 = 1328 on a D71, where tracks 18 and
        // 53 are both left out, and 3200 - 40 = 3160 on a D81. The D80 loses track 39 and two BAM
        // blocks on track 38, 2083 - 29 - 2 = 2052; the D82 has four such blocks, 4166 - 29 - 4 =
        // 4133.
        int blocks_free;
        unsigned int header_track;
        bytes_t header_start; /* bytes 0 to 3 of the header block */
        unsigned int name_at, id_at;
        bytes_t dos_at_id;    /* ID and the bytes behind it */
    } cases[] = {
        {DISKIMAGE_TYPE_D67, 670, 18, {18, 1, 0x01, 0}, 0x90, 0xA2, {'I', 'D', ' ', ' ', 0xA0}},
        {DISKIMAGE_TYPE_D71,
         1328,
         18,
         {18, 1, 0x41, 0x80},
         0x90,
         0xA2,
         {'I', 'D', 0xA0, 0x32, 0x41}},
        {DISKIMAGE_TYPE_D81, 3160, 40, {40, 3, 0x44, 0}, 0x04, 0x16, {'I', 'D', 0xA0, 0x33, 0x44}},
        {DISKIMAGE_TYPE_D80, 2052, 39, {38, 0, 0x43, 0}, 0x06, 0x18, {'I', 'D', 0xA0, 0x32, 0x43}},
        {DISKIMAGE_TYPE_D82, 4133, 39, {38, 0, 0x43, 0}, 0x06, 0x18, {'I', 'D', 0xA0, 0x32, 0x43}},
    };
    for (auto &c : cases) {
        DriveOnImage disk(c.type, "EMPTY,ID");
        EXPECT_EQ(vdrive_bam_blocks_free(disk->get()), c.blocks_free) << c.type;
        BYTE *b = disk.sector(c.header_track, 0);
        EXPECT_EQ(bytes_at(b, 4), c.header_start) << c.type;
        EXPECT_EQ(bytes_at(b + c.name_at, 6), pet("EMPTY\xA0")) << c.type;
        EXPECT_EQ(bytes_at(b + c.id_at, 5), c.dos_at_id) << c.type;
        /* What the drive keeps is what the disk holds. */
        bytes_t kept = bytes_at(disk->get()->bam, VDRIVE_BAM_SIZE);
        disk.reattach();
        EXPECT_EQ(bytes_at(disk->get()->bam, VDRIVE_BAM_SIZE), kept) << c.type;
    }

    /* The BAM blocks of the formats with more than one. */
    {
        DriveOnImage d71(DISKIMAGE_TYPE_D71, "A,ID");
        BYTE *b = d71.sector(18, 0);
        // The second side is split: its free counts stay in 18/0, one byte per track from 0xDD for
        // track 36, while its bitmaps fill 53/0 with three bytes per track.
        EXPECT_EQ(b[0xDD], 21);          /* track 36 free */
        EXPECT_EQ(b[0xDD + 17], 0);      /* track 53 in use */
        b = d71.sector(53, 0);
        EXPECT_EQ(bytes_at(b, 3), (bytes_t{0xFF, 0xFF, 0x1F}));
        EXPECT_EQ(bytes_at(b + 3 * 17, 3), (bytes_t{0, 0, 0}));
    }
    {
        DriveOnImage d81(DISKIMAGE_TYPE_D81, "A,ID");
        BYTE *b = d81.sector(40, 1);
        EXPECT_EQ(bytes_at(b, 7), (bytes_t{40, 2, 0x44, 0xBB, 'I', 'D', 0xC0}));
        EXPECT_EQ(bytes_at(b + 16, 6), (bytes_t{40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
        // Track 40 is the 40th six-byte entry. F0 clears sectors 0 to 3, taken by the header, the
        // two BAM blocks and the first directory block, so 36 of 40 remain.
        EXPECT_EQ(bytes_at(b + 16 + 6 * 39, 6), (bytes_t{36, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF}));
        b = d81.sector(40, 2);
        EXPECT_EQ(bytes_at(b, 7), (bytes_t{0, 0xFF, 0x44, 0xBB, 'I', 'D', 0xC0}));
    }
    {
        DriveOnImage d80(DISKIMAGE_TYPE_D80, "A,ID");
        BYTE *b = d80.sector(38, 0);
        // Bytes 4 and 5 give the tracks the block covers, the end not included: 1 and 51 mean
        // tracks 1 to 50. Fifty entries of five bytes behind the six-byte head fill the 256 bytes
        // exactly.
        EXPECT_EQ(bytes_at(b, 6), (bytes_t{38, 3, 0x43, 0, 1, 51}));
        EXPECT_EQ(bytes_at(b + 6, 5), (bytes_t{29, 0xFF, 0xFF, 0xFF, 0x1F}));
        // F6 clears bits 0 and 3, the BAM blocks 38/0 and 38/3. On track 39 below, FC clears the
        // header and the first directory block.
        EXPECT_EQ(bytes_at(b + 6 + 5 * 37, 5), (bytes_t{27, 0xF6, 0xFF, 0xFF, 0x1F}));
        EXPECT_EQ(bytes_at(b + 6 + 5 * 38, 5), (bytes_t{27, 0xFC, 0xFF, 0xFF, 0x1F}));
        b = d80.sector(38, 3);
        EXPECT_EQ(bytes_at(b, 6), (bytes_t{39, 1, 0x43, 0, 51, 78}));
    }
    {
        DriveOnImage d82(DISKIMAGE_TYPE_D82, "A,ID");
        const unsigned int blocks[4][2] = {{38, 0}, {38, 3}, {38, 6}, {38, 9}};
        // The blocks chain in steps of three sectors, and the last one links on to the directory
        // at 39/1.
        const bytes_t starts[4] = {{38, 3, 0x43, 0, 1, 51},
                                   {38, 6, 0x43, 0, 51, 101},
                                   {38, 9, 0x43, 0, 101, 151},
                                   {39, 1, 0x43, 0, 151, 155}};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(bytes_at(d82.sector(blocks[i][0], blocks[i][1]), 6), starts[i]) << i;
    }
}

TEST(VdriveBamTest, NewFilesStartNearTheDirectory)
{
    struct {
        int type;
        unsigned int track, sector;
    } cases[] = {
        {DISKIMAGE_TYPE_D64, 17, 0}, {DISKIMAGE_TYPE_D71, 17, 0}, {DISKIMAGE_TYPE_D81, 39, 0},
        {DISKIMAGE_TYPE_D80, 38, 1}, {DISKIMAGE_TYPE_D67, 17, 0},
    };
    for (auto &c : cases) {
        DriveOnImage disk(c.type);
        ASSERT_EQ(disk->save("F", {1, 2, 3}), 0) << c.type;
        vdrive_t *v = disk->get();
        BYTE *b = disk.sector(v->dir_track, v->dir_sector);
        // Bytes 3 and 4 of the first directory entry are the track and sector where the file
        // starts.
        EXPECT_EQ(b[3], c.track) << c.type;
        EXPECT_EQ(b[4], c.sector) << c.type;
    }

    /* With the lower half full a file starts above the directory, and a
       next block from there stays above it. */
    DriveOnImage disk;
    vdrive_t *v = disk->get();
    // Fills tracks 1 to 17 in the drive's buffer only; the image itself is not written here.
    for (unsigned int t = 1; t < 18; t++)
        for (unsigned int s = 0; s < vdrive_bam_track_sectors(v->format, t); s++)
            vdrive_bam_allocate_sector(v->format, v->bam, t, s);
    unsigned int track, sector;
    ASSERT_EQ(vdrive_bam_alloc_first_free_sector(v, v->bam, &track, &sector), 0);
    EXPECT_EQ(track, 19u);
    EXPECT_EQ(sector, 0u);
    // Track and sector go in as the block just used and come back as the new one, so 19/0 leads to
    // 19/1.
    ASSERT_EQ(vdrive_bam_alloc_next_free_sector(v, v->bam, &track, &sector), 0);
    EXPECT_EQ(track, 19u);
    EXPECT_EQ(sector, 1u);
    /* The directory track gives no next block. */
    track = 18;
    // Refused although track 18 still has 17 free sectors, so file data cannot spill into the
    // directory track.
    EXPECT_EQ(vdrive_bam_alloc_next_free_sector(v, v->bam, &track, &sector), -1);
}

TEST(VdriveBamTest, BlocksOutsideTheMapAreNeverTouched)
{
    DriveOnImage disk;
    vdrive_t *v = disk->get();
    bytes_t before = bytes_at(v->bam, VDRIVE_BAM_SIZE);
    // Tracks below and above the map, then sectors one past a track's end: track 1 has sectors 0
    // to 20, track 18 has 0 to 18 and track 31 has 0 to 16.
    const unsigned int blocks[][2] = {{0, 0}, {43, 0}, {99, 0}, {1, 21}, {18, 19}, {31, 17}};
    for (auto &b : blocks) {
        EXPECT_EQ(vdrive_bam_valid_block(v, b[0], b[1]), 0) << b[0] << "/" << b[1];
        EXPECT_EQ(vdrive_bam_allocate_sector(v->format, v->bam, b[0], b[1]), 0);
        EXPECT_EQ(vdrive_bam_free_sector(v->format, v->bam, b[0], b[1]), 0);
    }
    /* Track 36 is in the 1541's map but not on a 35-track disk. */
    EXPECT_EQ(vdrive_bam_valid_block(v, 36, 0), 0);
    EXPECT_EQ(bytes_at(v->bam, VDRIVE_BAM_SIZE), before);
    // The answer is 1 only when the bit changes. A repeated call gives 0 and must leave the free
    // count alone, or the buffer would not match the snapshot at the end.
    EXPECT_EQ(vdrive_bam_allocate_sector(v->format, v->bam, 1, 0), 1);
    EXPECT_EQ(vdrive_bam_allocate_sector(v->format, v->bam, 1, 0), 0);
    EXPECT_EQ(vdrive_bam_free_sector(v->format, v->bam, 1, 0), 1);
    EXPECT_EQ(vdrive_bam_free_sector(v->format, v->bam, 1, 0), 0);
    EXPECT_EQ(bytes_at(v->bam, VDRIVE_BAM_SIZE), before);
}

TEST(VdriveBamTest, DamagedTrackRangesStayInsideTheirBlocks)
{
    /* All BAM blocks but the last enclose no track; the last claims every
       track, whose entries would then run far past it (on a D82 past the
       whole buffer). Only tracks 1 to 50 fit into one block. */
    struct {
        int type;
        unsigned int last; /* the last BAM block: buffer block and sector on track 38 */
    } cases[] = {{DISKIMAGE_TYPE_D80, 2}, {DISKIMAGE_TYPE_D82, 4}};
    for (auto &c : cases) {
        DriveOnImage disk(c.type);
        for (unsigned int b = 1; b <= c.last; b++) {
            // Buffer block 0 is the header, so BAM block b is sector 3 * (b - 1) on track 38;
            // block 4 of a D82 is 38/9.
            BYTE *block = disk.sector(38, 3 * (b - 1));
            block[4] = b == c.last ? 1 : 0;
            // With the claimed range 1 to 255, track 50 would have its entry at 6 + 5 * 49 = 251,
            // the last that fits, and track 51 at 256, already outside the block.
            block[5] = b == c.last ? 255 : 0;
            disk.put_sector(38, 3 * (b - 1), block);
        }
        // The drive must load the damaged ranges from the file before the calls below can meet
        // them.
        disk.reattach();

        vdrive_t *v = disk->get();
        bytes_t before = bytes_at(v->bam, VDRIVE_BAM_SIZE);
        for (unsigned int t = 1; t <= v->num_tracks; t++)
            for (unsigned int s = 0; s < vdrive_bam_track_sectors(v->format, t); s++)
                vdrive_bam_free_sector(v->format, v->bam, t, s);
        // Fifty tracks of at most 29 sectors hold no more than 1450 blocks, so 1600 must run the
        // disk full.
        EXPECT_EQ(disk->save("BIG", noise(254 * 1600, 11)), 2) << c.type;
        EXPECT_EQ(disk->status(), "72,DISK FULL,00,00\r") << c.type;
        disk->command("B-A 0 60 0");
        disk->command("B-F 0 60 0");
        /* Tracks 1 to 50 are full now, the others have no entry. */
        EXPECT_EQ(vdrive_bam_blocks_free(v), 0) << c.type;

        bytes_t after = bytes_at(v->bam, VDRIVE_BAM_SIZE);
        // Only the last BAM block may differ; a changed byte in another one means an entry was
        // written outside its block.
        for (unsigned int i = 0; i < VDRIVE_BAM_SIZE; i++)
            if (i / 256 != c.last) {
                ASSERT_EQ(after[i], before[i]) << c.type << " byte " << i;
            }
    }
}

TEST(VdriveBamTest, DiskIdsOfTheUnitsAndBlockCounts)
{
    vdrive_init();
    BYTE id[2] = {'Q', 'R'};
    EXPECT_EQ(vdrive_set_disk_id(9, id), 0);
    BYTE got[2] = {};
    EXPECT_EQ(vdrive_get_disk_id(9, got), 0);
    EXPECT_EQ(got[0], 'Q');
    EXPECT_EQ(got[1], 'R');
    vdrive_t *unit9 = attach_get_vdrive(9);
    ASSERT_NE(unit9, nullptr);
    // The ID has no storage of its own: setting it writes into the unit's BAM buffer at bam_id.
    EXPECT_EQ(unit9->bam[unit9->bam_id], 'Q');
    EXPECT_EQ(vdrive_get_disk_id(12, got), -1);
    EXPECT_EQ(vdrive_set_disk_id(7, id), -1);

    /* A re-read takes the BAM from the unit's image again. */
    TestTempDir dir;
    std::string path = dir.file("u9.d64");
    ASSERT_EQ(vdrive_internal_create_format_image(path.c_str(), "UNIT,NINE", DISKIMAGE_TYPE_D64),
              0);
    TestImage image(path);
    ASSERT_EQ(image.open(), 0);
    ASSERT_EQ(vdrive_attach_image(image.get(), 9, unit9), 0);
    EXPECT_EQ(vdrive_get_disk_id(9, got), 0);
    EXPECT_EQ(got[0], 'N');
    // Puts QR over the ID in memory only, so the N found after the re-read must have come from the
    // image.
    vdrive_set_disk_id(9, id);
    vdrive_bam_reread(9);
    EXPECT_EQ(vdrive_get_disk_id(9, got), 0);
    EXPECT_EQ(got[0], 'N');
    // The unit's record outlives this test but the image does not, so it has to be detached here.
    vdrive_detach_image(image.get(), 9, unit9);

    EXPECT_EQ(vdrive_calc_num_blocks(VDRIVE_FORMAT_1541, 35), 683);
    EXPECT_EQ(vdrive_calc_num_blocks(VDRIVE_FORMAT_1541, 40), 768);
    // Tracks 36 to 40 add 5 * 17 = 85 blocks to 683. Asking for 50 tracks adds just 34 more, two
    // tracks' worth, since the 1541 map ends at track 42.
    EXPECT_EQ(vdrive_calc_num_blocks(VDRIVE_FORMAT_1541, 50), 802);
    EXPECT_EQ(vdrive_calc_num_blocks(VDRIVE_FORMAT_1571, 70), 1366);
    EXPECT_EQ(vdrive_calc_num_blocks(VDRIVE_FORMAT_1581, 80), 3200);
    EXPECT_EQ(vdrive_calc_num_blocks(VDRIVE_FORMAT_8050, 77), 2083);
    EXPECT_EQ(vdrive_calc_num_blocks(VDRIVE_FORMAT_8250, 154), 4166);
    LogCapture log;
    EXPECT_EQ(vdrive_calc_num_blocks(VDRIVE_FORMAT_2040, 35), -1);
    EXPECT_NE(log.text().find("Unknown disk type 5.  Cannot calculate number of blocks."),
              std::string::npos);
}

} // namespace
