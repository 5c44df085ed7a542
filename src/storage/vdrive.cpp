/* vdrive.cpp - the virtual drive: a Commodore disk operating system that
 * the emulator runs itself on an attached disk image, so that a unit on
 * the serial bus answers like a real disk drive without emulating one.
 * This file holds the unit record, attaching images, and the five channel
 * operations the serial bus calls (open, read, write, close, flush):
 *
 *   secondary 0-14  files by name ("$" the directory, "#" a direct-access
 *                   buffer); 0 loads and 1 saves
 *   secondary 15    DOS commands in, the status message out
 *
 * Files are read and written as chains of 256-byte blocks: bytes 0 and 1
 * link to the next block; in the last (link track 0) byte 1 is the index
 * of its last data byte. The BAM, the directory, the command channel and
 * REL files live in vdrivebam.cpp, vdrivedir.cpp, vdrivecommand.cpp and
 * vdriverel.cpp.
 *
 * A read answers 0x40 with the byte 0xC7 once asked past the end; the bus
 * layer reads one byte ahead, so the computer sees the end together with
 * the last real byte. */
#include "storage/vdrive.h"

#include <cstring>

#include "app/machinebus.h"
#include "framework/lib.h"
#include "storage/cbmdos.h"
#include "storage/vdrivebam.h"
#include "storage/vdrivecommand.h"
#include "storage/vdrivedir.h"
#include "storage/vdriveinternal.h"
#include "storage/vdriverel.h"
#include "storage/vdrivesnapshot.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

log_t vdrive_log = LOG_INVALID;
static log_t vdrive_iec_log = LOG_INVALID;

/* The last sector read for a file, a directory or a listing, whichever
   unit read it. */
static struct {
    unsigned int track, sector;
    BYTE buffer[256];
} vdrive_last_read;

#define VDRIVE_BUS_OK 0
#define VDRIVE_BUS_EOF 0x40
#define VDRIVE_BUS_ERROR 2
#define VDRIVE_BUS_NOT_PRESENT 0x80
#define VDRIVE_EOF_BYTE 0xC7

/* ------------------------------------------------------------------------
 * Channels
 * ------------------------------------------------------------------------ */

void vdrive_channel_new_buffer(vdrive_channel_t *channel, unsigned int size)
{
    lib_free(channel->buffer);
    channel->buffer = (BYTE *)lib_calloc(1, size);
}

void vdrive_channel_free(vdrive_channel_t *channel)
{
    lib_free(channel->buffer);
    channel->buffer = NULL;
    lib_free(channel->slot);
    channel->slot = NULL;
    vdrive_rel_close(channel);
    channel->mode = VDRIVE_MODE_FREE;
}

void vdrive_free_channel_buffers(vdrive_t *vdrive)
{
    /* Every channel is free afterwards, the command channel too, until the
       unit is set up again. */
    for (unsigned int i = 0; i < VDRIVE_CHANNELS; i++)
        vdrive_channel_free(&vdrive->channels[i]);
}

void vdrive_setup_unit(vdrive_t *vdrive, unsigned int unit)
{
    vdrive->unit = unit;
    for (unsigned int i = 0; i < VDRIVE_COMMAND_CHANNEL; i++)
        vdrive->channels[i].mode = VDRIVE_MODE_FREE;

    vdrive_channel_t *command = &vdrive->channels[VDRIVE_COMMAND_CHANNEL];
    command->mode = VDRIVE_MODE_COMMAND;
    if (command->buffer == NULL)
        command->buffer = (BYTE *)lib_calloc(1, 256);
    else
        memset(command->buffer, 0, 256);

    /* The power-up message replaces whatever was not read yet. */
    vdrive->status_code = CBMDOS_IPE_OK;
    vdrive_command_set_error(vdrive, CBMDOS_IPE_DOS_VERSION, 0, 0);
}

/* ------------------------------------------------------------------------
 * Images
 * ------------------------------------------------------------------------ */

