/* imagecontents.cpp - what is on a medium before it is attached: the
 * directory of a disk image (walked through an internal virtual drive),
 * of a disk in a hardware-level unit (its "$" file loaded over the serial
 * bus and parsed) or of a tape image (through the tape layer), in one
 * listing record; its rendering as a C64 directory listing, as text or as
 * screen-code lines. The file selector's image preview shows the listing
 * and autostart asks it for the n-th program.
 *
 * Every reader answers NULL for a medium it cannot read and logs nothing:
 * the caller decides whether that is worth a message. */
#include "storage/imagecontents.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "machine/c64bus.h"
#include "storage/cbmdos.h"
#include "storage/charset.h"
#include "storage/diskimage.h"
#include "storage/serial.h"
#include "storage/seriallib.h"
#include "storage/tape.h"
#include "storage/vdrive.h"
#include "storage/vdrivebam.h"
#include "storage/vdrivedir.h"
#include "storage/vdriveinternal.h"

/* ------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------ */

imagecontents_t *imagecontents_new(void)
{
    imagecontents_t *contents = (imagecontents_t *)lib_calloc(1, sizeof *contents);
    contents->blocks_free = -1;
    return contents;
}

void imagecontents_destroy(imagecontents_t *contents)
{
    if (contents == NULL)
        return;
    imagecontents_file_t *file = contents->files;
    while (file != NULL) {
        imagecontents_file_t *next = file->next;
        lib_free(file);
        file = next;
    }
    lib_free(contents);
}

/* A new zeroed file behind the listing's last one. */
static imagecontents_file_t *imagecontents_file_append(imagecontents_t *contents,
                                                       imagecontents_file_t *last)
{
    imagecontents_file_t *file = (imagecontents_file_t *)lib_calloc(1, sizeof *file);
    file->prev = last;
    if (last != NULL)
        last->next = file;
    else
        contents->files = file;
    return file;
}

/* ------------------------------------------------------------------------
 * Disks
 * ------------------------------------------------------------------------ */

#define IMAGECONTENTS_DIR_ENTRIES 8 /* entries of 32 bytes in a directory block */

/* "%c%s%c" of a directory type byte: '*' for a file never closed (bit 7
   clear), the type's name (none for the unused types 6 and 7), '<' for a
   locked file (bit 6). */
static void imagecontents_disk_type(imagecontents_file_t *file, BYTE type)
{
    const char *name = cbmdos_filetype_name(type & 7u);
    snprintf((char *)file->type, sizeof file->type, "%c%s%c",
             (type & SLOT_TYPE_CLOSED) ? ' ' : '*', name != NULL ? name : "",
             (type & SLOT_TYPE_LOCKED) ? '<' : ' ');
}

/* The listing of the drive's disk, its BAM read: the header from the BAM,
   the files from the directory chain. NULL when a block cannot be read or
   the chain comes back to a block it passed (a loop would never end). */
static imagecontents_t *imagecontents_disk_walk(vdrive_t *vdrive)
{
    imagecontents_t *contents = imagecontents_new();
    memcpy(contents->name, vdrive->bam + vdrive->bam_name, IMAGECONTENTS_NAME_LENGTH);
    memcpy(contents->id, vdrive->bam + vdrive->bam_id, IMAGECONTENTS_ID_LENGTH);
    contents->blocks_free = vdrive_bam_blocks_free(vdrive);

    /* Track and sector are bytes of the links, so 256 x 256 flags cover
       every block a chain can name. */
    std::vector<bool> visited(256 * 256);
    imagecontents_file_t *last = NULL;
    unsigned int track = vdrive->dir_track, sector = vdrive->dir_sector;
    BYTE block[256];
    while (track != 0) {
        unsigned int index = (track & 0xFF) * 256 + (sector & 0xFF);
        if (track > 0xFF || sector > 0xFF || visited[index]
            || diskimage_read_sector(vdrive->image, block, track, sector) != 0) {
            imagecontents_destroy(contents);
            return NULL;
        }
        visited[index] = true;
        for (unsigned int i = 0; i < IMAGECONTENTS_DIR_ENTRIES; i++) {
            const BYTE *slot = block + i * VDRIVE_SLOT_SIZE;
            if (slot[SLOT_TYPE_OFFSET] == 0)
                continue;
            last = imagecontents_file_append(contents, last);
            last->blocks = slot[SLOT_NR_BLOCKS_LO] | (slot[SLOT_NR_BLOCKS_HI] << 8);
            memcpy(last->name, slot + SLOT_NAME_OFFSET, IMAGECONTENTS_NAME_LENGTH);
            imagecontents_disk_type(last, slot[SLOT_TYPE_OFFSET]);
        }
        track = block[0];
        sector = block[1];
    }
    return contents;
}

