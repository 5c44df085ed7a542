/* fsdevicelisting.cpp - the "$" listing of the host-directory drive: the
 * directory read as a BASIC program, one line per entry that opens
 * through the host-file layer (its CBM name, blocks, type, "<" when it
 * cannot be written), filtered by a pattern compared with the CBM names,
 * under a header line that shows the listed directory's path inside the
 * unit's root, and closed by "BLOCKS FREE.". */
#include <cstring>

#include "framework/lib.h"
#include "framework/rawfile.h"
#include "framework/util.h"
#include "storage/cbmdos.h"
#include "storage/charset.h"
#include "storage/fileio.h"
#include "storage/fsdevicetypes.h"

#define FSDEVICE_LINE_TEXT 27 /* characters after the line number of an entry */
#define FSDEVICE_MAX_BLOCKS 65535

/* ------------------------------------------------------------------------
 * The "$" listing
 * ------------------------------------------------------------------------ */

static void fsdevice_listing_put(fsdevice_channel_t *ch, const void *bytes, size_t length)
{
    if (ch->line_length + length > ch->line_size) {
        size_t size = ch->line_size * 2 > ch->line_length + length ? ch->line_size * 2
                                                                  : ch->line_length + length + 64;
        ch->line = (BYTE *)lib_realloc(ch->line, size);
        ch->line_size = size;
    }
    memcpy(ch->line + ch->line_length, bytes, length);
    ch->line_length += length;
}

static void fsdevice_listing_byte(fsdevice_channel_t *ch, BYTE b)
{
    fsdevice_listing_put(ch, &b, 1);
}

static void fsdevice_listing_spaces(fsdevice_channel_t *ch, size_t count)
{
    for (size_t i = 0; i < count; i++)
        fsdevice_listing_byte(ch, ' ');
}

/* The listing's pattern against a CBM name, left to right: "?" takes
   one character, a final "*" the rest, "*" before a character skips the
   name to that character's next occurrence; the two must end together. */
static int fsdevice_listing_match(const BYTE *filter, unsigned int filter_length,
                                  const BYTE *name, unsigned int name_length)
{
    unsigned int f = 0, n = 0;
    while (f < filter_length) {
        if (filter[f] == '*') {
            if (f + 1 == filter_length)
                return 1;
            while (n < name_length && name[n] != filter[f + 1])
                n++;
            f++;
            continue;
        }
        if (n >= name_length || (filter[f] != '?' && filter[f] != name[n]))
            return 0;
        f++;
        n++;
    }
    return n == name_length;
}

/* The next line: the next entry that opens and passes the filter, or
   the closing "BLOCKS FREE." line. */
static void fsdevice_listing_next_line(fsdevice_unit_t *u, fsdevice_channel_t *ch)
{
    static const BYTE blocks_free[] = {0x01, 0x01, 0x00, 0x00, 'B', 'L', 'O', 'C', 'K', 'S',
                                       ' ',  'F',  'R',  'E',  'E', '.'};
    ch->line_length = 0;
    ch->line_pos = 0;
    int dir = rawfile_listing_dir(ch->listing);
    const char *entry;
    while ((entry = rawfile_listing_next(ch->listing)) != NULL) {
        fileio_info_t *info = fileio_open(entry, dir, fsdevice_read_formats(u),
                                          FILEIO_COMMAND_READ | FILEIO_COMMAND_FSNAME,
                                          CBMDOS_FT_PRG);
        if (info == NULL)
            continue;
        if (u->filter_length > 0
            && !fsdevice_listing_match(u->filter, u->filter_length, info->name,
                                       info->name_length)) {
            fileio_close(info);
            continue;
        }

        long length = rawfile_length(info->host);
        long blocks = length < 0 ? 0 : (length + 253) / 254;
        if (blocks > FSDEVICE_MAX_BLOCKS)
            blocks = FSDEVICE_MAX_BLOCKS;
        BYTE head[4] = {0x01, 0x01, (BYTE)(blocks & 0xFF), (BYTE)(blocks >> 8)};
        fsdevice_listing_put(ch, head, sizeof head);
        fsdevice_listing_spaces(ch, blocks < 10 ? 3 : blocks < 100 ? 2 : blocks < 1000 ? 1 : 0);
        fsdevice_listing_byte(ch, '"');
        fsdevice_listing_put(ch, info->name, info->name_length);
        fsdevice_listing_byte(ch, '"');
        if (info->name_length < CBMDOS_SLOT_NAME_LENGTH)
            fsdevice_listing_spaces(ch, CBMDOS_SLOT_NAME_LENGTH - info->name_length);
        const char *type = NULL;
        if (rawfile_is_directory(info->host)) {
            fsdevice_listing_byte(ch, ' ');
            type = "DIR";
        } else {
            fsdevice_listing_byte(ch, blocks == 0 ? '*' : ' ');
            if (info->type >= CBMDOS_FT_DEL && info->type <= CBMDOS_FT_REL)
                type = cbmdos_filetype_name((unsigned int)info->type);
        }
        if (type != NULL)
            fsdevice_listing_put(ch, type, 3);
        if (!rawfile_writable_at(dir, entry))
            fsdevice_listing_byte(ch, '<');
        if (ch->line_length < 4 + FSDEVICE_LINE_TEXT)
            fsdevice_listing_spaces(ch, 4 + FSDEVICE_LINE_TEXT - ch->line_length);
        fsdevice_listing_byte(ch, 0);
        ch->file_type = info->type;
        fileio_close(info);
        return;
    }

    fsdevice_listing_put(ch, blocks_free, sizeof blocks_free);
    fsdevice_listing_spaces(ch, 13);
    BYTE end[3] = {0, 0, 0};
    fsdevice_listing_put(ch, end, sizeof end);
    ch->listing_done = 1;
}

