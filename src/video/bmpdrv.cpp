/* bmpdrv.cpp - the BMP graphics-output driver.
 *
 * Writes uncompressed Windows bitmaps of 1, 4 or 8 bits per pixel with the
 * screen's palette. The whole picture is kept in memory and written at
 * close, rows bottom-up as the format wants. The file is written through
 * the framework's safe-write helper and put in place only when every write
 * succeeded, so a failed save leaves no partial file. */
#include "video/bmpdrv.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/safefile.h"
#include "framework/util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

typedef struct bmpdrv_data_s {
    safefile_t *out;      /* the new file, put in place at close */
    FILE *fd;             /* its stream */
    char *file_name;      /* target name with extension */
    BYTE *line_buffer;    /* width palette indexes */
    BYTE *image;          /* all rows, bottom-up */
    unsigned int line;    /* next line to write */
    int bpp;              /* bits per pixel: 1, 4 or 8 */
    unsigned int row_size; /* bytes per row, a multiple of 4 */
} bmpdrv_data_t;

#define BMP_HEADER_SIZE 54 /* file header 14 + information header 40 */

static gfxoutput_driver_t bmp_driver = {
    "BMP",            /* name */
    "BMP screenshot", /* displayname */
    "bmp",            /* default_extension */
    bmpdrv_open,      /* open: creates the file and writes the headers */
    bmpdrv_close,     /* close: writes the picture and finishes the file */
    bmpdrv_write_line,/* write: packs the next line */
    bmpdrv_save,      /* save: the whole picture */
    nullptr,          /* record: the driver cannot record */
};

/* ------------------------------------------------------------------------
 * Helpers */

static void bmp_put16(BYTE *p, unsigned int v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

static unsigned int bmp_row_size(unsigned int width, int bpp)
{
    unsigned int bytes = (width * (unsigned int)bpp + 7) / 8;
    return (bytes + 3) & ~3u;
}

static void bmp_data_free(bmpdrv_data_t *d)
{
    if (d == nullptr)
        return;
    lib_free(d->file_name);
    lib_free(d->line_buffer);
    lib_free(d->image);
    lib_free(d);
}

/* Drops the new file and frees the driver's data. */
static void bmp_abandon(screenshot_t *screenshot)
{
    bmpdrv_data_t *d = (bmpdrv_data_t *)screenshot->driver_data;
    if (d == nullptr)
        return;
    safefile_abort(d->out);
    bmp_data_free(d);
    screenshot->driver_data = nullptr;
}

/* ------------------------------------------------------------------------
 * Operations */

int bmpdrv_open(screenshot_t *screenshot, const char *filename)
{
    palette_t *pal = screenshot->palette;
    if (pal == nullptr || filename == nullptr)
        return -1;
    if (pal->num_entries > 256) {
        log_error(LOG_GENERAL, "Max 256 colors supported.");
        return -1;
    }
    bmpdrv_data_t *d = (bmpdrv_data_t *)lib_calloc(1, sizeof(bmpdrv_data_t));
    screenshot->driver_data = d;
    d->bpp = pal->num_entries <= 2 ? 1 : (pal->num_entries <= 16 ? 4 : 8);
    d->file_name = util_with_extension(filename, bmp_driver.default_extension);
    d->out = safefile_open(d->file_name, 0);
    if (d->out == nullptr) {
        bmp_abandon(screenshot);
        return -1;
    }
    d->fd = safefile_stream(d->out);

    unsigned int colors = pal->num_entries;
    d->row_size = bmp_row_size(screenshot->width, d->bpp);
    unsigned int data_offset = BMP_HEADER_SIZE + 4 * colors;
    BYTE header[BMP_HEADER_SIZE];
    memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    util_put_le32(header + 2, data_offset + d->row_size * screenshot->height);
    util_put_le32(header + 10, data_offset);
    util_put_le32(header + 14, 40);
    util_put_le32(header + 18, screenshot->width);
    util_put_le32(header + 22, screenshot->height);
    bmp_put16(header + 26, 1);
    bmp_put16(header + 28, (unsigned int)d->bpp);
    util_put_le32(header + 38, 4000);
    util_put_le32(header + 42, 4000);
    util_put_le32(header + 46, colors);
    util_put_le32(header + 50, colors);
    if (fwrite(header, sizeof header, 1, d->fd) != 1) {
        bmp_abandon(screenshot);
        return -1;
    }
    for (unsigned int i = 0; i < colors; i++) {
        BYTE quad[4] = {pal->entries[i].blue, pal->entries[i].green, pal->entries[i].red, 0};
        if (fwrite(quad, 4, 1, d->fd) != 1) {
            bmp_abandon(screenshot);
            return -1;
        }
    }
    d->line_buffer = (BYTE *)lib_calloc(screenshot->width ? screenshot->width : 1, 1);
    d->image = (BYTE *)lib_calloc((size_t)d->row_size * screenshot->height + 1, 1);
    d->line = 0;
    return 0;
}

int bmpdrv_write_line(screenshot_t *screenshot)
{
    bmpdrv_data_t *d = (bmpdrv_data_t *)screenshot->driver_data;
    if (d == nullptr || d->line >= screenshot->height)
        return 0;
    screenshot->convert_line(screenshot, d->line_buffer, (int)d->line, 0);
    BYTE *row = d->image + (size_t)(screenshot->height - 1 - d->line) * d->row_size;
    for (unsigned int i = 0; i < screenshot->width; i++) {
        BYTE v = d->line_buffer[i];
        switch (d->bpp) {
        case 1:
            if (v != 0)
                row[i >> 3] |= (BYTE)(0x80 >> (i & 7));
            break;
        case 4:
            row[i >> 1] |= (BYTE)((i & 1) ? (v & 0x0f) : ((v & 0x0f) << 4));
            break;
        default:
            row[i] = v;
            break;
        }
    }
    d->line++;
    return 0;
}

int bmpdrv_close(screenshot_t *screenshot)
{
    bmpdrv_data_t *d = (bmpdrv_data_t *)screenshot->driver_data;
    if (d == nullptr)
        return -1;
    size_t size = (size_t)d->row_size * screenshot->height;
    if (size > 0 && fwrite(d->image, size, 1, d->fd) != 1) {
        bmp_abandon(screenshot);
        return -1;
    }
    /* A write, sync or close that failed leaves no partial file behind. */
    safefile_t *out = d->out;
    d->out = nullptr;
    d->fd = nullptr;
    bmp_data_free(d);
    screenshot->driver_data = nullptr;
    return safefile_commit(out, nullptr) == 0 ? 0 : -1;
}

int bmpdrv_save(screenshot_t *screenshot, const char *filename)
{
    if (bmpdrv_open(screenshot, filename) < 0)
        return -1;
    for (unsigned int i = 0; i < screenshot->height; i++)
        bmpdrv_write_line(screenshot);
    return bmpdrv_close(screenshot);
}

/* ------------------------------------------------------------------------
 * Init */

void bmpdrv_init(void)
{
    gfxoutput_register(&bmp_driver);
}