imagecontents_t *imagecontents_disk_read_image(const char *file, int unit)
{
    int own = unit >= 8 && unit <= 11;
    if (!own && file == NULL)
        return NULL;
    vdrive_t *vdrive = vdrive_internal_open_image(file, (unsigned int)unit, 1);
    if (vdrive == NULL)
        return NULL;
    imagecontents_t *contents = vdrive_bam_read(vdrive) == 0 ? imagecontents_disk_walk(vdrive) : NULL;
    vdrive_internal_close_image(vdrive);
    return contents;
}

imagecontents_t *imagecontents_disk_read_from_bus(int unit)
{
    BYTE *buffer = NULL;
    size_t length = serial_read_file((unsigned int)unit, "$", &buffer);
    imagecontents_t *contents = NULL;
    if (buffer != NULL && length > 0)
        contents = imagecontents_parse_listing(buffer, length);
    lib_free(buffer);
    return contents;
}

imagecontents_t *imagecontents_disk_read(const char *file, int unit)
{
    /* Only the 16 units of the bus have a device kind. */
    if (unit < 0 || unit >= SERIAL_MAXDEVICES)
        return NULL;
    if (c64_bus_device_not_real((unsigned int)unit))
        unit = 0;
    if (unit == 0)
        return imagecontents_disk_read_image(file, 0);
    if (unit < 8 || unit > 11)
        return NULL;
    if (c64_bus_device_is_real((unsigned int)unit))
        return c64_bus_read_contents((unsigned int)unit);
    return imagecontents_disk_read_image(file, unit);
}

/* ------------------------------------------------------------------------
 * Listings sent by a drive
 * ------------------------------------------------------------------------ */

#define IMAGECONTENTS_LINE_REST_MAX 40 /* characters after a name's closing quote */

/* The "$" file is a BASIC program: a load address, then lines of a link,
   a line number (the block count) and text ending in 0. The first line
   quotes the disk name, each further quoted line is a file, and the first
   line without a quote gives the free blocks. */
imagecontents_t *imagecontents_parse_listing(const BYTE *buffer, size_t length)
{
    imagecontents_t *contents = imagecontents_new();
    imagecontents_file_t *last = NULL;
    size_t pos = 2; /* the load address */
    for (int header = 1;; header = 0) {
        if (pos + 2 > length || (buffer[pos] == 0 && buffer[pos + 1] == 0))
            break;
        pos += 2;
        if (pos + 2 > length)
            break;
        int number = buffer[pos] | (buffer[pos + 1] << 8);
        pos += 2;

        while (pos < length && buffer[pos] != '"' && buffer[pos] != 0)
            pos++;
        if (pos >= length)
            break;
        if (buffer[pos] == 0) {
            contents->blocks_free = number;
            break;
        }
        pos++;

        BYTE name[IMAGECONTENTS_NAME_LENGTH + 1] = {0};
        size_t name_length = 0;
        while (pos < length && buffer[pos] != '"' && name_length < IMAGECONTENTS_NAME_LENGTH)
            name[name_length++] = buffer[pos++];
        if (pos >= length || buffer[pos] != '"')
            break; /* cut off, or a name of more than 16 characters */
        pos++;

        size_t rest = 0;
        while (pos < length && buffer[pos] != 0 && rest < IMAGECONTENTS_LINE_REST_MAX) {
            pos++;
            rest++;
        }
        if (pos >= length || buffer[pos] != 0)
            break;
        pos++;

        if (header) {
            memcpy(contents->name, name, sizeof name);
        } else {
            last = imagecontents_file_append(contents, last);
            memcpy(last->name, name, sizeof name);
            last->blocks = number;
        }
    }
    return contents;
}

/* ------------------------------------------------------------------------
 * Tapes
 * ------------------------------------------------------------------------ */

#define IMAGECONTENTS_TAPE_DATA 4     /* tape header type of a data (SEQ) file */
#define IMAGECONTENTS_TAPE_TURBO 2    /* encoding of a turbo-loader file */
#define IMAGECONTENTS_BLOCK_BYTES 254 /* data bytes of a disk block */

/* A tape has no directory: its files are found one after the other. A
   program's size in blocks is counted as a disk would store it; a data
   file's size is known only once it is read, so it shows 0. */
