/* vdriverel.cpp - relative (REL) files, read record by record. A REL file
 * is a chain of data blocks (254 data bytes each behind the link) and up to
 * six side sectors that list them: a side sector links to the next (track
 * 0 ends), holds its own number (0 to 5) in byte 2, the record length in
 * byte 3 and from byte 16 up to 120 track/sector pairs of data blocks.
 * The directory entry names the first side sector and the record length.
 *
 * A P command on channel 15 positions a channel at a record; the channel
 * then delivers that record's bytes. Records may span two blocks, so the
 * record's block and the one it links to are read as one 508-byte run.
 * Files are not enlarged and REL files are not written.
 *
 * Every REL channel keeps its own side sectors and record length, so two
 * REL files open at once do not disturb each other. */
#include "storage/vdriverel.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "storage/cbmdos.h"
#include "storage/vdrivedir.h"

static log_t vdrive_rel_log = LOG_INVALID;

#define VDRIVE_REL_DATA_BYTES 254  /* data bytes of a block */
#define VDRIVE_REL_SS_ENTRIES 120  /* data blocks one side sector lists */
#define VDRIVE_REL_SS_FIRST 16     /* offset of the first track/sector pair */
#define VDRIVE_REL_SS_NUMBER 2     /* offset of the side sector's own number */
#define VDRIVE_REL_SS_RECORD_LENGTH 3

/* ------------------------------------------------------------------------
 * Opening and closing
 * ------------------------------------------------------------------------ */

void vdrive_rel_close(vdrive_channel_t *channel)
{
    lib_free(channel->side_sectors);
    channel->side_sectors = NULL;
    channel->side_sectors_read = 0;
    channel->record_length = 0;
}

/* Reads the side sectors from the first one the entry names. A block that
   cannot be read or carries another number than its place ends them. */
static void vdrive_rel_read_side_sectors(vdrive_t *vdrive, vdrive_channel_t *channel)
{
    unsigned int track = channel->slot[SLOT_SIDE_TRACK];
    unsigned int sector = channel->slot[SLOT_SIDE_SECTOR];
    for (unsigned int i = 0; i < VDRIVE_SIDE_SECTORS && track != 0; i++) {
        BYTE buf[256];
        if (diskimage_read_sector(vdrive->image, buf, track, sector) != 0) {
            log_error(vdrive_rel_log, "Cannot read side sector.");
            return;
        }
        if (buf[VDRIVE_REL_SS_NUMBER] != i) {
            log_error(vdrive_rel_log, "Side sector number do not match.");
            return;
        }
        memcpy(channel->side_sectors + 256 * i, buf, 256);
        channel->side_sectors_read = i + 1;
        track = buf[0];
        sector = buf[1];
    }
}

int vdrive_rel_open(vdrive_t *vdrive, unsigned int secondary, unsigned int record_length)
{
    vdrive_channel_t *channel = &vdrive->channels[secondary];

    log_message(LOG_GENERAL, "VDrive REL open with record length %u.", record_length);
    vdrive_rel_close(channel);
    channel->side_sectors = (BYTE *)lib_calloc(VDRIVE_SIDE_SECTORS, 256);

    if (channel->slot != NULL) {
        log_message(vdrive_rel_log, "Open existing REL file.");
        vdrive_rel_read_side_sectors(vdrive, channel);
    } else {
        log_message(vdrive_rel_log, "Open new REL file.");
    }
    if (channel->side_sectors_read > 0)
        channel->record_length = channel->side_sectors[VDRIVE_REL_SS_RECORD_LENGTH];

    vdrive_channel_new_buffer(channel, 256);
    channel->mode = VDRIVE_MODE_REL;
    channel->bufptr = 0;
    channel->record = 0;
    channel->length = -1; /* nothing to read before a record is positioned */
    return 0;
}

/* ------------------------------------------------------------------------
 * Positioning
 * ------------------------------------------------------------------------ */

/* Data blocks of the file as its side sectors list them. The last side
   sector is the first whose link ends the chain (or the last one read);
   the count goes by its place among those read, never by the number the
   disk gives it. */
