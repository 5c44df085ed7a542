/* vdrivecommand.cpp - channel 15 of the virtual drive. Commands written to
 * it run when the bus flushes the channel; reading it gives the status
 * message "nn,TEXT,tt,ss\r", after which the status is 00, OK again. A new
 * error does not replace one that has not been read yet.
 *
 *   B-A/B-F d t s     allocate or free a block in the BAM (memory only)
 *   B-P c p           position in the "#" buffer of channel c
 *   B-R/B-W c d t s   read or write a block through the "#" buffer
 *   U1/U2 c d t s     (UA/UB) the same
 *   C:new=old[,...]   copy (and join) files
 *   I                 initialise: close the files, read the BAM again
 *   M-R lo hi         memory read: the drive ROM's bytes (RAM reads as 0)
 *   N:name[,id]       format
 *   P ch lo hi pos    position a REL channel at a record
 *   R:new=old         rename
 *   S:pattern         scratch
 *   U0, UI+/UI-       accepted; UI, UJ (U9, U:) reset: close every file
 *   V                 validate: build the BAM again from the directory
 *
 * While no image is attached the commands that read or write the disk
 * answer 74, DRIVE NOT READY. */
#include "storage/vdrivecommand.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "machine/c64drive.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "storage/vdrivebam.h"
#include "storage/vdrivedir.h"
#include "storage/vdriverel.h"

static log_t vdrive_command_log = LOG_INVALID;

#define VDRIVE_COMMAND_MAX 128 /* the drive's command buffer */

/* ------------------------------------------------------------------------
 * The status message
 * ------------------------------------------------------------------------ */

void vdrive_command_set_error(vdrive_t *vdrive, int number, unsigned int track,
                              unsigned int sector)
{
    if (number != CBMDOS_IPE_OK && vdrive->status_code != CBMDOS_IPE_OK)
        return;
    vdrive->status_code = number;

    vdrive_channel_t *channel = &vdrive->channels[VDRIVE_COMMAND_CHANNEL];
    if (channel->buffer == NULL)
        return;

    const char *text = cbmdos_error_text((unsigned int)number);
    int shown = number == CBMDOS_IPE_DELETED ? (int)vdrive->deleted_files : number;
    if (number == CBMDOS_IPE_MEMORY_READ) {
        memcpy(channel->buffer, vdrive->mem_buf, vdrive->mem_length);
        channel->length = (int)vdrive->mem_length - 1;
    } else {
        int n = snprintf((char *)channel->buffer, 256, "%02d,%s,%02u,%02u\r", shown, text, track,
                         sector);
        channel->length = (n < 256 ? n : 255) - 1;
    }
    if (number != CBMDOS_IPE_OK && number != CBMDOS_IPE_MEMORY_READ
        && number != CBMDOS_IPE_DOS_VERSION)
        log_message(vdrive_command_log, "ERR = %02d, %s, %02u, %02u", shown, text, track, sector);
    channel->bufptr = 0;
    channel->readmode = 0;
}

/* ------------------------------------------------------------------------
 * Parameters
 * ------------------------------------------------------------------------ */

#define VDRIVE_NUMBERS_EXTRA -1    /* a fifth item follows four numbers */
#define VDRIVE_NUMBERS_OVERFLOW -2 /* a number does not fit */

static int vdrive_command_is_separator(BYTE c)
{
    return c == ' ' || c == '#' || c == ')' || c == ',';
}