/* The DOS of each image type, and the type's name in the log lines. */
static const struct {
    int type;
    vdrive_format_t format;
    const char *name;
} vdrive_image_types[] = {
    {DISKIMAGE_TYPE_QDI, VDRIVE_FORMAT_1541, "QDI"},
    {DISKIMAGE_TYPE_D64, VDRIVE_FORMAT_1541, "D64"},
    {DISKIMAGE_TYPE_G64, VDRIVE_FORMAT_1541, "G64"},
    {DISKIMAGE_TYPE_D67, VDRIVE_FORMAT_2040, "D67"},
    {DISKIMAGE_TYPE_D71, VDRIVE_FORMAT_1571, "D71"},
    {DISKIMAGE_TYPE_D81, VDRIVE_FORMAT_1581, "D81"},
    {DISKIMAGE_TYPE_D80, VDRIVE_FORMAT_8050, "D80"},
    {DISKIMAGE_TYPE_D82, VDRIVE_FORMAT_8250, "D82"},
};

/* The DOS of an image type and the type's name; -1 for a type no DOS
   here reads. */
static int vdrive_image_format(int type, vdrive_format_t *format, const char **name)
{
    for (const auto &t : vdrive_image_types) {
        if (t.type == type) {
            *format = t.format;
            *name = t.name;
            return 0;
        }
    }
    return -1;
}

/* Where the header, the name, the ID and the directory are. */
static void vdrive_set_geometry(vdrive_t *vdrive)
{
    static const struct {
        BYTE bam_track, bam_name, bam_id, dir_track, dir_sector;
    } cbm = {18, 0x90, 0xA2, 18, 1}, d81 = {40, 0x04, 0x16, 40, 3}, d80 = {39, 0x06, 0x18, 39, 1};
    int ieee = vdrive->format == VDRIVE_FORMAT_8050 || vdrive->format == VDRIVE_FORMAT_8250;
    const auto &g = vdrive->format == VDRIVE_FORMAT_1581 ? d81 : ieee ? d80 : cbm;
    vdrive->bam_track = g.bam_track;
    vdrive->bam_sector = 0;
    vdrive->bam_name = g.bam_name;
    vdrive->bam_id = g.bam_id;
    vdrive->dir_track = g.dir_track;
    vdrive->dir_sector = g.dir_sector;
}

int vdrive_attach_image(diskimage_t *image, unsigned int unit, vdrive_t *vdrive)
{
    const char *name;
    vdrive_format_t format;
    if (vdrive_image_format(image->type, &format, &name) < 0)
        return -1;

    vdrive->unit = unit;
    vdrive->format = format;
    diskimage_attach_log(image, vdrive_log, unit, name);
    vdrive->num_tracks = image->type == DISKIMAGE_TYPE_G64 ? 35 : (unsigned int)image->tracks;
    vdrive_set_geometry(vdrive);
    vdrive->image = image;
    if (vdrive_bam_read(vdrive) != 0) {
        log_error(vdrive_log, "Cannot access BAM.");
        return -1;
    }
    return 0;
}

void vdrive_detach_image(diskimage_t *image, unsigned int unit, vdrive_t *vdrive)
{
    const char *name;
    vdrive_format_t format;
    if (image != NULL && vdrive_image_format(image->type, &format, &name) == 0)
        diskimage_detach_log(image, vdrive_log, unit, name);

    /* Files being written are finished while the image is still there. */
    for (unsigned int i = 0; i < VDRIVE_CHANNELS; i++) {
        vdrive_mode_t mode = vdrive->channels[i].mode;
        if (mode != VDRIVE_MODE_FREE && mode != VDRIVE_MODE_COMMAND)
            vdrive_iec_close(vdrive, i);
    }
    vdrive->image = NULL;
}

/* ------------------------------------------------------------------------
 * Opening
 * ------------------------------------------------------------------------ */

/* The type a "$" asks for with a type option (",S", ",P", ...), 0 without
   one: the parser's own default (PRG on 0 and 1, SEQ above) differs by
   secondary address, an option does not. */
static unsigned int vdrive_iec_type_option(const BYTE *name, unsigned int length)
{
    cbmdos_cmd_parse_t load = {}, data = {};
    load.cmd = data.cmd = name;
    load.cmdlength = data.cmdlength = length;
    load.secondary = 0;
    data.secondary = 2;
    int rc = cbmdos_parse_name(&load) | cbmdos_parse_name(&data);
    lib_free(load.parsecmd);
    lib_free(data.parsecmd);
    return rc == 0 && load.filetype == data.filetype ? load.filetype : 0;
}

