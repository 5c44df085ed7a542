/* renderers.h - the renderers: frame-buffer colour indexes to host pixels
 * at 8, 16, 24 and 32 bits per pixel. See renderers.cpp.
 *
 * Common arguments: colour table (256 host pixel values), source frame
 * buffer, target, width and height of the target area in host pixels,
 * source position (xs, ys), target position (xt, yt), source pitch, target
 * pitch; the 2x2 renderers also take the double-scan flag. */
#ifndef ZEMU_VIDEO_RENDERERS_H
#define ZEMU_VIDEO_RENDERERS_H

#include "framework/types.h"

#define RENDERERS_ARGS                                                                             \
    const DWORD *colortab, const BYTE *src, BYTE *trg, int width, int height, int xs, int ys, int xt, \
        int yt, int pitchs, int pitcht

/* Widest area the full PAL filter renders, in source pixels. */
#define RENDERERS_PAL_MAX_WIDTH 1019

/* Plain 1x1. */
void render_08_1x1(RENDERERS_ARGS);
void render_16_1x1(RENDERERS_ARGS);
void render_24_1x1(RENDERERS_ARGS);
void render_32_1x1(RENDERERS_ARGS);

/* PAL mix 1x1: each pixel with its upper-left neighbour's chroma. */
void render_08_1x1_palmix(RENDERERS_ARGS);
void render_16_1x1_palmix(RENDERERS_ARGS);
void render_24_1x1_palmix(RENDERERS_ARGS);
void render_32_1x1_palmix(RENDERERS_ARGS);

/* Full PAL filter 1x1 (the colour table is not read). */
void render_16_1x1_palfilter(RENDERERS_ARGS);
void render_32_1x1_palfilter(RENDERERS_ARGS);

/* Plain 2x2. */
void render_08_2x2(RENDERERS_ARGS, int doublescan);
void render_16_2x2(RENDERERS_ARGS, int doublescan);
void render_24_2x2(RENDERERS_ARGS, int doublescan);
void render_32_2x2(RENDERERS_ARGS, int doublescan);

/* PAL mix 2x2. */
void render_08_2x2_palmix(RENDERERS_ARGS, int doublescan);
void render_16_2x2_palmix(RENDERERS_ARGS, int doublescan);
void render_24_2x2_palmix(RENDERERS_ARGS, int doublescan);
void render_32_2x2_palmix(RENDERERS_ARGS, int doublescan);

/* Full PAL filter 2x2. */
void render_16_2x2_palfilter(RENDERERS_ARGS, int doublescan);
void render_32_2x2_palfilter(RENDERERS_ARGS, int doublescan);

/* Scale2x. */
void render_08_scale2x(RENDERERS_ARGS);
void render_16_scale2x(RENDERERS_ARGS);
void render_24_scale2x(RENDERERS_ARGS);
void render_32_scale2x(RENDERERS_ARGS);

#endif