/* Opens "$": the text after it (and after a drive prefix) names a
   directory below the current one and, with "*" or "?", ends in a pattern
   after its last "/". */
int fsdevice_listing_open(fsdevice_unit_t *u, fsdevice_channel_t *ch,
                                 unsigned int secondary, const BYTE *name, unsigned int length)
{
    if (secondary != 0) {
        fsdevice_status(u, NULL, CBMDOS_IPE_WRITE_FILE_OPEN);
        return FSDEVICE_BUS_ERROR;
    }
    const BYTE *p = name + 1, *end = name + length;
    const BYTE *comma = (const BYTE *)memchr(p, ',', (size_t)(end - p));
    if (comma != NULL)
        end = comma;
    const BYTE *colon = (const BYTE *)memchr(p, ':', (size_t)(end - p));
    const BYTE *digits = p;
    while (digits < end && *digits >= '0' && *digits <= '9')
        digits++;
    if (colon != NULL)
        p = colon + 1;
    else if (digits == end)
        p = end; /* "$" or "$0": the whole directory */

    const BYTE *dir_end = end, *filter = end;
    if (cbmdos_has_wildcards(p, (unsigned int)(end - p))) {
        const BYTE *slash = p + (end - p);
        while (slash > p && slash[-1] != '/')
            slash--;
        filter = slash;
        dir_end = slash; /* with its "/": a pattern after a lone "/" lists the root */
    }
    char *path = fsdevice_ascii(p, (unsigned int)(dir_end - p));
    char *found = NULL;
    int dir = path != NULL ? fsdevice_resolve(u, path, 0, &found) : -1;
    lib_free(path);
    rawfile_listing_t *listing = dir >= 0 ? rawfile_listing_open(dir) : NULL;
    rawfile_dir_close(dir);
    if (listing == NULL) {
        lib_free(found);
        fsdevice_status(u, NULL, CBMDOS_IPE_NOT_FOUND);
        return FSDEVICE_BUS_ERROR;
    }

    lib_free(u->filter);
    u->filter_length = (unsigned int)(end - filter);
    u->filter = u->filter_length > 0 ? (BYTE *)fsdevice_copy(filter, u->filter_length) : NULL;
    ch->listing = listing;
    ch->mode = FSDEVICE_MODE_LISTING;
    ch->listing_done = 0;

    /* The header: the listed directory as its path inside the root. */
    char *shown = util_concat("/", found, NULL);
    lib_free(found);
    charset_convert_string(shown, CHARSET_ASCII_TO_PETSCII);
    static const BYTE head[] = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, '"'};
    static const BYTE tail[] = {'"', ' ', 'Z', 'E', 'M', 'U', ' ', 0x00};
    ch->line_length = 0;
    ch->line_pos = 0;
    fsdevice_listing_put(ch, head, sizeof head);
    size_t shown_length = strlen(shown);
    fsdevice_listing_put(ch, shown, shown_length);
    if (shown_length < CBMDOS_SLOT_NAME_LENGTH)
        fsdevice_listing_spaces(ch, CBMDOS_SLOT_NAME_LENGTH - shown_length);
    fsdevice_listing_put(ch, tail, sizeof tail);
    lib_free(shown);
    return FSDEVICE_BUS_OK;
}

int fsdevice_listing_read(fsdevice_unit_t *u, fsdevice_channel_t *ch, BYTE *data)
{
    if (ch->listing == NULL)
        return FSDEVICE_BUS_ERROR;
    if (ch->line_pos >= ch->line_length) {
        if (ch->listing_done) {
            *data = FSDEVICE_EOF_BYTE;
            return FSDEVICE_BUS_EOF;
        }
        fsdevice_listing_next_line(u, ch);
    }
    *data = ch->line[ch->line_pos++];
    return FSDEVICE_BUS_OK;
}