static int vdrive_iec_open_directory(vdrive_t *vdrive, vdrive_channel_t *channel,
                                     unsigned int secondary, const cbmdos_cmd_parse_t *parse,
                                     const BYTE *name, unsigned int length)
{
    if (secondary == 0) {
        vdrive_channel_new_buffer(channel, VDRIVE_LISTING_SIZE);
        int size = vdrive_dir_create_listing(vdrive, (const BYTE *)parse->parsecmd,
                                             (int)parse->parselength,
                                             vdrive_iec_type_option(name, length),
                                             channel->buffer);
        if (size < 0) {
            vdrive_channel_free(channel);
            vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_FOUND, 0, 0);
            return VDRIVE_BUS_ERROR;
        }
        channel->mode = VDRIVE_MODE_DIRECTORY;
        channel->bufptr = 0;
        channel->length = size;
        return VDRIVE_BUS_OK;
    }

    /* On another channel the directory reads as a file, from the header. */
    vdrive_channel_new_buffer(channel, 256);
    if (diskimage_read_sector(vdrive->image, channel->buffer, vdrive->dir_track, 0) != 0) {
        vdrive_channel_free(channel);
        return VDRIVE_BUS_ERROR;
    }
    vdrive_set_last_read(vdrive->dir_track, 0, channel->buffer);
    channel->mode = VDRIVE_MODE_FILE;
    channel->readmode = CBMDOS_FAM_READ;
    channel->bufptr = 2;
    return VDRIVE_BUS_OK;
}

static int vdrive_iec_open_write(vdrive_t *vdrive, vdrive_channel_t *channel,
                                 const cbmdos_cmd_parse_t *parse, const BYTE *name)
{
    if (vdrive->image->read_only) {
        vdrive_channel_free(channel);
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON, 0, 0);
        return VDRIVE_BUS_ERROR;
    }
    if (channel->slot != NULL) {
        if (name[0] != '@') {
            vdrive_channel_free(channel);
            vdrive_command_set_error(vdrive, CBMDOS_IPE_FILE_EXISTS, 0, 0);
            return VDRIVE_BUS_ERROR;
        }
        /* "@": the old file goes first. */
        int rc = vdrive_dir_remove_slot(vdrive, channel->slot);
        if (rc == CBMDOS_IPE_WRITE_ERROR) {
            vdrive_channel_free(channel);
            vdrive_command_set_error(vdrive, rc, 0, 0);
            return VDRIVE_BUS_ERROR;
        }
    }

    /* The entry is kept in memory and written at close. */
    lib_free(channel->slot);
    channel->slot = (BYTE *)lib_calloc(1, VDRIVE_SLOT_SIZE);
    channel->slot[SLOT_TYPE_OFFSET] = (BYTE)parse->filetype;
    memset(channel->slot + SLOT_NAME_OFFSET, 0xA0, CBMDOS_SLOT_NAME_LENGTH);
    memcpy(channel->slot + SLOT_NAME_OFFSET, parse->parsecmd, parse->parselength);
    channel->mode = VDRIVE_MODE_FILE;
    channel->track = 0;
    channel->sector = 0;
    vdrive_channel_new_buffer(channel, 256);
    channel->bufptr = 2;
    return VDRIVE_BUS_OK;
}

static int vdrive_iec_open_read(vdrive_t *vdrive, vdrive_channel_t *channel)
{
    if (channel->slot == NULL) {
        vdrive_channel_free(channel);
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_FOUND, 0, 0);
        return VDRIVE_BUS_ERROR;
    }
    /* A REL file reads only as such (with the L option). */
    if ((channel->slot[SLOT_TYPE_OFFSET] & 7u) == CBMDOS_FT_REL) {
        vdrive_channel_free(channel);
        return VDRIVE_BUS_ERROR;
    }
    vdrive_channel_new_buffer(channel, 256);
    unsigned int track = channel->slot[SLOT_FIRST_TRACK];
    unsigned int sector = channel->slot[SLOT_FIRST_SECTOR];
    if (diskimage_read_sector(vdrive->image, channel->buffer, track, sector) != 0) {
        vdrive_channel_free(channel);
        return VDRIVE_BUS_ERROR;
    }
    vdrive_set_last_read(track, sector, channel->buffer);
    channel->mode = VDRIVE_MODE_FILE;
    channel->bufptr = 2;
    return VDRIVE_BUS_OK;
}

