/* videocolor.h - colours of a video chip: the RGB palette computed from the
 * chip's signal description with the user's colour settings, external
 * palette files, and the tables of the PAL-emulation renderers. See
 * videocolor.cpp. */
#ifndef ZEMU_VIDEO_VIDEOCOLOR_H
#define ZEMU_VIDEO_VIDEOCOLOR_H

#include "framework/types.h"
#include "video/palette.h"

struct canvas_s;

typedef struct palette_desc_color_s {
    float luminance; /* 0..255 scale */
    float angle;     /* chroma angle, degrees */
    int direction;   /* 0 no chroma, 1 at the angle, -1 inverted */
    const char *name;
} palette_desc_color_t;

typedef struct palette_desc_s {
    unsigned int count;                  /* number of colours */
    const palette_desc_color_t *entries; /* count colours */
    float saturation;
    float phase;                         /* degrees */
} palette_desc_t;

#define PALETTE_PAL_COLORS 256 /* per-colour tables are indexed by any byte */

/* Tables of the PAL renderers, rebuilt at each internal recomputation. */
extern int palette_pal_ycentre[PALETTE_PAL_COLORS];
extern int palette_pal_yside[PALETTE_PAL_COLORS];
extern int palette_pal_ut[PALETTE_PAL_COLORS];
extern int palette_pal_vt[PALETTE_PAL_COLORS];
/* Host component tables for component values -256..511 (index v + 256):
   plain and scan-line shaded. */
extern DWORD palette_gamma_red[768], palette_gamma_green[768], palette_gamma_blue[768];
extern DWORD palette_gamma_red_shade[768], palette_gamma_green_shade[768], palette_gamma_blue_shade[768];

/* The settings the renderers read. */
extern int palette_pal_mode;          /* "PALMode" */
extern int palette_pal_scanline_shade; /* "PALScanLineShade" */

int palette_color_resources_init(void);
void palette_set_current_canvas(struct canvas_s *canvas);
void palette_set_desc(struct canvas_s *canvas, palette_desc_t *desc);
int palette_update_canvas(struct canvas_s *canvas);
palette_t *palette_from_desc(const palette_desc_t *desc);
void palette_compute_rgb(float y, float u, float v, float sat, float bright, float contrast, float gamma,
                         palette_entry_t *entry);
void palette_update_gamma_tables(void);
void palette_update_tables(void);
void palette_update_pal_tables(const palette_desc_t *desc);
void palette_set_raw_rgb(unsigned int i, DWORD red, DWORD green, DWORD blue);
int palette_pal_emulation_enabled(void);
int canvas_palette_set(struct canvas_s *canvas, palette_t *palette);
void palette_release(palette_t *palette);

#endif
