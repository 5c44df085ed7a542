/* raster.h - the generic raster line builder of a video chip: drawing-mode
 * table, mid-line change lists, frame buffer lines, the dirty rectangle of
 * the frame, the line cache and the sprite status. See raster.cpp,
 * rastercache.cpp and rastersprite.cpp.
 *
 * A chip embeds one raster_t, fills its mode table with its draw operations,
 * records register changes in the change lists while a line is displayed
 * and calls raster_emulate_line once per raster line. */
#ifndef ZEMU_VIDEO_RASTER_H
#define ZEMU_VIDEO_RASTER_H

#include "framework/types.h"

#include <cstdint>

struct canvas_s;
struct canvas_viewport_s;
struct canvas_geometry_s;
struct canvas_caps_s;
struct screenshot_s;

/* ------------------------------------------------------------------------
 * Change lists */

#define RASTER_CHANGES_MAX 512 /* entries per list and line */

#define RASTER_CHANGE_INT 0 /* target is an int */
#define RASTER_CHANGE_PTR 1 /* target is a byte pointer */

/* One recorded change: at `where` the value is stored into the target. A
   pointer change keeps the whole pointer (never squeezed into an int). */
typedef struct raster_change_s {
    int where;        /* pixel (background, border, sprites) or text column (foreground) */
    int kind;         /* RASTER_CHANGE_INT or RASTER_CHANGE_PTR */
    void *target;     /* int * or BYTE ** */
    intptr_t value;   /* the int or the pointer */
} raster_change_t;

typedef struct raster_changes_list_s {
    int count;                                 /* used entries */
    raster_change_t actions[RASTER_CHANGES_MAX]; /* ascending `where` */
} raster_changes_list_t;

typedef struct raster_changes_s {
    raster_changes_list_t background;
    raster_changes_list_t foreground;
    raster_changes_list_t border;
    raster_changes_list_t sprites;
    raster_changes_list_t next_line;
    int have_changes; /* something in one of the first four lists */
} raster_changes_t;

static inline void raster_change_apply(const raster_change_t *c)
{
    if (c->kind == RASTER_CHANGE_PTR)
        *(BYTE **)c->target = (BYTE *)c->value;
    else
        *(int *)c->target = (int)c->value;
}

/* Appends a change; a full list applies it at once instead (a line cannot
   legitimately hold 512 changes of one kind). */
static inline void raster_changes_add_int(raster_changes_list_t *l, int where, int *target, int value)
{
    if (l->count >= RASTER_CHANGES_MAX) {
        *target = value;
        return;
    }
    raster_change_t *c = &l->actions[l->count++];
    c->where = where;
    c->kind = RASTER_CHANGE_INT;
    c->target = target;
    c->value = value;
}

static inline void raster_changes_add_ptr(raster_changes_list_t *l, int where, BYTE **target, BYTE *value)
{
    if (l->count >= RASTER_CHANGES_MAX) {
        *target = value;
        return;
    }
    raster_change_t *c = &l->actions[l->count++];
    c->where = where;
    c->kind = RASTER_CHANGE_PTR;
    c->target = target;
    c->value = (intptr_t)value;
}

/* ------------------------------------------------------------------------
 * Sprite status and caches */

typedef struct raster_sprite_s {
    int x;           /* drawing position in raster pixels */
    int y;           /* Y register */
    int x_expanded;
    int y_expanded;
    int x_shift;     /* correction after a mid-sprite X-expansion change */
    int x_shift_sum;
    int multicolor;
    int in_background;
    int color;
    int memptr;      /* MC, 0-63 */
    int memptr_inc;  /* 0 or 3 (crunch values) */
    int exp_flop;    /* Y-expansion flip-flop */
    int dma_flag;
} raster_sprite_t;

typedef struct raster_sprite_cache_s {
    int mc_sprite_color_1;
    int mc_sprite_color_2;
    int color;
    DWORD data;      /* the sprite's line data as stored in the status */
    int x_expanded;
    int x;
    int visible;
    int in_background;
    int multicolor;
} raster_sprite_cache_t;

#define RASTER_CACHE_MAX_SPRITES 8
#define RASTER_CACHE_DATA_SIZE 256