/* A file by name: the first entry that matches and is no DEL file. */
static int vdrive_iec_open_file(vdrive_t *vdrive, vdrive_channel_t *channel,
                                unsigned int secondary, const cbmdos_cmd_parse_t *parse,
                                const BYTE *name)
{
    const BYTE *found;
    vdrive_dir_find_first_slot(vdrive, (const BYTE *)parse->parsecmd, (int)parse->parselength, 0);
    while ((found = vdrive_dir_find_next_slot(vdrive)) != NULL)
        if ((found[SLOT_TYPE_OFFSET] & 7u) != CBMDOS_FT_DEL)
            break;
    lib_free(channel->slot);
    channel->slot = NULL;
    if (found != NULL) {
        channel->slot = (BYTE *)lib_malloc(VDRIVE_SLOT_SIZE);
        memcpy(channel->slot, found, VDRIVE_SLOT_SIZE);
    }
    channel->readmode = parse->readmode;

    if (parse->filetype == CBMDOS_FT_REL)
        return vdrive_rel_open(vdrive, secondary, parse->recordlength);
    if (parse->readmode == CBMDOS_FAM_WRITE)
        return vdrive_iec_open_write(vdrive, channel, parse, name);
    return vdrive_iec_open_read(vdrive, channel);
}

int vdrive_iec_open(vdrive_t *vdrive, const BYTE *name, unsigned int length,
                    unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS)
        return VDRIVE_BUS_ERROR;
    vdrive_channel_t *channel = &vdrive->channels[secondary];

    if ((name == NULL || length == 0) && secondary != VDRIVE_COMMAND_CHANNEL)
        return VDRIVE_BUS_NOT_PRESENT;

    if (vdrive->image == NULL && secondary != VDRIVE_COMMAND_CHANNEL && name[0] != '#') {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_READY, 18, 0);
        log_message(vdrive_iec_log, "Drive not ready.");
        return VDRIVE_BUS_ERROR;
    }

    /* The name of an open of channel 15 is a command. */
    if (secondary == VDRIVE_COMMAND_CHANNEL) {
        int rc = VDRIVE_BUS_OK;
        for (unsigned int i = 0; i < length; i++)
            rc = vdrive_iec_write(vdrive, name[i], secondary);
        if (length > 0)
            channel->readmode = 1;
        return rc;
    }

    vdrive_command_set_error(vdrive, CBMDOS_IPE_OK, 0, 0);
    if (channel->mode != VDRIVE_MODE_FREE) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NO_CHANNEL, 0, 0);
        return VDRIVE_BUS_ERROR;
    }

    cbmdos_cmd_parse_t parse = {};
    parse.cmd = name;
    parse.cmdlength = length;
    parse.secondary = secondary;
    if (cbmdos_parse_name(&parse) != CBMDOS_IPE_OK) {
        lib_free(parse.parsecmd);
        return VDRIVE_BUS_ERROR;
    }
    if (parse.parselength > CBMDOS_SLOT_NAME_LENGTH)
        parse.parselength = CBMDOS_SLOT_NAME_LENGTH;

    int rc;
    if (name[0] == '#') {
        vdrive_channel_new_buffer(channel, 256);
        channel->mode = VDRIVE_MODE_BUFFER;
        channel->bufptr = 0;
        rc = VDRIVE_BUS_OK;
    } else if (name[0] == '$') {
        rc = vdrive_iec_open_directory(vdrive, channel, secondary, &parse, name, length);
    } else {
        rc = vdrive_iec_open_file(vdrive, channel, secondary, &parse, name);
    }
    lib_free(parse.parsecmd);
    return rc;
}

/* ------------------------------------------------------------------------
 * Reading
 * ------------------------------------------------------------------------ */

static int vdrive_iec_read_file(vdrive_t *vdrive, vdrive_channel_t *channel, BYTE *data)
{
    if (channel->readmode == CBMDOS_FAM_WRITE)
        return VDRIVE_BUS_ERROR;

    BYTE *buffer = channel->buffer;
    if (buffer[0] != 0 && channel->bufptr >= 256) {
        BYTE next[256];
        unsigned int track = buffer[0], sector = buffer[1];
        /* A block that cannot be read ends the file. */
        if (vdrive->image == NULL
            || diskimage_read_sector(vdrive->image, next, track, sector) != 0) {
            *data = VDRIVE_EOF_BYTE;
            return VDRIVE_BUS_EOF;
        }
        memcpy(buffer, next, 256);
        vdrive_set_last_read(track, sector, buffer);
        channel->bufptr = 2;
    }
    if (buffer[0] == 0 && channel->bufptr > buffer[1]) {
        *data = VDRIVE_EOF_BYTE;
        return VDRIVE_BUS_EOF;
    }
    *data = buffer[channel->bufptr++];
    return VDRIVE_BUS_OK;
}

