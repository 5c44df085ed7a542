/* t64.cpp - T64 tape archives: C64 programs as they would lie on a tape,
 * a 64-byte header, a directory of 32-byte entries and the programs'
 * bytes. Only read: the tape layer serves the entries to the Kernal's tape
 * routines through its traps, and listings and the host-directory drive
 * read them. The whole header and directory are checked at open; the
 * bytes of an entry are read from the file when they are asked for.
 *
 * Header (little-endian): description[32] beginning with a magic text,
 * version, maximum entries (0 counts as 1), used entries (at most the
 * maximum), 2 reserved bytes, tape name[24]. Entry: entry type, C64 file
 * type, start, end (exclusive), 2 reserved, offset (32 bits), 4 reserved,
 * CBM name[16]. */
#include "storage/t64.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/zfile.h"
#include "storage/imagecontents.h"

/* ------------------------------------------------------------------------
 * Layout
 * ------------------------------------------------------------------------ */

/* Tried in this order, each over its own length only: writers pad the
   description differently, and the third text begins like the second. */
static const char *const t64_magic[] = {
    "C64 tape image file",
    "C64S tape file",
    "C64S tape image file",
};

#define T64_HDR_VERSION 32
#define T64_HDR_MAX_ENTRIES 34
#define T64_HDR_USED_ENTRIES 36
#define T64_HDR_TAPE_NAME 40

#define T64_REC_ENTRY_TYPE 0
#define T64_REC_CBM_TYPE 1
#define T64_REC_START 2
#define T64_REC_END 4
#define T64_REC_OFFSET 8
#define T64_REC_CBM_NAME 16

static WORD t64_le16(const BYTE *p)
{
    return (WORD)(p[0] | (p[1] << 8));
}

