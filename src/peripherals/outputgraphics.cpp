/* outputgraphics.cpp - the printer output "graphics": the driver's product
 * is read as rows of dots ('*' a dot, any other byte paper, a line feed
 * ends the row), and the rows fill pages of the driver's size, each page a
 * picture file written by the BMP picture driver.
 *
 * A page opens with the first line feed after the output opened or after
 * the previous page ended and is written when it holds its height of rows,
 * or when the output closes (then padded with paper to full height). The
 * pictures are named after the printer's text device ("prngfx" when it
 * has none) with the page number behind it, "01", "02", ... and from 100
 * on the whole number, and the driver's ".bmp"; a new opening starts at 01
 * again. The picture driver keeps the page in memory and writes the file
 * whole when the page closes.
 *
 * putc runs for every dot of a page (480 x 594 of them for the MPS-803):
 * it stores one byte, and only a line feed does a row's work. */
#include "peripherals/outputgraphics.h"

#include <cstdio>
#include <cstring>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "peripherals/outputtext.h"

/* ------------------------------------------------------------------------
 * State */

#define OUTPUT_GRAPHICS_PAPER ' '
#define OUTPUT_GRAPHICS_DOT '*'
#define OUTPUT_GRAPHICS_DEFAULT_NAME "prngfx"
/* Room behind the base name for any page number of an int. */
#define OUTPUT_GRAPHICS_PAGE_DIGITS 12

typedef struct output_graphics_s {
    gfxoutput_driver_t *driver; /* the BMP picture driver */
    screenshot_t screenshot;    /* the page as the driver sees it */
    BYTE *line;                 /* the row being filled: width bytes */
    char *page_name;            /* base name and room for the page number */
    size_t base_length;         /* length of the base name in page_name */
    int page;                   /* number of the last page opened */
    int page_open;              /* 1 while the driver has a picture open */
    unsigned int column;        /* next byte's place in line */
    unsigned int row;           /* rows written to the open page */
} output_graphics_t;

static output_graphics_t output_graphics[PRINTER_NUM];

/* Whose line buffer the convert-line function reads; set before every row
   the driver writes. */
static unsigned int output_graphics_current = 0;

static int output_graphics_pixels_per_bit = 3;

/* ------------------------------------------------------------------------
 * Rows and pages */

static void output_graphics_clear_line(output_graphics_t *g)
{
    memset(g->line, OUTPUT_GRAPHICS_PAPER, g->screenshot.width);
    g->column = 0;
}

void output_graphics_convert_line(screenshot_t *screenshot, BYTE *dest, int line, int mode)
{
    const output_graphics_t *g = &output_graphics[output_graphics_current];
    unsigned int width = screenshot->width;
    switch (mode) {
    case 0:
        for (unsigned int i = 0; i < width; i++)
            dest[i] = g->line[i] == OUTPUT_GRAPHICS_DOT ? 0 : 1;
        break;
    case 1:
        for (unsigned int i = 0; i < width; i++) {
            const palette_entry_t *e =
                &screenshot->palette->entries[g->line[i] == OUTPUT_GRAPHICS_DOT ? 0 : 1];
            dest[4 * i] = e->red;
            dest[4 * i + 1] = e->green;
            dest[4 * i + 2] = e->blue;
            dest[4 * i + 3] = 0;
        }
        break;
    default:
        log_error(LOG_GENERAL, "Invalid mode %i.", mode);
        break;
    }
}

/* Opens the picture of the next page. 0 or -1 (the page number is kept, so
   the next try uses the same name). */
static int output_graphics_open_page(output_graphics_t *g)
{
    int page = g->page + 1;
    snprintf(g->page_name + g->base_length, OUTPUT_GRAPHICS_PAGE_DIGITS, "%02d", page);
    if (g->driver->open(&g->screenshot, g->page_name) < 0)
        return -1;
    g->page = page;
    g->page_open = 1;
    g->row = 0;
    return 0;
}

/* Hands the line buffer to the driver as the page's next row. */
static void output_graphics_write_row(unsigned int prnr)
{
    output_graphics_t *g = &output_graphics[prnr];
    output_graphics_current = prnr;
    g->driver->write(&g->screenshot);
    output_graphics_clear_line(g);
    g->row++;
}

/* Writes the row in progress and paper up to the page's height, and the
   picture file. */
static void output_graphics_finish_page(unsigned int prnr)
{
    output_graphics_t *g = &output_graphics[prnr];
    if (!g->page_open)
        return;
    output_graphics_write_row(prnr);
    while (g->row < g->screenshot.height)
        output_graphics_write_row(prnr);
    g->driver->close(&g->screenshot);
    g->page_open = 0;
}