int vdrive_iec_read(vdrive_t *vdrive, BYTE *data, unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS)
        return VDRIVE_BUS_ERROR;
    vdrive_channel_t *channel = &vdrive->channels[secondary];

    switch (channel->mode) {
    case VDRIVE_MODE_FREE:
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_OPEN, 0, 0);
        return VDRIVE_BUS_ERROR;
    case VDRIVE_MODE_DIRECTORY:
        if ((int)channel->bufptr < channel->length) {
            *data = channel->buffer[channel->bufptr++];
            return VDRIVE_BUS_OK;
        }
        *data = VDRIVE_EOF_BYTE;
        return VDRIVE_BUS_EOF;
    case VDRIVE_MODE_FILE:
        return vdrive_iec_read_file(vdrive, channel, data);
    case VDRIVE_MODE_BUFFER:
        if (channel->bufptr <= 255) {
            *data = channel->buffer[channel->bufptr++];
            return VDRIVE_BUS_OK;
        }
        *data = VDRIVE_EOF_BYTE;
        return VDRIVE_BUS_EOF;
    case VDRIVE_MODE_REL:
    case VDRIVE_MODE_COMMAND:
        if ((int)channel->bufptr <= channel->length) {
            *data = channel->buffer[channel->bufptr++];
            return VDRIVE_BUS_OK;
        }
        /* Read to its end, the status message becomes 00, OK. */
        vdrive_command_set_error(vdrive, CBMDOS_IPE_OK, 0, 0);
        *data = VDRIVE_EOF_BYTE;
        return VDRIVE_BUS_EOF;
    }
    log_error(vdrive_iec_log, "Fatal: unknown buffermode on floppy-read.");
    return VDRIVE_BUS_OK;
}

/* ------------------------------------------------------------------------
 * Writing
 * ------------------------------------------------------------------------ */

/* Writes the channel's block of a file being written: a full one linked to
   the next free block, or the last one. The file's first block is found
   near the directory track when the first block is written. 0, 72 when
   the disk is full, 25 when the block cannot be written. */
static int vdrive_iec_write_block(vdrive_t *vdrive, vdrive_channel_t *channel, int last)
{
    BYTE *buffer = channel->buffer;
    if (channel->track == 0) {
        unsigned int track, sector;
        if (vdrive_bam_alloc_first_free_sector(vdrive, vdrive->bam, &track, &sector) < 0)
            return CBMDOS_IPE_DISK_FULL;
        channel->track = track;
        channel->sector = sector;
        channel->slot[SLOT_FIRST_TRACK] = (BYTE)track;
        channel->slot[SLOT_FIRST_SECTOR] = (BYTE)sector;
    }

    unsigned int next_track = channel->track, next_sector = channel->sector;
    if (last) {
        buffer[0] = 0;
        buffer[1] = (BYTE)(channel->bufptr - 1);
    } else {
        if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &next_track, &next_sector) < 0)
            return CBMDOS_IPE_DISK_FULL;
        buffer[0] = (BYTE)next_track;
        buffer[1] = (BYTE)next_sector;
    }
    if (diskimage_write_sector(vdrive->image, buffer, channel->track, channel->sector) != 0)
        return CBMDOS_IPE_WRITE_ERROR;

    unsigned int blocks =
        channel->slot[SLOT_NR_BLOCKS_LO] | (channel->slot[SLOT_NR_BLOCKS_HI] << 8);
    blocks++;
    channel->slot[SLOT_NR_BLOCKS_LO] = (BYTE)(blocks & 0xFF);
    channel->slot[SLOT_NR_BLOCKS_HI] = (BYTE)(blocks >> 8);
    channel->track = next_track;
    channel->sector = next_sector;
    return CBMDOS_IPE_OK;
}