static int vdrive_command_is_alnum(BYTE c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/* Up to four decimal numbers, each behind any run of separators; values not
   given are 0. The count taken, or one of the VDRIVE_NUMBERS_* answers. */
static int vdrive_command_get_numbers(const BYTE *p, const BYTE *end, int values[4])
{
    int count = 0;
    values[0] = values[1] = values[2] = values[3] = 0;
    while (count < 4) {
        while (p < end && vdrive_command_is_separator(*p))
            p++;
        if (p >= end || *p < '0' || *p > '9')
            return count;
        int value = 0;
        for (; p < end && *p >= '0' && *p <= '9'; p++) {
            int digit = *p - '0';
            if (value > (INT_MAX - digit) / 10)
                return VDRIVE_NUMBERS_OVERFLOW;
            value = value * 10 + digit;
        }
        values[count++] = value;
    }
    while (p < end && vdrive_command_is_separator(*p))
        p++;
    return p < end && vdrive_command_is_alnum(*p) ? VDRIVE_NUMBERS_EXTRA : count;
}

/* ------------------------------------------------------------------------
 * Block commands
 * ------------------------------------------------------------------------ */

/* The "#" channel a block command names, or NULL. */
static vdrive_channel_t *vdrive_command_buffer_channel(vdrive_t *vdrive, int channel)
{
    if (channel < 0 || channel >= VDRIVE_CHANNELS
        || vdrive->channels[channel].mode != VDRIVE_MODE_BUFFER)
        return NULL;
    return &vdrive->channels[channel];
}

/* B-A and B-F. A block outside the disk leaves the BAM as it is. */
static int vdrive_command_block_bam(vdrive_t *vdrive, const BYTE *p, const BYTE *end,
                                    int allocate)
{
    int values[4];
    if (vdrive_command_get_numbers(p, end, values) < 0)
        return CBMDOS_IPE_SYNTAX;
    unsigned int track = (unsigned int)values[1], sector = (unsigned int)values[2];
    if (!vdrive_bam_valid_block(vdrive, track, sector))
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;

    if (!allocate) {
        vdrive_bam_free_sector(vdrive->format, vdrive->bam, track, sector);
        return CBMDOS_IPE_OK;
    }
    if (vdrive_bam_allocate_sector(vdrive->format, vdrive->bam, track, sector))
        return CBMDOS_IPE_OK;
    /* In use: the answer names the next free block, which stays free. */
    if (vdrive_bam_find_next_free_sector(vdrive, vdrive->bam, &track, &sector) < 0)
        track = sector = 0;
    vdrive_command_set_error(vdrive, CBMDOS_IPE_NO_BLOCK, track, sector);
    return CBMDOS_IPE_NO_BLOCK;
}

static int vdrive_command_block_pointer(vdrive_t *vdrive, const BYTE *p, const BYTE *end)
{
    int values[4];
    if (vdrive_command_get_numbers(p, end, values) < 0)
        return CBMDOS_IPE_SYNTAX;
    vdrive_channel_t *channel = vdrive_command_buffer_channel(vdrive, values[0]);
    if (channel == NULL)
        return CBMDOS_IPE_NO_CHANNEL;
    channel->bufptr = (unsigned int)values[1];
    return CBMDOS_IPE_OK;
}

/* B-R, B-W, U1 and U2: a block into or out of a "#" buffer. */
static int vdrive_command_block_rw(vdrive_t *vdrive, const BYTE *p, const BYTE *end, int write)
{
    int values[4];
    int count = vdrive_command_get_numbers(p, end, values);
    if (count == VDRIVE_NUMBERS_OVERFLOW)
        return CBMDOS_IPE_SYNTAX;
    if (count <= 0) {
        log_error(vdrive_command_log, "B-R/W invalid parameter C:%i D:%i T:%i S:%i.", values[0],
                  values[1], values[2], values[3]);
        return CBMDOS_IPE_OK;
    }
    if (values[0] >= VDRIVE_CHANNELS)
        return CBMDOS_IPE_NO_CHANNEL;
    if (vdrive->image == NULL)
        return CBMDOS_IPE_NOT_READY;
    vdrive_channel_t *channel = vdrive_command_buffer_channel(vdrive, values[0]);
    if (channel == NULL)
        return CBMDOS_IPE_NO_CHANNEL;

    unsigned int track = (unsigned int)values[2], sector = (unsigned int)values[3];
    int rc;
    if (write) {
        if (vdrive->image->read_only)
            return CBMDOS_IPE_WRITE_PROTECT_ON;
        rc = diskimage_write_sector(vdrive->image, channel->buffer, track, sector) == 0
                 ? CBMDOS_IPE_OK
                 : CBMDOS_IPE_NOT_READY;
    } else {
        rc = diskimage_read_sector(vdrive->image, channel->buffer, track, sector);
        if (rc < 0)
            rc = CBMDOS_IPE_NOT_READY;
    }
    channel->bufptr = 0;
    return rc;
}

static int vdrive_command_block(vdrive_t *vdrive, const BYTE *cmd, const BYTE *end,
                                const BYTE *colon, const BYTE *minus)
{
    if (minus == NULL || minus + 1 >= end)
        return CBMDOS_IPE_INVAL;
    const BYTE *p = colon != NULL ? colon + 1 : cmd + 3;
    switch (minus[1]) {
    case 'A':
        return vdrive_command_block_bam(vdrive, p, end, 1);
    case 'F':
        return vdrive_command_block_bam(vdrive, p, end, 0);
    case 'P':
        return vdrive_command_block_pointer(vdrive, p, end);
    case 'R':
        return vdrive_command_block_rw(vdrive, p, end, 0);
    case 'W':
        return vdrive_command_block_rw(vdrive, p, end, 1);
    default:
        return CBMDOS_IPE_INVAL;
    }
}

/* U commands: the second character minus one, modulo 16, selects. */
static int vdrive_command_user(vdrive_t *vdrive, const BYTE *cmd, const BYTE *end,
                               const BYTE *colon)
{
    if (end - cmd < 2)
        return CBMDOS_IPE_NOT_READY;
    const BYTE *p = colon != NULL ? colon + 1 : cmd + 2;
    switch ((cmd[1] - 1) & 0x0F) {
    case 0: /* U1, UA */
        return vdrive_command_block_rw(vdrive, p, end, 0);
    case 1: /* U2, UB */
        return vdrive_command_block_rw(vdrive, p, end, 1);
    case 8: /* UI, U9 */
        if (end - cmd > 2 && (cmd[2] == '+' || cmd[2] == '-'))
            return CBMDOS_IPE_OK;
        vdrive_command_close_all(vdrive);
        return CBMDOS_IPE_DOS_VERSION;
    case 9: /* UJ, U: */
        vdrive_command_close_all(vdrive);
        return CBMDOS_IPE_DOS_VERSION;
    case 15: /* U0 */
        return CBMDOS_IPE_OK;
    default:
        return CBMDOS_IPE_NOT_READY;
    }
}

/* ------------------------------------------------------------------------
 * Memory read
 * ------------------------------------------------------------------------ */

/* The drive model whose ROM a format's unit answers with. */
static unsigned int vdrive_command_drive_type(vdrive_format_t format)
{
    switch (format) {
    case VDRIVE_FORMAT_1571:
        return 1571;
    case VDRIVE_FORMAT_1581:
        return 1581;
    case VDRIVE_FORMAT_8050:
    case VDRIVE_FORMAT_8250:
        return 1001;
    case VDRIVE_FORMAT_2040:
        return 2040;
    default:
        return 1541;
    }
}

int vdrive_command_memory_read(vdrive_t *vdrive, WORD address, unsigned int count)
{
    if (count < 1 || count > VDRIVE_MEM_READ_MAX)
        count = VDRIVE_MEM_READ_MAX;
    unsigned int type = vdrive_command_drive_type(vdrive->format);
    /* The drive's RAM is not emulated here: it reads as 0; ROM comes from
       the ROM store of the model's drive family, $55 where no family has
       the model. */
    for (unsigned int i = 0; i + 1 < count; i++) {
        WORD a = (WORD)(address + i);
        BYTE value = 0;
        if (a >= 0x8000 && c64_drive_rom_read(type, a, &value) < 0)
            value = 0x55;
        vdrive->mem_buf[i] = value;
    }
    vdrive->mem_length = count - 1;
    return CBMDOS_IPE_MEMORY_READ;
}

static int vdrive_command_memory(vdrive_t *vdrive, const BYTE *end, const BYTE *minus,
                                 unsigned int length)
{
    if (minus == NULL || minus + 1 >= end || minus[1] != 'R')
        return CBMDOS_IPE_SYNTAX;
    /* Address bytes that were not sent count as 0. */
    BYTE lo = minus + 2 < end ? minus[2] : 0;
    BYTE hi = minus + 3 < end ? minus[3] : 0;
    return vdrive_command_memory_read(vdrive, (WORD)(lo | (hi << 8)), length);
}

/* ------------------------------------------------------------------------
 * Validate and format
 * ------------------------------------------------------------------------ */

void vdrive_command_close_all(vdrive_t *vdrive)
{
    for (unsigned int i = 0; i < VDRIVE_COMMAND_CHANNEL; i++)
        if (vdrive->channels[i].mode != VDRIVE_MODE_FREE)
            vdrive_iec_close(vdrive, i);
}

/* Allocates a block chain: 0, 66 for a block outside the disk and 65 for
   one in use (both set with the block), or the DOS error of a read. */
static int vdrive_command_allocate_chain(vdrive_t *vdrive, unsigned int track,
                                         unsigned int sector)
{
    BYTE buf[256];
    while (track != 0) {
        if (!vdrive_bam_valid_block(vdrive, track, sector)) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
            return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
        }
        if (!vdrive_bam_allocate_sector(vdrive->format, vdrive->bam, track, sector)) {
            vdrive_command_set_error(vdrive, CBMDOS_IPE_NO_BLOCK, track, sector);
            return CBMDOS_IPE_NO_BLOCK;
        }
        int rc = diskimage_read_sector(vdrive->image, buf, track, sector);
        if (rc != 0)
            return rc < 0 ? CBMDOS_IPE_NOT_READY : rc;
        track = buf[0];
        sector = buf[1];
    }
    return CBMDOS_IPE_OK;
}

