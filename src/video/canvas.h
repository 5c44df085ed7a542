/* canvas.h - the display surface of a video chip: frame buffer, screen
 * geometry, viewport, palette, render configuration, the host's fields and
 * the per-chip video settings and options. See canvas.cpp. */
#ifndef ZEMU_VIDEO_CANVAS_H
#define ZEMU_VIDEO_CANVAS_H

#include "framework/types.h"
#include "video/palette.h"
#include "video/render.h"

typedef struct canvas_draw_buffer_s {
    BYTE *buffer;               /* frame buffer, one colour index per pixel */
    unsigned int width;         /* line length in bytes, also the source pitch */
    unsigned int height;        /* lines */
    unsigned int pitch;         /* bytes per line */
    unsigned int canvas_width;  /* visible window in emulated pixels */
    unsigned int canvas_height; /* (host mode size, halved when doubled) */
    BYTE *allocation;           /* what canvas_draw_buffer_alloc allocated, or NULL */
} canvas_draw_buffer_t;

typedef struct canvas_viewport_s {
    char *title;             /* window title, owned */
    unsigned int x_offset;   /* where the screen starts in the host area */
    unsigned int y_offset;
    unsigned int first_line; /* visible screen lines */
    unsigned int last_line;
    unsigned int first_x;    /* first visible screen column */
    int update_canvas;       /* refreshes reach the host only while set */
} canvas_viewport_t;

typedef struct canvas_geometry_s {
    DWORD screen_width, screen_height; /* emulated screen with borders */
    DWORD gfx_width, gfx_height;       /* graphics window (320 x 200) */
    DWORD text_width, text_height;     /* text window (40 x 25) */
    DWORD gfx_x, gfx_y;                /* position of the graphics window */
    DWORD gfx_area_moves;              /* 0 for the VIC-II */
    DWORD first_displayed_line;
    DWORD last_displayed_line;
    DWORD extra_border_left;           /* off-screen columns of the frame buffer */
    DWORD extra_border_right;
} canvas_geometry_t;

struct canvas_s;
typedef int canvas_fullscreen_op_t(struct canvas_s *canvas, int value);
typedef int canvas_fullscreen_device_op_t(struct canvas_s *canvas, const char *device);

#define CANVAS_FULLSCREEN_DEVICES_MAX 3

typedef struct canvas_size_set_s {
    int sizex;      /* x factor */
    int sizey;      /* y factor */
    int rendermode; /* RENDER_MODE_* */
} canvas_size_set_t;

typedef struct canvas_caps_s {
    int double_size_allowed;
    int double_size_default;
    unsigned int double_size_max_width;  /* 0 = no limit */
    unsigned int double_size_max_height; /* 0 = no limit */
    int double_scan_allowed;
    int scale2x_allowed;
    int internal_palette_allowed;
    int pal_emulation_allowed;
    const char *default_palette_name;
    canvas_size_set_t normal_size;
    canvas_size_set_t double_size;
    int fullscreen_device_count;                                   /* set by the host */
    const char *fullscreen_device_names[CANVAS_FULLSCREEN_DEVICES_MAX];
    canvas_fullscreen_op_t *fullscreen_enable;
    canvas_fullscreen_op_t *fullscreen_double_size;
    canvas_fullscreen_op_t *fullscreen_double_scan;
    canvas_fullscreen_device_op_t *fullscreen_device;
    canvas_fullscreen_op_t *fullscreen_mode[CANVAS_FULLSCREEN_DEVICES_MAX];
} canvas_caps_t;

typedef struct canvas_resource_glue_s canvas_resource_glue_t;

/* Host fields, filled and used only by the host video layer. */
typedef struct canvas_host_s {
    BYTE palette[256][4]; /* red, green, blue (VGA 6-bit scale), filler */
    int page_flipping;    /* two pages (never on this host) */
    void *pages[2];       /* page bitmaps (unused) */
    BYTE *back_buffer;    /* host pixels the renderer writes, bytes_per_line each line */
    int current_page;     /* page drawn next */
    void *spare;          /* cleared when the canvas is created */
} canvas_host_t;

typedef struct canvas_s {
    int initialized;                     /* set by the raster's initialization */
    int created;                         /* the host side exists */
    int width, height, depth;            /* host mode; depth 8, 16, 24 or 32 */
    int bytes_per_line;                  /* width x depth / 8 */
    render_config_t *render_config;      /* owned */
    canvas_draw_buffer_t *draw_buffer;   /* owned */
    canvas_viewport_t *viewport;         /* owned */
    canvas_geometry_t *geometry;         /* owned */
    palette_t *palette;                  /* installed palette, owned once installed */
    canvas_resource_glue_t *resource_glue; /* the chip's settings, owned */
    canvas_host_t host;                  /* the host's fields */
} canvas_t;

canvas_t *canvas_new(void);
void canvas_free(canvas_t *canvas);
void canvas_mark_created(canvas_t *canvas);
void canvas_viewport_get(canvas_t *canvas, canvas_viewport_t **viewport, canvas_geometry_t **geometry);
void canvas_viewport_title_set(canvas_t *canvas, const char *title);
void canvas_viewport_title_free(canvas_viewport_t *viewport);

/* Frame buffer of width x height bytes with a guard line (plus a few bytes)
   above line 0 and a spare line below the last, all zero, so that renderers
   reading the line above line 0 stay inside the allocation. Replaces a
   buffer allocated before. */
void canvas_draw_buffer_alloc(canvas_t *canvas, unsigned int width, unsigned int height);
void canvas_draw_buffer_free(canvas_t *canvas);

/* Called by the host: renders an area of the frame buffer into trg. */
void canvas_render(canvas_t *canvas, BYTE *trg, int width, int height, int xs, int ys, int xt, int yt,
                   int pitcht, int deptht);
void canvas_refresh_all(canvas_t *canvas);
void canvas_viewport_resize(canvas_t *canvas);
int canvas_set_double_size(int value, void *glue);

int canvas_resources_init(void);
void canvas_resources_shutdown(void);
int canvas_resources_chip_init(const char *chipname, canvas_t **canvas, canvas_caps_t *caps);
void canvas_resources_chip_shutdown(canvas_t *canvas);
int canvas_cmdline_options_chip_init(const char *chipname, canvas_caps_t *caps);

#endif