int vdrive_iec_write(vdrive_t *vdrive, BYTE data, unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS)
        return VDRIVE_BUS_ERROR;
    vdrive_channel_t *channel = &vdrive->channels[secondary];

    if (vdrive->image != NULL && vdrive->image->read_only && channel->mode != VDRIVE_MODE_COMMAND) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON, 0, 0);
        return VDRIVE_BUS_ERROR;
    }

    switch (channel->mode) {
    case VDRIVE_MODE_FREE:
        vdrive_command_set_error(vdrive, CBMDOS_IPE_NOT_OPEN, 0, 0);
        return VDRIVE_BUS_ERROR;
    case VDRIVE_MODE_DIRECTORY:
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_FILE_OPEN, 0, 0);
        return VDRIVE_BUS_ERROR;
    case VDRIVE_MODE_FILE:
        if (channel->readmode == CBMDOS_FAM_READ || vdrive->image == NULL)
            return VDRIVE_BUS_ERROR;
        if (channel->bufptr >= 256) {
            int rc = vdrive_iec_write_block(vdrive, channel, 0);
            if (rc != CBMDOS_IPE_OK) {
                vdrive_command_set_error(vdrive, rc, 0, 0);
                return VDRIVE_BUS_ERROR;
            }
            channel->bufptr = 2;
        }
        channel->buffer[channel->bufptr++] = data;
        return VDRIVE_BUS_OK;
    case VDRIVE_MODE_BUFFER:
        if (channel->bufptr > 255)
            return VDRIVE_BUS_ERROR;
        channel->buffer[channel->bufptr++] = data;
        return VDRIVE_BUS_OK;
    case VDRIVE_MODE_COMMAND:
        if (channel->readmode == 0) {
            /* The first byte of a new command. */
            channel->bufptr = 0;
            channel->readmode = 1;
        }
        if (channel->bufptr > 255)
            return VDRIVE_BUS_ERROR;
        channel->buffer[channel->bufptr++] = data;
        return VDRIVE_BUS_OK;
    case VDRIVE_MODE_REL:
        /* REL files are read only here. */
        vdrive_command_set_error(vdrive, CBMDOS_IPE_FILE_TYPE_MISMATCH, 0, 0);
        return VDRIVE_BUS_ERROR;
    }
    return VDRIVE_BUS_ERROR;
}

/* ------------------------------------------------------------------------
 * Closing and flushing
 * ------------------------------------------------------------------------ */

/* Finishes a file being written: its last block, its directory entry and
   the BAM. */
static int vdrive_iec_close_write(vdrive_t *vdrive, vdrive_channel_t *channel)
{
    if (vdrive->image == NULL) {
        vdrive_channel_free(channel);
        return VDRIVE_BUS_ERROR;
    }
    if (vdrive->image->read_only) {
        vdrive_command_set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON, 0, 0);
        return VDRIVE_BUS_ERROR;
    }

    int rc = vdrive_iec_write_block(vdrive, channel, 1);
    if (rc == CBMDOS_IPE_OK) {
        vdrive_dir_find_first_slot(vdrive, NULL, -1, 0);
        if (vdrive_dir_find_next_slot(vdrive) == NULL) {
            /* No entry left: the blocks just written go back to the BAM,
               so that it keeps telling the truth. */
            vdrive_dir_free_chain(vdrive, channel->slot[SLOT_FIRST_TRACK],
                                  channel->slot[SLOT_FIRST_SECTOR]);
            rc = CBMDOS_IPE_DISK_FULL;
        }
    }
    if (rc == CBMDOS_IPE_OK) {
        channel->slot[SLOT_TYPE_OFFSET] |= SLOT_TYPE_CLOSED;
        BYTE *entry = vdrive_dir_found_slot(vdrive);
        memcpy(entry + 2, channel->slot + 2, VDRIVE_SLOT_SIZE - 2);
        if (vdrive_dir_write_block(vdrive) < 0 || vdrive_bam_write(vdrive) < 0)
            rc = CBMDOS_IPE_WRITE_ERROR;
    }
    vdrive_channel_free(channel);
    if (rc != CBMDOS_IPE_OK) {
        vdrive_command_set_error(vdrive, rc, 0, 0);
        return VDRIVE_BUS_ERROR;
    }
    return VDRIVE_BUS_OK;
}