/* Builds the BAM again from the header chain and the closed files of the
   directory; open files are removed. On an error the BAM stays as it was. */
static int vdrive_command_validate_disk(vdrive_t *vdrive)
{
    vdrive_format_t format = vdrive->format;
    BYTE *bam = vdrive->bam;
    BYTE saved[VDRIVE_BAM_SIZE];
    memcpy(saved, bam, VDRIVE_BAM_SIZE);

    vdrive_bam_clear_all(format, bam);
    for (unsigned int t = 1; t <= vdrive->num_tracks; t++)
        for (unsigned int s = 0; s < vdrive_bam_track_sectors(format, t); s++)
            vdrive_bam_free_sector(format, bam, t, s);

    int rc = vdrive_command_allocate_chain(vdrive, vdrive->bam_track, vdrive->bam_sector);
    if (rc == CBMDOS_IPE_OK) {
        if (format == VDRIVE_FORMAT_1571)
            for (unsigned int s = 0; s < vdrive_bam_track_sectors(format, 53); s++)
                vdrive_bam_allocate_sector(format, bam, 53, s);
        if (format == VDRIVE_FORMAT_1581) {
            vdrive_bam_allocate_sector(format, bam, vdrive->bam_track, 1);
            vdrive_bam_allocate_sector(format, bam, vdrive->bam_track, 2);
        }
    }

    const BYTE *slot;
    if (rc == CBMDOS_IPE_OK)
        vdrive_dir_find_first_slot(vdrive, (const BYTE *)"*", 1, 0);
    while (rc == CBMDOS_IPE_OK && (slot = vdrive_dir_find_next_slot(vdrive)) != NULL) {
        if (slot[SLOT_TYPE_OFFSET] & SLOT_TYPE_CLOSED) {
            rc = vdrive_command_allocate_chain(vdrive, slot[SLOT_FIRST_TRACK],
                                               slot[SLOT_FIRST_SECTOR]);
            if (rc == CBMDOS_IPE_OK)
                rc = vdrive_command_allocate_chain(vdrive, slot[SLOT_SIDE_TRACK],
                                                   slot[SLOT_SIDE_SECTOR]);
        } else {
            /* A file never closed is dropped. */
            vdrive_dir_found_slot(vdrive)[SLOT_TYPE_OFFSET] = 0;
            if (vdrive_dir_write_block(vdrive) < 0)
                rc = CBMDOS_IPE_WRITE_ERROR;
        }
    }

    if (rc == CBMDOS_IPE_OK && vdrive_bam_write(vdrive) < 0)
        rc = CBMDOS_IPE_WRITE_ERROR;
    if (rc != CBMDOS_IPE_OK)
        memcpy(bam, saved, VDRIVE_BAM_SIZE);
    return rc;
}

