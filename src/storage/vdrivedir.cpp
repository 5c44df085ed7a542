/* vdrivedir.cpp - the directory of the virtual drive's disk: a chain of
 * blocks from the format's first directory block (18/1, 40/3 or 39/1),
 * each with eight 32-byte entries; bytes 0 and 1 of a block link to the
 * next (track 0 ends). Entries are found by name pattern and type, free
 * entries for new files (the directory grows by one block when full),
 * files are scratched, and "$" is listed as a BASIC program.
 *
 * The chain comes from the disk and may be damaged: a walk ends at a block
 * it has already visited or after the format's largest directory (18
 * blocks on a 1541 or 2040, 37 on a 1571 or 1581, 28 on an 8050 or 8250),
 * so a looping chain never holds the drive; a damaged chain is never
 * extended. */
#include "storage/vdrivedir.h"

#include <cstring>

#include "framework/log.h"
#include "storage/cbmdos.h"
#include "storage/vdrivebam.h"

static log_t vdrive_dir_log = LOG_INVALID;

#define VDRIVE_DIR_LISTING_LIMIT 10175 /* a line more would not leave room for the last */

/* find_end values */
#define VDRIVE_FIND_WALKING 0
#define VDRIVE_FIND_DAMAGED 2

/* ------------------------------------------------------------------------
 * Walking the chain
 * ------------------------------------------------------------------------ */

static unsigned int vdrive_dir_max_blocks(vdrive_format_t format)
{
    switch (format) {
    case VDRIVE_FORMAT_1571:
    case VDRIVE_FORMAT_1581:
        return 37;
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250:
        return 28;
    default:
        return 18;
    }
}

/* Makes track/sector the block of the walk held in find_buffer. */
static void vdrive_dir_visit(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    vdrive->find_visited[vdrive->find_blocks][0] = (BYTE)track;
    vdrive->find_visited[vdrive->find_blocks][1] = (BYTE)sector;
    vdrive->find_blocks++;
    vdrive->find_track = track;
    vdrive->find_sector = sector;
}

/* Reads a directory block of the walk into find_buffer. 0, or -1 when the
   block was visited already, the walk is at its length limit or the block
   cannot be read: the walk then ends as damaged. */
static int vdrive_dir_read_block(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    int usable = vdrive->find_blocks < vdrive_dir_max_blocks(vdrive->format);
    for (unsigned int i = 0; usable && i < vdrive->find_blocks; i++)
        if (vdrive->find_visited[i][0] == track && vdrive->find_visited[i][1] == sector)
            usable = 0;
    if (!usable || vdrive->image == NULL
        || diskimage_read_sector(vdrive->image, vdrive->find_buffer, track, sector) != 0) {
        vdrive->find_end = VDRIVE_FIND_DAMAGED;
        return -1;
    }
    vdrive_dir_visit(vdrive, track, sector);
    vdrive_set_last_read(track, sector, vdrive->find_buffer);
    return 0;
}

/* The sectors a format's directory may grow into, in order. */
typedef struct vdrive_dir_area_s {
    BYTE track, first, last;
} vdrive_dir_area_t;

static unsigned int vdrive_dir_areas(vdrive_format_t format, const vdrive_dir_area_t **areas)
{
    static const vdrive_dir_area_t a1541[] = {{18, 1, 18}};
    static const vdrive_dir_area_t a1571[] = {{18, 1, 18}, {53, 0, 18}};
    static const vdrive_dir_area_t a1581[] = {{40, 3, 39}};
    static const vdrive_dir_area_t a8050[] = {{39, 1, 28}};

    switch (format) {
    case VDRIVE_FORMAT_1571:
        *areas = a1571;
        return 2;
    case VDRIVE_FORMAT_1581:
        *areas = a1581;
        return 1;
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250:
        *areas = a8050;
        return 1;
    default:
        *areas = a1541;
        return 1;
    }
}

/* Appends a block to a directory whose chain ended cleanly in find_buffer:
   the new block, zeroed with byte 1 = $FF, becomes find_buffer. 0, or -1
   when no block is left or a block cannot be written. The new block is
   written before the link to it, so a failure never links a block that
   holds old data. */
static int vdrive_dir_extend(vdrive_t *vdrive)
{
    if (vdrive->find_blocks >= vdrive_dir_max_blocks(vdrive->format))
        return -1;

    const vdrive_dir_area_t *areas;
    unsigned int n = vdrive_dir_areas(vdrive->format, &areas);
    for (unsigned int a = 0; a < n; a++) {
        for (unsigned int s = areas[a].first; s <= areas[a].last; s++) {
            unsigned int t = areas[a].track;
            if (!vdrive_bam_valid_block(vdrive, t, s)
                || !vdrive_bam_allocate_sector(vdrive->format, vdrive->bam, t, s))
                continue;
            BYTE fresh[256] = {0};
            fresh[1] = 0xFF;
            BYTE old_link[2] = {vdrive->find_buffer[0], vdrive->find_buffer[1]};
            vdrive->find_buffer[0] = (BYTE)t;
            vdrive->find_buffer[1] = (BYTE)s;
            if (diskimage_write_sector(vdrive->image, fresh, t, s) != 0
                || vdrive_dir_write_block(vdrive) < 0) {
                vdrive->find_buffer[0] = old_link[0];
                vdrive->find_buffer[1] = old_link[1];
                vdrive_bam_free_sector(vdrive->format, vdrive->bam, t, s);
                return -1;
            }
            memcpy(vdrive->find_buffer, fresh, 256);
            vdrive_dir_visit(vdrive, t, s);
            return 0;
        }
    }
    return -1;
}