typedef struct raster_cache_s {
    int n;                       /* graphics line the entry was drawn for */
    int is_dirty;                /* must be redrawn in full */
    BYTE xsmooth_color;
    BYTE idle_background_color;
    int xsmooth;
    int current_mode;
    int blank;                   /* last drawn as border only */
    int display_xstart;
    int display_xstop;
    int num_sprites;
    int sprites_visible;         /* bit i: sprite i */
    raster_sprite_cache_t sprite_slots[RASTER_CACHE_MAX_SPRITES];
    BYTE *gfx_msk;               /* owned 256-byte foreground mask, or NULL */
    BYTE sprite_sprite_collisions;
    BYTE sprite_background_collisions;
    DWORD chip_data;             /* chip-defined */
    int ycounter;
    int open_right_border;
    int open_left_border;
    int border_color;
    BYTE foreground_data[RASTER_CACHE_DATA_SIZE]; /* the five chip-defined arrays */
    BYTE background_data[RASTER_CACHE_DATA_SIZE];
    BYTE color_data_1[RASTER_CACHE_DATA_SIZE];
    BYTE color_data_2[RASTER_CACHE_DATA_SIZE];
    BYTE color_data_3[RASTER_CACHE_DATA_SIZE];
} raster_cache_t;

struct raster_s;

typedef void (*raster_sprite_draw_func_t)(BYTE *line_ptr, BYTE *gfx_msk);
typedef void (*raster_sprite_cache_func_t)(raster_cache_t *entry);
typedef void (*raster_sprite_draw_partial_func_t)(BYTE *line_ptr, BYTE *gfx_msk, int xs, int xe);

typedef struct raster_sprite_status_s {
    unsigned int num_sprites;
    raster_sprite_t *sprites;
    raster_sprite_draw_func_t draw_function;           /* whole line */
    raster_sprite_cache_func_t cache_function;         /* cached line whose graphics did not change */
    raster_sprite_draw_partial_func_t draw_partial_function; /* pixels xs..xe */
    BYTE enabled;        /* $D015 */
    BYTE dma_msk;        /* sprites fetched for the current line */
    BYTE new_dma_msk;    /* sprites fetched for the next line */
    int mc_sprite_color_1;
    int mc_sprite_color_2;
    BYTE *pointer_base;  /* video matrix + $3F8 */
    BYTE sprite_sprite_collisions;
    BYTE sprite_background_collisions;
    DWORD *data_buffer_a;
    DWORD *data_buffer_b;
    DWORD *sprite_data;      /* data drawn in this line */
    DWORD *new_sprite_data;  /* data fetched in this line for the next */
    void (*cache_slot_init)(raster_sprite_cache_t *slot);
} raster_sprite_status_t;

/* ------------------------------------------------------------------------
 * Modes */

typedef int (*raster_fill_cache_func_t)(raster_cache_t *cache, unsigned int *xs, unsigned int *xe, int refresh);
typedef void (*raster_draw_cached_func_t)(raster_cache_t *cache, unsigned int xs, unsigned int xe);
typedef void (*raster_draw_line_func_t)(void);
typedef void (*raster_draw_range_func_t)(unsigned int xs, unsigned int xe);

typedef struct raster_mode_def_s {
    raster_fill_cache_func_t fill_cache;
    raster_draw_cached_func_t draw_line_cached;
    raster_draw_line_func_t draw_line;
    raster_draw_range_func_t draw_background;  /* pixels */
    raster_draw_range_func_t draw_foreground;  /* text columns */
} raster_mode_def_t;

typedef struct raster_modes_s {
    unsigned int num_modes;
    raster_mode_def_t *modes;
    unsigned int idle_mode;
} raster_modes_t;

/* ------------------------------------------------------------------------
 * The raster */

typedef struct raster_update_area_s {
    unsigned int xs, ys, xe, ye; /* inclusive, screen coordinates */
    int is_null;                 /* 1 = empty */
} raster_update_area_t;

typedef struct raster_resource_chip_s {
    struct raster_s *raster;
    int video_cache_enabled;     /* value of the chip's "...VideoCache" */
} raster_resource_chip_t;

/* Frame-buffer geometry the chip's drawing needs each line (copies of the
   canvas geometry, kept by raster_set_geometry). */