static int vdrive_command_validate(vdrive_t *vdrive)
{
    vdrive_command_close_all(vdrive);
    if (vdrive->image == NULL)
        return CBMDOS_IPE_NOT_READY;
    vdrive_bam_read(vdrive);
    if (vdrive->image->read_only)
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    return vdrive_command_validate_disk(vdrive);
}

int vdrive_command_format(vdrive_t *vdrive, const BYTE *text, unsigned int length)
{
    if (vdrive->image != NULL && vdrive->image->read_only)
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    if (vdrive->image == NULL || diskimage_get_fd(vdrive->image) == NULL)
        return CBMDOS_IPE_NOT_READY;

    /* name[,id]: a lone "," names the disk " "; a missing ID is two spaces. */
    const BYTE *comma = (const BYTE *)memchr(text, ',', length);
    const BYTE *name = text;
    unsigned int name_length = comma != NULL ? (unsigned int)(comma - text) : length;
    if (comma == text) {
        name = (const BYTE *)" ";
        name_length = 1;
    }
    BYTE id[2] = {' ', ' '};
    if (comma != NULL) {
        unsigned int rest = length - (unsigned int)(comma - text) - 1;
        if (rest >= 1)
            id[0] = comma[1];
        if (rest >= 2)
            id[1] = comma[2];
    }

    BYTE dir[256] = {0};
    dir[1] = 0xFF;
    if (diskimage_write_sector(vdrive->image, dir, vdrive->dir_track, vdrive->dir_sector) != 0)
        return CBMDOS_IPE_WRITE_ERROR;
    vdrive_bam_create_empty(vdrive, name, name_length, id);
    if (vdrive_bam_write(vdrive) < 0)
        return CBMDOS_IPE_WRITE_ERROR;
    return vdrive_command_validate(vdrive);
}

