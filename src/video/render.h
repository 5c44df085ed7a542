/* render.h - the render configuration of a canvas and the dispatch to the
 * renderers. See render.cpp. */
#ifndef ZEMU_VIDEO_RENDER_H
#define ZEMU_VIDEO_RENDER_H

#include "framework/types.h"

struct canvas_caps_s;
struct palette_desc_s;

/* Render modes. */
#define RENDER_MODE_NORMAL 1    /* single size, CRT renderer */
#define RENDER_MODE_DOUBLE 2    /* double size, CRT renderer */
#define RENDER_MODE_PLAIN 3     /* plain single size */
#define RENDER_MODE_OTHER 4     /* spare slot, unset here */
#define RENDER_MODE_2X 5        /* double-size renderer (Scale2x or plain) */

typedef struct render_config_s {
    struct canvas_caps_s *caps;          /* the chip's capabilities */
    int rendermode;                      /* RENDER_MODE_* */
    int doublesizex;                     /* frame buffer shown doubled horizontally */
    int doublesizey;                     /* frame buffer shown doubled vertically */
    int doublescan;                      /* every output line of a doubled picture drawn */
    int scale2x;                         /* double size by the Scale2x rule */
    DWORD colortab[256];                 /* host pixel per colour index, replicated per depth */
    int external_palette;                /* an external palette file is in use */
    char *palette_file;                  /* the chip's palette file name (the glue's copy) */
    struct palette_desc_s *palette_desc; /* the chip's colour description */
} render_config_t;

/* Renderer dispatcher of a slot: the configuration, source frame buffer,
   target, width and height of the target area in host pixels, source and
   target positions, source and target pitch, target depth in bits. */
typedef void render_slot_func_t(const render_config_t *config, const BYTE *src, BYTE *trg, int width,
                                int height, int xs, int ys, int xt, int yt, int pitchs, int pitcht,
                                int depth);

void render_config_clear(render_config_t *config);
void render_set_physical_color(render_config_t *config, unsigned int index, DWORD color, int depth);

void render_main(const render_config_t *config, const BYTE *src, BYTE *trg, int width, int height, int xs,
                 int ys, int xt, int yt, int pitchs, int pitcht, int depth);

void render_register_crt(render_slot_func_t *func);
void render_register_2x(render_slot_func_t *func);
void render_register_other(render_slot_func_t *func);
void render_crt_init(void);
void render_2x_init(void);

render_slot_func_t render_crt;
render_slot_func_t render_2x;

#endif