/* ------------------------------------------------------------------------
 * Searching
 * ------------------------------------------------------------------------ */

/* The name of an entry against the search pattern. */
static int vdrive_dir_name_match(const vdrive_t *vdrive, const BYTE *name)
{
    int length = vdrive->find_length;
    for (int i = 0; i < length; i++) {
        if (vdrive->find_name[i] == '*')
            return 1;
        if (vdrive->find_name[i] != '?' && vdrive->find_name[i] != name[i])
            return 0;
    }
    /* A pattern shorter than a whole name matches only a name as short. */
    return length >= CBMDOS_SLOT_NAME_LENGTH || name[length] == 0xA0;
}

void vdrive_dir_find_first_slot(vdrive_t *vdrive, const BYTE *name, int length,
                                unsigned int type)
{
    if (length > CBMDOS_SLOT_NAME_LENGTH)
        length = CBMDOS_SLOT_NAME_LENGTH;
    memset(vdrive->find_name, 0, sizeof vdrive->find_name);
    if (length > 0)
        memcpy(vdrive->find_name, name, (size_t)length);
    vdrive->find_length = length;
    vdrive->find_type = type;
    vdrive->find_slot = -1;
    vdrive->find_blocks = 0;
    vdrive->find_end = VDRIVE_FIND_WALKING;
    vdrive_dir_read_block(vdrive, vdrive->dir_track, vdrive->dir_sector);
}

BYTE *vdrive_dir_find_next_slot(vdrive_t *vdrive)
{
    while (vdrive->find_end == VDRIVE_FIND_WALKING) {
        vdrive->find_slot++;
        if (vdrive->find_slot >= 8) {
            unsigned int track = vdrive->find_buffer[0], sector = vdrive->find_buffer[1];
            if (track == 0) {
                /* The chain ends here. */
                if (vdrive->find_length >= 0 || vdrive_dir_extend(vdrive) < 0) {
                    vdrive->find_slot = 8;
                    return NULL;
                }
            } else if (vdrive_dir_read_block(vdrive, track, sector) < 0) {
                return NULL;
            }
            vdrive->find_slot = 0;
        }

        const BYTE *slot = vdrive_dir_found_slot(vdrive);
        if (vdrive->find_length < 0) {
            if (slot[SLOT_TYPE_OFFSET] != 0)
                continue;
        } else {
            if (slot[SLOT_TYPE_OFFSET] == 0 ||
                !vdrive_dir_name_match(vdrive, slot + SLOT_NAME_OFFSET))
                continue;
            if (vdrive->find_type != 0 && vdrive->find_type != (slot[SLOT_TYPE_OFFSET] & 7u))
                continue;
        }
        memcpy(vdrive->find_copy, slot, VDRIVE_SLOT_SIZE);
        return vdrive->find_copy;
    }
    return NULL;
}

BYTE *vdrive_dir_found_slot(vdrive_t *vdrive)
{
    return vdrive->find_buffer + VDRIVE_SLOT_SIZE * vdrive->find_slot;
}

int vdrive_dir_write_block(vdrive_t *vdrive)
{
    if (vdrive->image == NULL)
        return -1;
    return diskimage_write_sector(vdrive->image, vdrive->find_buffer, vdrive->find_track,
                                  vdrive->find_sector) == 0
               ? 0
               : -1;
}

/* ------------------------------------------------------------------------
 * Removing files
 * ------------------------------------------------------------------------ */

void vdrive_dir_free_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    BYTE buf[256];
    /* Every step frees a block that was in use, so even a looping chain
       ends. */
    while (track != 0) {
        if (!vdrive_bam_valid_block(vdrive, track, sector)
            || !vdrive_bam_free_sector(vdrive->format, vdrive->bam, track, sector)
            || diskimage_read_sector(vdrive->image, buf, track, sector) != 0)
            return;
        track = buf[0];
        sector = buf[1];
    }
}

int vdrive_dir_remove_slot(vdrive_t *vdrive, const BYTE *slot)
{
    const BYTE *name = slot + SLOT_NAME_OFFSET;
    int length = 0;
    while (length < CBMDOS_SLOT_NAME_LENGTH && name[length] != 0xA0)
        length++;
    BYTE name_copy[CBMDOS_SLOT_NAME_LENGTH];
    memcpy(name_copy, name, CBMDOS_SLOT_NAME_LENGTH);

    vdrive_dir_find_first_slot(vdrive, name_copy, length, slot[SLOT_TYPE_OFFSET] & 7u);
    const BYTE *found = vdrive_dir_find_next_slot(vdrive);
    if (found == NULL)
        return 62;

    /* The entry goes first: when its block cannot be written, the BAM
       still holds the file's blocks and nothing has changed. */
    BYTE *entry = vdrive_dir_found_slot(vdrive);
    BYTE type = entry[SLOT_TYPE_OFFSET];
    entry[SLOT_TYPE_OFFSET] = 0;
    if (vdrive_dir_write_block(vdrive) < 0) {
        entry[SLOT_TYPE_OFFSET] = type;
        return 25;
    }
    vdrive_dir_free_chain(vdrive, found[SLOT_FIRST_TRACK], found[SLOT_FIRST_SECTOR]);
    vdrive_dir_free_chain(vdrive, found[SLOT_SIDE_TRACK], found[SLOT_SIDE_SECTOR]);
    return vdrive_bam_write(vdrive) == 0 ? 0 : 25;
}

