/* video.h - host video modes and the host side of canvases: the mode table
 * ("VGAMode"), setting a mode through the platform layer's screen, the back
 * buffer the renderers write into, palette loading, refreshes of changed
 * areas, the border colour and the switch to and from text mode.
 * See video.cpp. */
#ifndef ZEMU_HOST_VIDEO_H
#define ZEMU_HOST_VIDEO_H

#include "video/canvas.h"

typedef struct host_vga_mode_s {
    int width;             /* pixels; -1 ends the table */
    int height;            /* lines */
    int bits;              /* bits per pixel: 8, 16 or 32 */
    const char *menu_name; /* text shown in the menus */
} host_vga_mode_t;

#define HOST_VGA_MODE_COUNT 16
extern const host_vga_mode_t host_vga_modes[HOST_VGA_MODE_COUNT + 1];

int host_video_resources_init(void);
void host_video_resources_shutdown(void);
int host_video_cmdline_options_init(void);
int host_video_init(void);
void host_video_shutdown(void);

void host_canvas_init(canvas_t *canvas);
/* Sets the selected mode for the canvas (falling back to mode 0, ending the
   program when even that fails) and hands back its size. NULL when the
   canvas palette has more than 256 colours. The last argument is unused. */
canvas_t *host_canvas_create(canvas_t *canvas, unsigned int *width, unsigned int *height, int mapped);
int host_canvas_destroy(canvas_t *canvas);
int host_canvas_set_palette(canvas_t *canvas, palette_t *palette);
void host_canvas_set_geometry(canvas_t *canvas);
void host_canvas_resize_current(void);
void host_canvas_refresh(canvas_t *canvas, unsigned int xs, unsigned int ys, unsigned int xi,
                         unsigned int yi, unsigned int w, unsigned int h);
void host_canvas_set_border_color(canvas_t *canvas, BYTE color);
void host_video_chip_config_init(canvas_caps_t *caps);

void host_video_to_text_mode(void);
void host_video_to_graphics(void);
int host_video_in_graphics(void);

#endif