static void output_graphics_free(output_graphics_t *g)
{
    lib_free(g->line);
    g->line = nullptr;
    lib_free(g->page_name);
    g->page_name = nullptr;
}

/* ------------------------------------------------------------------------
 * Operations */

int output_graphics_open(unsigned int prnr, output_params_t *params)
{
    if (prnr >= PRINTER_NUM || params == nullptr || params->maxcol <= 0 || params->maxrow <= 0
        || params->palette == nullptr || params->palette->num_entries < 2)
        return -1;
    gfxoutput_driver_t *driver = gfxoutput_get_driver("BMP");
    if (driver == nullptr)
        return -1;

    output_graphics_t *g = &output_graphics[prnr];
    output_graphics_finish_page(prnr);
    output_graphics_free(g);

    const char *base = output_text_device_name(prnr);
    if (util_string_empty(base))
        base = OUTPUT_GRAPHICS_DEFAULT_NAME;
    g->base_length = strlen(base);
    g->page_name = (char *)lib_malloc(g->base_length + OUTPUT_GRAPHICS_PAGE_DIGITS);
    memcpy(g->page_name, base, g->base_length + 1);
    g->page = 0;

    g->driver = driver;
    memset(&g->screenshot, 0, sizeof g->screenshot);
    g->screenshot.width = (unsigned int)params->maxcol;
    g->screenshot.height = (unsigned int)params->maxrow;
    g->screenshot.palette = params->palette;
    g->screenshot.y_offset = 0;
    g->screenshot.convert_line = output_graphics_convert_line;

    g->line = (BYTE *)lib_malloc(g->screenshot.width);
    output_graphics_clear_line(g);
    g->row = 0;
    g->page_open = 0;
    return 0;
}

void output_graphics_close(unsigned int prnr)
{
    if (prnr >= PRINTER_NUM || output_graphics[prnr].line == nullptr)
        return;
    output_graphics_finish_page(prnr);
    output_graphics_free(&output_graphics[prnr]);
}

int output_graphics_putc(unsigned int prnr, BYTE b)
{
    if (prnr >= PRINTER_NUM)
        return -1;
    output_graphics_t *g = &output_graphics[prnr];
    if (g->line == nullptr)
        return -1;
    if (b != '\n') {
        /* Bytes past the row's end overwrite its last dot. */
        g->line[g->column] = b;
        if (g->column < g->screenshot.width - 1)
            g->column++;
        return 0;
    }
    if (!g->page_open && output_graphics_open_page(g) < 0)
        return -1;
    output_graphics_write_row(prnr);
    if (g->row == g->screenshot.height) {
        g->driver->close(&g->screenshot);
        g->page_open = 0;
    }
    return 0;
}

int output_graphics_getc(unsigned int prnr, BYTE *b)
{
    return 0;
}

int output_graphics_flush(unsigned int prnr)
{
    return 0;
}

static const output_device_t output_graphics_device = {
    "graphics",            /* name */
    output_graphics_open,  /* open: page size and palette from the driver */
    output_graphics_close, /* close: the open page padded and written */
    output_graphics_putc,  /* putc: a dot or paper; a line feed ends the row */
    output_graphics_getc,  /* getc: nothing to read */
    output_graphics_flush, /* flush: pages are written whole */
};

/* ------------------------------------------------------------------------
 * Settings and options */

/* Kept for the configuration file; the pictures have one pixel per dot. */
static int output_graphics_set_pixels_per_bit(int value, void *param)
{
    output_graphics_pixels_per_bit = value < 0 ? 0 : (value > 3 ? 3 : value);
    return 0;
}

static const resource_t output_graphics_resources[] = {
    {"PixelsPerBit", RESOURCE_INT, 3, &output_graphics_pixels_per_bit,
     output_graphics_set_pixels_per_bit, nullptr},
    RESOURCE_LIST_END};

static const cmdline_option_t output_graphics_options[] = {
    {"-ppb", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "PixelsPerBit", 0, "<0-3>",
     "Number of pixel size in graphic [3]"},
    CMDLINE_LIST_END};

/* ------------------------------------------------------------------------
 * Registration and start-up */

int output_graphics_init_resources(void)
{
    output_device_register(&output_graphics_device);
    return resources_register(output_graphics_resources);
}

int output_graphics_init_cmdline_options(void)
{
    return cmdline_register_options(output_graphics_options);
}

void output_graphics_init(void)
{
    for (unsigned int prnr = 0; prnr < PRINTER_NUM; prnr++) {
        output_graphics_free(&output_graphics[prnr]);
        memset(&output_graphics[prnr], 0, sizeof output_graphics[prnr]);
    }
    output_graphics_current = 0;
}