/* ------------------------------------------------------------------------
 * The listing
 * ------------------------------------------------------------------------ */

void vdrive_dir_no_a0_pads(BYTE *buffer, int count)
{
    for (int i = 0; i < count; i++)
        if (buffer[i] == 0xA0)
            buffer[i] = ' ';
}

/* One 32-byte line of an entry: link, block count as line number, the
   27 characters of text and the line's end. */
static void vdrive_dir_listing_line(const BYTE *slot, BYTE *line)
{
    unsigned int blocks = slot[SLOT_NR_BLOCKS_LO] | (slot[SLOT_NR_BLOCKS_HI] << 8);
    line[0] = 1;
    line[1] = 1;
    line[2] = slot[SLOT_NR_BLOCKS_LO];
    line[3] = slot[SLOT_NR_BLOCKS_HI];

    BYTE *text = line + 4;
    memset(text, ' ', 27);
    unsigned int at = blocks < 10 ? 3 : blocks < 100 ? 2 : 1;

    /* A quote, the 16 name bytes and a space; the closing quote goes right
       behind the name's last character, before the bytes that follow its
       first $A0. */
    const BYTE *name = slot + SLOT_NAME_OFFSET;
    unsigned int name_length = 0;
    while (name_length < CBMDOS_SLOT_NAME_LENGTH && name[name_length] != 0xA0)
        name_length++;
    text[at] = '"';
    memcpy(text + at + 1, name, CBMDOS_SLOT_NAME_LENGTH);
    vdrive_dir_no_a0_pads(text + at + 1, CBMDOS_SLOT_NAME_LENGTH);
    text[at + 1 + name_length] = '"';
    at += 18;

    BYTE type = slot[SLOT_TYPE_OFFSET];
    const char *type_name = cbmdos_filetype_name(type & 7u);
    text[at] = (type & SLOT_TYPE_CLOSED) ? ' ' : '*';
    memcpy(text + at + 1, type_name != NULL ? type_name : "???", 3);
    text[at + 4] = (type & SLOT_TYPE_LOCKED) ? '<' : ' ';
    line[31] = 0;
}

int vdrive_dir_create_listing(vdrive_t *vdrive, const BYTE *pattern, int length,
                              unsigned int type, BYTE *buffer)
{
    if (length > 0 && pattern[0] == '$') {
        pattern++;
        length--;
        if (length > 0 && pattern[0] == ':') {
            pattern++;
            length--;
        }
    }
    if (length <= 0) {
        pattern = (const BYTE *)"*";
        length = 1;
    }

    BYTE *l = buffer;
    static const BYTE start[8] = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, '"'};
    memcpy(l, start, sizeof start);
    l += sizeof start;
    memcpy(l, vdrive->bam + vdrive->bam_name, CBMDOS_SLOT_NAME_LENGTH);
    vdrive_dir_no_a0_pads(l, CBMDOS_SLOT_NAME_LENGTH);
    l += CBMDOS_SLOT_NAME_LENGTH;
    *l++ = '"';
    *l++ = ' ';
    memcpy(l, vdrive->bam + vdrive->bam_id, 5);
    vdrive_dir_no_a0_pads(l, 5);
    l += 5;
    *l++ = 0;

    vdrive_dir_find_first_slot(vdrive, pattern, length, type);
    const BYTE *slot;
    while ((slot = vdrive_dir_find_next_slot(vdrive)) != NULL) {
        if (l - buffer > VDRIVE_DIR_LISTING_LIMIT) {
            log_error(vdrive_dir_log, "Directory too long: giving up.");
            return -1;
        }
        vdrive_dir_listing_line(slot, l);
        l += 32;
    }

    int blocks = vdrive_bam_blocks_free(vdrive);
    *l++ = 1;
    *l++ = 1;
    *l++ = (BYTE)(blocks & 0xFF);
    *l++ = (BYTE)(blocks >> 8);
    static const char free_text[] = "BLOCKS FREE.             ";
    memcpy(l, free_text, 25);
    l += 25;
    *l++ = 0;
    *l++ = 0;
    *l++ = 0;
    return (int)(l - buffer);
}

/* ------------------------------------------------------------------------
 * Init
 * ------------------------------------------------------------------------ */

void vdrive_dir_init(void)
{
    if (vdrive_dir_log == LOG_INVALID)
        vdrive_dir_log = log_open("VDriveDIR");
}