imagecontents_t *imagecontents_tape_read(const char *file)
{
    if (file == NULL)
        return NULL;
    tape_image_t *tape = tape_image_open_file(file, 1);
    if (tape == NULL)
        return NULL;

    imagecontents_t *contents = imagecontents_new();
    tape_image_get_header(tape, contents);
    contents->blocks_free = -1;
    imagecontents_file_t *last = NULL;
    while (tape_image_seek_to_next_file(tape, 0) >= 0) {
        const tape_file_record_t *rec = tape_image_get_current_file(tape);
        if (rec == NULL || rec->type == 0)
            continue;
        int data = rec->type == IMAGECONTENTS_TAPE_DATA;
        last = imagecontents_file_append(contents, last);
        memcpy(last->name, rec->name, IMAGECONTENTS_NAME_LENGTH);
        snprintf((char *)last->type, sizeof last->type, "%c%s",
                 rec->encoding == IMAGECONTENTS_TAPE_TURBO ? 'T' : ' ', data ? "SEQ " : "PRG ");
        last->blocks = data ? 0 : (rec->end - rec->start) / IMAGECONTENTS_BLOCK_BYTES + 1;
    }
    tape_image_close_file(tape);
    return contents;
}

/* ------------------------------------------------------------------------
 * Any medium
 * ------------------------------------------------------------------------ */

imagecontents_t *imagecontents_read(int kind, const char *file, int unit)
{
    switch (kind) {
    case IMAGECONTENTS_ANY: {
        imagecontents_t *contents = imagecontents_disk_read(file, unit);
        return contents != NULL ? contents : imagecontents_tape_read(file);
    }
    case IMAGECONTENTS_DISK:
        return imagecontents_disk_read(file, unit);
    case IMAGECONTENTS_TAPE:
        return imagecontents_tape_read(file);
    default:
        return NULL;
    }
}

char *imagecontents_read_string(int kind, const char *file, int unit, int convert)
{
    imagecontents_t *contents = imagecontents_read(kind, file, unit);
    if (contents == NULL)
        return NULL;
    char *text = imagecontents_to_string(contents, convert);
    imagecontents_destroy(contents);
    return text;
}

char *imagecontents_filename_by_number(int kind, const char *file, int unit, int n)
{
    if (n < 1)
        return NULL;
    imagecontents_t *contents = imagecontents_read(kind, file, unit);
    if (contents == NULL)
        return NULL;
    const imagecontents_file_t *f = contents->files;
    for (int i = 1; i < n && f != NULL; i++)
        f = f->next;
    char *name = f != NULL ? lib_strdup((const char *)f->name) : NULL;
    imagecontents_destroy(contents);
    return name;
}

/* ------------------------------------------------------------------------
 * Rendering
 * ------------------------------------------------------------------------ */

/* The lines of the listing in PETSCII. The fixed texts have their cases
   swapped when the listing is to be converted to ASCII, so that they come
   out in the usual case. */
static std::vector<std::string> imagecontents_lines(const imagecontents_t *contents, int convert)
{
    std::vector<std::string> lines;
    lines.push_back("0 \"" + std::string((const char *)contents->name) + "\" "
                    + std::string((const char *)contents->id));
    if (contents->files == NULL)
        lines.push_back(convert ? "(eMPTY IMAGE.)" : "(EMPTY IMAGE.)");
    for (const imagecontents_file_t *f = contents->files; f != NULL; f = f->next) {
        char blocks[16];
        snprintf(blocks, sizeof blocks, "%-5d ", f->blocks);
        size_t name_length = 0;
        while (name_length < IMAGECONTENTS_NAME_LENGTH && f->name[name_length] != 0
               && f->name[name_length] != 0xA0)
            name_length++;
        lines.push_back(std::string(blocks) + "\""
                        + std::string((const char *)f->name, name_length) + "\" "
                        + std::string(IMAGECONTENTS_NAME_LENGTH - name_length, ' ')
                        + std::string((const char *)f->type));
    }
    if (contents->blocks_free >= 0) {
        char line[32];
        snprintf(line, sizeof line, convert ? "%d blocks free." : "%d BLOCKS FREE.",
                 contents->blocks_free);
        lines.push_back(line);
    }
    return lines;
}

char *imagecontents_to_string(const imagecontents_t *contents, int convert)
{
    std::string text;
    for (const std::string &line : imagecontents_lines(contents, convert))
        text += line + "\n";
    char *out = lib_strdup(text.c_str());
    if (convert)
        charset_convert_string(out, CHARSET_PETSCII_TO_ASCII);
    return out;
}

imagecontents_screencode_t *imagecontents_to_screencode_lines(const imagecontents_t *contents)
{
    imagecontents_screencode_t *first = NULL, **tail = &first;
    for (const std::string &text : imagecontents_lines(contents, 0)) {
        imagecontents_screencode_t *line =
            (imagecontents_screencode_t *)lib_calloc(1, sizeof *line);
        line->line = charset_petscii_to_screencodes(text.c_str(), &line->length);
        *tail = line;
        tail = &line->next;
    }
    return first;
}

void imagecontents_screencode_lines_destroy(imagecontents_screencode_t *lines)
{
    while (lines != NULL) {
        imagecontents_screencode_t *next = lines->next;
        lib_free(lines->line);
        lib_free(lines);
        lines = next;
    }
}