static unsigned int vdrive_rel_blocks(const vdrive_channel_t *channel)
{
    if (channel->side_sectors_read == 0)
        return 0;
    unsigned int last = 0;
    while (last + 1 < channel->side_sectors_read && channel->side_sectors[256 * last] != 0)
        last++;
    const BYTE *pairs = channel->side_sectors + 256 * last + VDRIVE_REL_SS_FIRST;
    unsigned int entries = 0;
    while (entries < VDRIVE_REL_SS_ENTRIES && pairs[2 * entries] != 0)
        entries++;
    return entries + VDRIVE_REL_SS_ENTRIES * last;
}

/* Reads a data block's 254 data bytes into `run`: 0, or 66 when it cannot
   be read. *next_track gets its link. */
static int vdrive_rel_read_data(vdrive_t *vdrive, unsigned int track, unsigned int sector,
                                BYTE *run, BYTE link[2])
{
    BYTE buf[256];
    if (diskimage_read_sector(vdrive->image, buf, track, sector) != 0) {
        log_error(vdrive_rel_log, "Cannot read track %u sector %u.", track, sector);
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    memcpy(run, buf + 2, VDRIVE_REL_DATA_BYTES);
    link[0] = buf[0];
    link[1] = buf[1];
    return 0;
}

int vdrive_rel_position(vdrive_t *vdrive, unsigned int channel_number, unsigned int record_low,
                        unsigned int record_high, unsigned int position)
{
    vdrive_channel_t *channel = &vdrive->channels[channel_number];
    unsigned int rec_len = channel->record_length;
    unsigned int record = record_low + 256 * record_high;
    unsigned int offset = position > 0 ? position - 1 : 0;

    /* Until a record is loaded the channel delivers nothing. */
    channel->length = -1;
    channel->bufptr = 0;

    log_message(LOG_GENERAL, "rec_len %u", rec_len);
    if (offset >= rec_len) {
        log_error(vdrive_rel_log, "Position larger than record!?");
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }

    unsigned int index = record > 0 ? record - 1 : 0;
    unsigned int byte = index * rec_len;
    unsigned int block = byte / VDRIVE_REL_DATA_BYTES;
    unsigned int rec_start = byte % VDRIVE_REL_DATA_BYTES;
    unsigned int side_num = block / VDRIVE_REL_SS_ENTRIES;
    unsigned int pos_num = block % VDRIVE_REL_SS_ENTRIES;
    unsigned int record_max = vdrive_rel_blocks(channel);
    log_message(LOG_GENERAL, "record %u", index);
    log_message(LOG_GENERAL, "record_max %u", record_max);
    log_message(LOG_GENERAL, "rec_start %u", rec_start);
    log_message(LOG_GENERAL, "side_num %u", side_num);
    log_message(LOG_GENERAL, "pos_num %u", pos_num);
    if (block >= record_max) {
        log_error(vdrive_rel_log, "Enlarging REL files is not supported.");
        return CBMDOS_IPE_NO_CHANNEL;
    }

    const BYTE *pair =
        channel->side_sectors + 256 * side_num + VDRIVE_REL_SS_FIRST + 2 * pos_num;
    unsigned int track = pair[0], sector = pair[1];
    log_message(LOG_GENERAL, "track %u", track);
    log_message(LOG_GENERAL, "sector %u", sector);

    /* The record's block and the next: a record that runs past the file's
       last block reads as zeros there. */
    BYTE run[2 * VDRIVE_REL_DATA_BYTES] = {0};
    BYTE link[2];
    int rc = vdrive_rel_read_data(vdrive, track, sector, run, link);
    if (rc == 0 && link[0] != 0)
        rc = vdrive_rel_read_data(vdrive, link[0], link[1], run + VDRIVE_REL_DATA_BYTES, link);
    if (rc != 0)
        return rc;

    unsigned int copy_start = rec_start + offset;
    unsigned int copy_len = rec_len - offset;
    log_message(LOG_GENERAL, "copy_start %u", copy_start);
    log_message(LOG_GENERAL, "copy_len %u", copy_len);
    memcpy(channel->buffer, run + copy_start, copy_len);
    channel->length = (int)copy_len - 1;
    channel->record = index + 1;
    return 0;
}

/* ------------------------------------------------------------------------
 * Init
 * ------------------------------------------------------------------------ */

void vdrive_rel_init(void)
{
    if (vdrive_rel_log == LOG_INVALID)
        vdrive_rel_log = log_open("VDriveREL");
}
