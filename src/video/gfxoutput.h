/* gfxoutput.h - the registry of graphics-output drivers and the screen
 * description they work from. See gfxoutput.cpp. */
#ifndef ZEMU_VIDEO_GFXOUTPUT_H
#define ZEMU_VIDEO_GFXOUTPUT_H

#include "framework/types.h"
#include "video/palette.h"

struct screenshot_s;

/* Produces output line `line` of a screen into dest: mode 0 palette
   indexes, mode 1 red, green, blue, 0 per pixel. */
typedef void screenshot_convert_line_func_t(struct screenshot_s *screenshot, BYTE *dest, int line, int mode);

typedef struct screenshot_s {
    palette_t *palette;            /* the screen's palette */
    BYTE *color_map;               /* 256 entries: pixel value -> palette index */
    BYTE *draw_buffer;             /* frame buffer, one byte per pixel */
    unsigned int draw_buffer_line_size; /* bytes per frame-buffer line */
    unsigned int width;            /* output pixels per line (multiple of 4) */
    unsigned int height;           /* output lines */
    unsigned int max_width;        /* the screen's full size */
    unsigned int max_height;
    unsigned int first_displayed_line;
    unsigned int last_displayed_line;
    unsigned int x_offset;         /* frame-buffer pixels skipped left */
    unsigned int y_offset;         /* frame-buffer line of output line 0 */
    unsigned int size_width;       /* frame-buffer pixels per output pixel */
    unsigned int size_height;
    screenshot_convert_line_func_t *convert_line;
    void *driver_data;             /* the driver's data while a file is open */
} screenshot_t;

typedef struct gfxoutput_driver_s {
    const char *name;              /* short name for lookup ("BMP") */
    const char *displayname;       /* menu name, also accepted for lookup */
    const char *default_extension; /* added to file names */
    int (*open)(screenshot_t *screenshot, const char *filename);  /* creates file and data; 0/-1 */
    int (*close)(screenshot_t *screenshot);                       /* finishes the file; 0/-1 */
    int (*write)(screenshot_t *screenshot);                       /* adds the next line; 0/-1 */
    int (*save)(screenshot_t *screenshot, const char *filename);  /* open, all lines, close; 0/-1 */
    int (*record)(screenshot_t *screenshot);                      /* one frame; NULL: cannot record */
} gfxoutput_driver_t;

int gfxoutput_init(void);
void gfxoutput_shutdown(void);
int gfxoutput_register(gfxoutput_driver_t *driver);
int gfxoutput_num_drivers(void);
gfxoutput_driver_t *gfxoutput_drivers_iter_init(void);
gfxoutput_driver_t *gfxoutput_drivers_iter_next(void);
/* The driver whose name or display name equals name exactly, else NULL
   (logged). */
gfxoutput_driver_t *gfxoutput_get_driver(const char *name);
int gfxoutput_resources_init(void);
int gfxoutput_cmdline_options_init(void);

#endif