/* ------------------------------------------------------------------------
 * Files: scratch, rename, copy
 * ------------------------------------------------------------------------ */

/* Parses a name for a search: 0 with parse->parsecmd to free, or the
   parser's DOS error. */
static int vdrive_command_parse(cbmdos_cmd_parse_t *parse, const BYTE *name, const BYTE *end)
{
    memset(parse, 0, sizeof *parse);
    parse->cmd = name;
    parse->cmdlength = (unsigned int)(end - name);
    parse->secondary = 0;
    int rc = cbmdos_parse_name(parse);
    if (rc != CBMDOS_IPE_OK) {
        lib_free(parse->parsecmd);
        parse->parsecmd = NULL;
        return rc;
    }
    if (parse->parselength > CBMDOS_SLOT_NAME_LENGTH)
        parse->parselength = CBMDOS_SLOT_NAME_LENGTH;
    return CBMDOS_IPE_OK;
}

static int vdrive_command_scratch(vdrive_t *vdrive, const BYTE *colon, const BYTE *end)
{
    if (colon == NULL)
        return CBMDOS_IPE_NO_NAME;
    if (vdrive->image == NULL)
        return CBMDOS_IPE_NOT_READY;
    cbmdos_cmd_parse_t parse;
    if (vdrive_command_parse(&parse, colon, end) != CBMDOS_IPE_OK)
        return CBMDOS_IPE_NO_NAME;
    if (vdrive->image->read_only) {
        lib_free(parse.parsecmd);
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    log_message(LOG_GENERAL, "remove name= '%s' len=%u (%u) type= %u.", parse.parsecmd,
                parse.parselength, parse.cmdlength, parse.filetype);

    /* Stop at the first removal that cannot be written: the same entry
       would be found again and again. */
    int rc = CBMDOS_IPE_OK;
    unsigned int deleted = 0;
    const BYTE *slot;
    for (;;) {
        vdrive_dir_find_first_slot(vdrive, (const BYTE *)parse.parsecmd, (int)parse.parselength,
                                   0);
        if ((slot = vdrive_dir_find_next_slot(vdrive)) == NULL)
            break;
        rc = vdrive_dir_remove_slot(vdrive, slot);
        if (rc != CBMDOS_IPE_OK)
            break;
        deleted++;
    }
    lib_free(parse.parsecmd);

    vdrive->deleted_files = deleted;
    if (rc == CBMDOS_IPE_WRITE_ERROR)
        return rc;
    if (deleted == 0)
        return CBMDOS_IPE_NOT_FOUND;
    vdrive_command_set_error(vdrive, CBMDOS_IPE_DELETED, 1, 0);
    return CBMDOS_IPE_DELETED;
}

/* The "=" of a rename or copy behind its colon: 0 with *equals set, or the
   answer when there is none (30) or no disk (74). */
static int vdrive_command_equals(const vdrive_t *vdrive, const BYTE *colon, const BYTE *end,
                                 const BYTE **equals)
{
    *equals = colon != NULL ? (const BYTE *)memchr(colon, '=', (size_t)(end - colon)) : NULL;
    if (*equals == NULL)
        return CBMDOS_IPE_SYNTAX;
    return vdrive->image == NULL ? CBMDOS_IPE_NOT_READY : CBMDOS_IPE_OK;
}

static int vdrive_command_rename(vdrive_t *vdrive, const BYTE *colon, const BYTE *end)
{
    const BYTE *equals;
    int rc = vdrive_command_equals(vdrive, colon, end, &equals);
    if (rc != CBMDOS_IPE_OK)
        return rc;

    cbmdos_cmd_parse_t dest, src;
    rc = vdrive_command_parse(&dest, colon + 1, equals);
    if (rc != CBMDOS_IPE_OK)
        return rc;
    rc = vdrive_command_parse(&src, equals + 1, end);
    if (rc != CBMDOS_IPE_OK) {
        lib_free(dest.parsecmd);
        return rc;
    }

    if (vdrive->image->read_only) {
        rc = CBMDOS_IPE_WRITE_PROTECT_ON;
    } else {
        vdrive_dir_find_first_slot(vdrive, (const BYTE *)dest.parsecmd, (int)dest.parselength,
                                   dest.filetype);
        if (vdrive_dir_find_next_slot(vdrive) != NULL) {
            rc = CBMDOS_IPE_FILE_EXISTS;
        } else {
            vdrive_dir_find_first_slot(vdrive, (const BYTE *)src.parsecmd, (int)src.parselength,
                                       src.filetype);
            if (vdrive_dir_find_next_slot(vdrive) == NULL) {
                rc = CBMDOS_IPE_NOT_FOUND;
            } else {
                BYTE *name = vdrive_dir_found_slot(vdrive) + SLOT_NAME_OFFSET;
                memset(name, 0xA0, CBMDOS_SLOT_NAME_LENGTH);
                memcpy(name, dest.parsecmd, dest.parselength);
                if (vdrive_dir_write_block(vdrive) < 0)
                    rc = CBMDOS_IPE_WRITE_ERROR;
            }
        }
    }
    lib_free(dest.parsecmd);
    lib_free(src.parsecmd);
    return rc;
}

/* A name of the copy command without its drive prefix "d:". */
static void vdrive_command_drop_drive(const BYTE **name, const BYTE *end)
{
    if (end - *name >= 2 && (*name)[1] == ':')
        *name += 2;
}

static int vdrive_command_copy(vdrive_t *vdrive, const BYTE *colon, const BYTE *end)
{
    const BYTE *equals;
    int rc = vdrive_command_equals(vdrive, colon, end, &equals);
    if (rc != CBMDOS_IPE_OK)
        return rc;

    const BYTE *dest = colon + 1;
    vdrive_command_drop_drive(&dest, equals);
    if (vdrive_iec_open(vdrive, dest, (unsigned int)(equals - dest), 1) != 0)
        return CBMDOS_IPE_FILE_EXISTS;

    const BYTE *src = equals + 1;
    while (src < end) {
        const BYTE *src_end = (const BYTE *)memchr(src, ',', (size_t)(end - src));
        if (src_end == NULL)
            src_end = end;
        const BYTE *name = src;
        vdrive_command_drop_drive(&name, src_end);
        if (vdrive_iec_open(vdrive, name, (unsigned int)(src_end - name), 0) != 0) {
            vdrive_iec_close(vdrive, 1);
            return CBMDOS_IPE_NOT_FOUND;
        }
        BYTE data;
        while (vdrive_iec_read(vdrive, &data, 0) == 0) {
            if (vdrive_iec_write(vdrive, data, 1) != 0) {
                vdrive_iec_close(vdrive, 0);
                vdrive_iec_close(vdrive, 1);
                return CBMDOS_IPE_DISK_FULL;
            }
        }
        vdrive_iec_close(vdrive, 0);
        src = src_end + 1;
    }
    /* Closing writes the new file's entry; its failure is the answer. */
    if (vdrive_iec_close(vdrive, 1) != 0)
        return vdrive->status_code;
    return CBMDOS_IPE_OK;
}

/* ------------------------------------------------------------------------
 * Executing a command
 * ------------------------------------------------------------------------ */

int vdrive_command_execute(vdrive_t *vdrive, const BYTE *text, unsigned int length)
{
    if (length == 0)
        return CBMDOS_IPE_OK;
    if (length > VDRIVE_COMMAND_MAX) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_LONG_LINE, 0, 0);
        return CBMDOS_IPE_LONG_LINE;
    }

    /* A copy, so the message may go where the command stood. */
    BYTE cmd[VDRIVE_COMMAND_MAX + 1];
    memcpy(cmd, text, length);
    if (cmd[length - 1] == '\r')
        length--;
    cmd[length] = 0;
    const BYTE *end = cmd + length;
    const BYTE *colon = (const BYTE *)memchr(cmd, ':', length);
    const BYTE *minus = (const BYTE *)memchr(cmd, '-', length);

    int rc;
    switch (cmd[0]) {
    case 'B':
        rc = vdrive_command_block(vdrive, cmd, end, colon, minus);
        break;
    case 'C':
        rc = vdrive_command_copy(vdrive, colon, end);
        break;
    case 'I':
        vdrive_command_close_all(vdrive);
        if (vdrive->image != NULL)
            vdrive_bam_read(vdrive);
        rc = CBMDOS_IPE_OK;
        break;
    case 'M':
        rc = vdrive_command_memory(vdrive, end, minus, length);
        break;
    case 'N':
        rc = colon == NULL ? CBMDOS_IPE_SYNTAX
                           : vdrive->image == NULL
                                 ? CBMDOS_IPE_NOT_READY
                                 : vdrive_command_format(vdrive, colon + 1,
                                                         (unsigned int)(end - colon - 1));
        break;
    case 'P':
        /* The channel byte is the secondary address plus 96 in BASIC's
           usual form; the drive takes its low nibble. */
        if (length < 5) {
            rc = CBMDOS_IPE_NO_RECORD;
        } else if (vdrive->channels[cmd[1] & 0x0F].mode != VDRIVE_MODE_REL) {
            rc = CBMDOS_IPE_NO_CHANNEL;
        } else {
            vdrive_rel_position(vdrive, cmd[1] & 0x0F, cmd[2], cmd[3], cmd[4]);
            vdrive->channels[cmd[1] & 0x0F].bufptr = 0;
            rc = CBMDOS_IPE_OK;
        }
        break;
    case 'R':
        rc = vdrive_command_rename(vdrive, colon, end);
        break;
    case 'S':
        rc = vdrive_command_scratch(vdrive, colon, end);
        break;
    case 'U':
        rc = vdrive_command_user(vdrive, cmd, end, colon);
        break;
    case 'V':
        rc = vdrive_command_validate(vdrive);
        break;
    default:
        rc = CBMDOS_IPE_INVAL;
        break;
    }
    if (rc == CBMDOS_IPE_INVAL)
        log_error(vdrive_command_log, "Wrong command `%s'.", (const char *)cmd);

    vdrive_command_set_error(vdrive, rc, 0, 0);
    return rc;
}

/* ------------------------------------------------------------------------
 * Init
 * ------------------------------------------------------------------------ */

void vdrive_command_init(void)
{
    if (vdrive_command_log == LOG_INVALID)
        vdrive_command_log = log_open("VDriveCommand");
}