typedef struct raster_line_geometry_s {
    unsigned int screen_width, screen_height;
    unsigned int gfx_width, gfx_height, text_width, text_height;
    unsigned int gfx_x, gfx_y;
    unsigned int first_displayed_line, last_displayed_line;
    unsigned int extra_border_left, extra_border_right;
    unsigned int line_length;     /* bytes per frame-buffer line */
} raster_line_geometry_t;
typedef struct raster_s {
    struct canvas_viewport_s *viewport;  /* the canvas's, shared */
    struct canvas_geometry_s *geometry;  /* the canvas's, shared */
    raster_modes_t *modes;
    raster_sprite_status_t *sprite_status; /* the chip's, NULL without sprites */
    raster_changes_t *changes;
    struct canvas_s *canvas;
    raster_resource_chip_t *resource_glue;
    BYTE *draw_buffer_ptr;               /* column 0 of the current line */
    BYTE *fake_draw_buffer_line;         /* spare line for hidden lines' sprites */
    int xsmooth;
    int ysmooth;
    int xsmooth_shift_left;
    int xsmooth_shift_right;
    int skip_frame;
    unsigned int current_line;
    int border_color;
    int background_color;
    int idle_background_color;
    int xsmooth_color;
    int blank;                           /* vertical border closed */
    int blank_this_line;
    int open_right_border;
    int open_left_border;
    int blank_off;
    int blank_enabled;
    int display_ystart, display_ystop;
    int display_xstart, display_xstop;
    int draw_idle_state;
    int ycounter;
    int current_mode;
    raster_cache_t *cache;               /* one per line of the screen height */
    unsigned int cache_lines;            /* entries in cache */
    int cache_enabled;
    int dont_cache;                      /* forced repaint in progress */
    unsigned int num_cached_lines;
    raster_update_area_t *update_area;
    BYTE gfx_msk[256];
    BYTE zero_gfx_msk[256];
    int (*cache_update_sprites)(struct raster_s *raster, int *xs, int *xe);
    void (*cache_draw_sprites)(struct raster_s *raster, raster_cache_t *entry);
    int (*cache_fill_sprites)(struct raster_s *raster, raster_cache_t *entry, int *xs, int *xe);
    int initialized;
    raster_line_geometry_t geom;         /* copy of the canvas geometry */
    BYTE *frame_buffer;                  /* line_length x (screen_height + 1) bytes, owned */
} raster_t;

/* Result of raster_get_screen_info. */
typedef struct raster_screen_info_s {
    BYTE *buffer;            /* frame buffer */
    unsigned int pitch;      /* its line size */
    unsigned int first_x;    /* first visible frame-buffer column */
    unsigned int first_line; /* first displayed line */
} raster_screen_info_t;

/* ------------------------------------------------------------------------ */
/* Raster.cpp */

int raster_init(raster_t *raster, unsigned int num_modes);
void raster_reset(raster_t *raster);
void raster_set_geometry(raster_t *raster, unsigned int canvas_width, unsigned int canvas_height,
                         unsigned int screen_width, unsigned int screen_height,
                         unsigned int gfx_width, unsigned int gfx_height,
                         unsigned int text_width, unsigned int text_height,
                         unsigned int gfx_position_x, unsigned int gfx_position_y,
                         int gfx_area_moves, unsigned int first_displayed_line,
                         unsigned int last_displayed_line, unsigned int extra_offscreen_border_left,
                         unsigned int extra_offscreen_border_right);
int raster_realize(raster_t *raster);
void raster_shutdown(raster_t *raster);
void raster_modes_set(raster_modes_t *modes, unsigned int num_mode, raster_fill_cache_func_t fill_cache,
                      raster_draw_cached_func_t draw_line_cached, raster_draw_line_func_t draw_line,
                      raster_draw_range_func_t draw_background, raster_draw_range_func_t draw_foreground);
int raster_modes_set_idle_mode(raster_modes_t *modes, unsigned int num_mode);
void raster_emulate_line(raster_t *raster);
void raster_force_repaint(raster_t *raster);
void raster_skip_frame(raster_t *raster, int skip);
void raster_set_title(raster_t *raster, const char *title);
void raster_set_canvas_refresh(raster_t *raster, int enable);
void raster_mode_change(void);
void raster_get_screenshot_info(raster_t *raster, struct screenshot_s *screenshot);
void raster_get_screen_info(raster_t *raster, raster_screen_info_t *info);
/* Adds a span of line y to the frame's dirty rectangle. */
void raster_update_area_add(raster_t *raster, int xs, int ys, int xe, int ye);

const raster_line_geometry_t *raster_line_geometry(const raster_t *raster);
/* The frame buffer (line_length x screen_height bytes), NULL before it exists. */
BYTE *raster_frame_buffer(const raster_t *raster);

/* ------------------------------------------------------------------------ */
/* Rastercache.cpp */

/* The line's cache entry. */
raster_cache_t *raster_current_cache_entry(raster_t *raster);
void raster_cache_entry_init(raster_cache_t *entry, raster_sprite_status_t *status);
void raster_cache_entry_free(raster_cache_t *entry, raster_sprite_status_t *status);
int raster_cache_update_line(raster_t *raster, int *xs, int *xe);
void raster_enable_cache(raster_t *raster, int enable);
void raster_sprite_cache_init(raster_t *raster);
int raster_resources_chip_init(const char *chipname, raster_t *raster, struct canvas_caps_s *caps);
void raster_resources_chip_shutdown(raster_t *raster);
int raster_cmdline_options_chip_init(const char *chipname, struct canvas_caps_s *caps);

/* ------------------------------------------------------------------------ */
/* Rastersprite.cpp */

void raster_sprite_status_new(raster_t *raster, unsigned int num_sprites);
void raster_sprite_status_destroy(raster_t *raster);
void raster_sprite_status_reset(raster_sprite_status_t *status);

#endif