int vdrive_iec_close(vdrive_t *vdrive, unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS)
        return VDRIVE_BUS_ERROR;
    vdrive_channel_t *channel = &vdrive->channels[secondary];

    switch (channel->mode) {
    case VDRIVE_MODE_DIRECTORY:
    case VDRIVE_MODE_BUFFER:
    case VDRIVE_MODE_REL:
        vdrive_channel_free(channel);
        return VDRIVE_BUS_OK;
    case VDRIVE_MODE_FILE:
        if (channel->readmode == CBMDOS_FAM_WRITE)
            return vdrive_iec_close_write(vdrive, channel);
        vdrive_channel_free(channel);
        return VDRIVE_BUS_OK;
    case VDRIVE_MODE_COMMAND:
        vdrive_command_set_error(vdrive, CBMDOS_IPE_OK, 0, 0);
        vdrive_command_close_all(vdrive);
        return VDRIVE_BUS_OK;
    default:
        break;
    }
    log_error(vdrive_iec_log, "Fatal: unknown floppy-close-mode: %i.", (int)channel->mode);
    return VDRIVE_BUS_OK;
}

void vdrive_iec_flush(vdrive_t *vdrive, unsigned int secondary)
{
    if (secondary >= VDRIVE_CHANNELS)
        return;
    vdrive_channel_t *channel = &vdrive->channels[secondary];
    if (channel->mode != VDRIVE_MODE_COMMAND || channel->readmode != 1 || channel->length == 0)
        return;
    vdrive_command_execute(vdrive, channel->buffer, channel->bufptr);
    channel->bufptr = 0;
}

/* ------------------------------------------------------------------------
 * The serial bus
 * ------------------------------------------------------------------------ */

/* The slot's operations get the unit's record as their context. */
static int vdrive_iec_read_op(void *context, BYTE *data, unsigned int channel)
{
    if (context == NULL)
        return VDRIVE_BUS_NOT_PRESENT;
    return vdrive_iec_read((vdrive_t *)context, data, channel);
}

static int vdrive_iec_write_op(void *context, BYTE data, unsigned int channel)
{
    if (context == NULL)
        return VDRIVE_BUS_NOT_PRESENT;
    return vdrive_iec_write((vdrive_t *)context, data, channel);
}

static int vdrive_iec_open_op(void *context, const BYTE *name, unsigned int length,
                              unsigned int channel)
{
    if (context == NULL)
        return VDRIVE_BUS_NOT_PRESENT;
    return vdrive_iec_open((vdrive_t *)context, name, length, channel);
}

static int vdrive_iec_close_op(void *context, unsigned int channel)
{
    if (context == NULL)
        return VDRIVE_BUS_NOT_PRESENT;
    return vdrive_iec_close((vdrive_t *)context, channel);
}

static void vdrive_iec_flush_op(void *context, unsigned int channel)
{
    if (context != NULL)
        vdrive_iec_flush((vdrive_t *)context, channel);
}

int vdrive_iec_attach(unsigned int unit, const char *name)
{
    return machine_bus_attach_device(unit, name, vdrive_iec_read_op, vdrive_iec_write_op,
                                     vdrive_iec_open_op, vdrive_iec_close_op,
                                     vdrive_iec_flush_op);
}

/* ------------------------------------------------------------------------
 * The last sector read
 * ------------------------------------------------------------------------ */

void vdrive_get_last_read(unsigned int *track, unsigned int *sector, BYTE **buffer)
{
    *track = vdrive_last_read.track;
    *sector = vdrive_last_read.sector;
    *buffer = vdrive_last_read.buffer;
}

void vdrive_set_last_read(unsigned int track, unsigned int sector, const BYTE *buffer)
{
    vdrive_last_read.track = track;
    vdrive_last_read.sector = sector;
    memcpy(vdrive_last_read.buffer, buffer, 256);
}

/* ------------------------------------------------------------------------
 * Init
 * ------------------------------------------------------------------------ */

void vdrive_init(void)
{
    if (vdrive_log == LOG_INVALID) {
        vdrive_log = log_open("VDrive");
        vdrive_command_init();
        vdrive_dir_init();
        vdrive_iec_log = log_open("VDriveIEC");
        vdrive_internal_init();
        vdrive_rel_init();
        vdrive_snapshot_init();
    }
}