static DWORD t64_le32(const BYTE *p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

/* ------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------ */

t64_t *t64_new(void)
{
    t64_t *t64 = (t64_t *)lib_calloc(1, sizeof(t64_t));
    t64->current = -1;
    return t64;
}

void t64_destroy(t64_t *t64)
{
    if (t64 == NULL)
        return;
    if (t64->stream != NULL)
        zfile_fclose(t64->stream);
    lib_free(t64->name);
    lib_free(t64->records);
    lib_free(t64);
}

/* ------------------------------------------------------------------------
 * Opening and closing
 * ------------------------------------------------------------------------ */

static int t64_header_read(t64_header_t *hdr, FILE *fd)
{
    BYTE buf[T64_HDR_SIZE];
    if (fread(buf, T64_HDR_SIZE, 1, fd) != 1)
        return -1;

    unsigned int i;
    for (i = 0; i < sizeof t64_magic / sizeof t64_magic[0]; i++)
        if (memcmp(buf, t64_magic[i], strlen(t64_magic[i])) == 0)
            break;
    if (i == sizeof t64_magic / sizeof t64_magic[0])
        return -1;

    memcpy(hdr->description, buf, T64_HDR_DESCRIPTION_LEN);
    hdr->version = t64_le16(buf + T64_HDR_VERSION);
    hdr->max_entries = t64_le16(buf + T64_HDR_MAX_ENTRIES);
    if (hdr->max_entries == 0)
        hdr->max_entries = 1; /* early writers left it 0 for a single file */
    hdr->used_entries = t64_le16(buf + T64_HDR_USED_ENTRIES);
    memcpy(hdr->tape_name, buf + T64_HDR_TAPE_NAME, T64_HDR_TAPE_NAME_LEN);
    return hdr->used_entries > hdr->max_entries ? -1 : 0;
}

static int t64_record_read(t64_file_record_t *rec, FILE *fd)
{
    BYTE buf[T64_REC_SIZE];
    if (fread(buf, T64_REC_SIZE, 1, fd) != 1)
        return -1;
    rec->entry_type = buf[T64_REC_ENTRY_TYPE];
    rec->cbm_type = buf[T64_REC_CBM_TYPE];
    rec->start_addr = t64_le16(buf + T64_REC_START);
    rec->end_addr = t64_le16(buf + T64_REC_END);
    rec->offset = t64_le32(buf + T64_REC_OFFSET);
    memcpy(rec->cbm_name, buf + T64_REC_CBM_NAME, T64_REC_CBM_NAME_LEN);
    return 0;
}

t64_t *t64_open(const char *name, int *read_only)
{
    FILE *fd = zfile_fopen(name, "rb");
    if (fd == NULL)
        return NULL;
    *read_only = 1;

    t64_t *t64 = t64_new();
    t64->stream = fd;
    t64->name = lib_strdup(name);
    if (t64_header_read(&t64->header, fd) < 0) {
        t64_destroy(t64);
        return NULL;
    }
    /* At most 65535 entries of 32 bytes: the directory is read whole, and a
       file too short for it is refused here. */
    t64->records = (t64_file_record_t *)lib_calloc(t64->header.max_entries,
                                                   sizeof(t64_file_record_t));
    for (unsigned int i = 0; i < t64->header.max_entries; i++) {
        if (t64_record_read(&t64->records[i], fd) < 0) {
            t64_destroy(t64);
            return NULL;
        }
    }
    return t64;
}

int t64_close(t64_t *t64)
{
    int rc = 0;
    if (t64->stream != NULL) {
        rc = zfile_fclose(t64->stream);
        t64->stream = NULL;
    }
    t64_destroy(t64);
    return rc;
}

/* ------------------------------------------------------------------------
 * Directory
 * ------------------------------------------------------------------------ */

int t64_seek_to_file(t64_t *t64, int n)
{
    if (t64 == NULL || n < 0 || n >= (int)t64->header.max_entries)
        return -1;
    t64->current = n;
    t64->read_so_far = 0;
    return 0;
}

int t64_seek_start(t64_t *t64)
{
    return t64_seek_to_file(t64, 0);
}

int t64_seek_to_next_file(t64_t *t64, int wrap)
{
    if (t64 == NULL || t64->records == NULL)
        return -1;
    int count = (int)t64->header.max_entries;
    int from = t64->current + 1;
    for (int pass = 0; pass < (wrap ? 2 : 1); pass++, from = 0) {
        for (int n = from; n < count; n++) {
            if (t64->records[n].entry_type == 1) {
                t64->current = n;
                t64->read_so_far = 0;
                return n;
            }
        }
    }
    return -1;
}

t64_file_record_t *t64_get_current_file_record(t64_t *t64)
{
    if (t64 == NULL || t64->current < 0)
        return NULL;
    return t64_get_file_record(t64, (unsigned int)t64->current);
}

t64_file_record_t *t64_get_file_record(t64_t *t64, unsigned int n)
{
    if (t64 == NULL || t64->records == NULL || n >= t64->header.max_entries)
        return NULL;
    return &t64->records[n];
}

unsigned int t64_get_file_size(const t64_file_record_t *rec)
{
    return (WORD)(rec->end_addr - rec->start_addr);
}

void t64_get_header(const t64_t *t64, imagecontents_t *contents)
{
    memcpy(contents->name, t64->header.tape_name, 16);
    contents->name[16] = 0;
}

/* ------------------------------------------------------------------------
 * Reading an entry
 * ------------------------------------------------------------------------ */

int t64_read(t64_t *t64, BYTE *buf, int length)
{
    if (t64 == NULL || t64->stream == NULL || length < 0)
        return -1;
    t64_file_record_t *rec = t64_get_current_file_record(t64);
    if (rec == NULL)
        return -1;
    if (length == 0)
        return 0;

    unsigned int size = t64_get_file_size(rec);
    if (t64->read_so_far >= size)
        return -1;
    /* The offset is the file's own 32-bit number: beyond the file the read
       below simply finds nothing. */
    if (fseek(t64->stream, (long)rec->offset + (long)t64->read_so_far, SEEK_SET) != 0)
        return -1;
    unsigned int want = size - t64->read_so_far;
    if ((unsigned int)length < want)
        want = (unsigned int)length;
    size_t got = fread(buf, 1, want, t64->stream);
    t64->read_so_far += (unsigned int)got;
    return (int)got;
}

int t64_read_byte(t64_t *t64)
{
    BYTE b;
    return t64_read(t64, &b, 1) == 1 ? b : -1;
}
