/* viciitypes.h - the VIC-II record and the interface between the files of
 * the chip (vicii.cpp, viciimem.cpp, viciifetch.cpp, viciiirq.cpp,
 * viciisprites.cpp, viciidraw.cpp, viciisnapshot.cpp, viciiresources.cpp).
 * Nothing outside src/video/vicii*.cpp and the chip's tests includes it.
 *
 * Conventions: maincpu_clk is the only clock. The cycle of the line is
 * clk % cycles_per_line, the raster line (clk / cycles_per_line) %
 * screen_height; line 0 starts at multiples of the cycles per frame. The
 * pixel of cycle c is c * 8 - 104 (pixel 0 = first pixel of the left border
 * the canvas shows), its text column c - 15. */
#ifndef ZEMU_VIDEO_VICIITYPES_H
#define ZEMU_VIDEO_VICIITYPES_H

#include "framework/alarm.h"
#include "framework/log.h"
#include "framework/types.h"
#include "machine/maincpu.h"
#include "video/raster.h"

struct canvas_caps_s;

/* Fetch events of the fetch alarm. */
#define VICII_FETCH_MATRIX 0     /* cycle 11: bad-line test, matrix fetch */
#define VICII_CHECK_SPRITE_DMA 1 /* sprite_fetch_cycle: sprite DMA on/off */
#define VICII_FETCH_SPRITE 2     /* one group of sprite fetches */

#define VICII_NUM_SPRITES 8
#define VICII_NUM_MODES 9        /* 0-7 and idle mode 8 */
#define VICII_IDLE_MODE 8
#define VICII_IDLE_3FFF_MAX 64   /* $3FFF writes remembered per line */

#define VICII_SCREEN_TEXTCOLS 40
#define VICII_EXTRA_LEFT_BORDER 104 /* frame-buffer pixels left of pixel 0 */

#define VICII_CLK_NONE ((cycle_count_t)0xFFFFFFFF) /* no compare scheduled */

typedef struct vicii_idle_3fff_s {
    cycle_count_t clk; /* clock of the write */
    BYTE value;
} vicii_idle_3fff_t;

typedef struct vicii_s {
    int initialized;
    raster_t raster;

    int regs[64];                  /* last stored values (see the stores) */
    int irq_status;                /* $D019 latch; bit 7 = line active */
    int raster_irq_line;           /* 9-bit compare line */

    BYTE *ram_base_phi1;           /* RAM seen by first-phase fetches */
    BYTE *ram_base_phi2;           /* RAM seen by matrix fetches and CPU stores */
    WORD vaddr_mask_phi1, vaddr_mask_phi2;
    WORD vaddr_offset_phi1, vaddr_offset_phi2;
    WORD vaddr_chargen_mask_phi1, vaddr_chargen_mask_phi2;
    WORD vaddr_chargen_value_phi1, vaddr_chargen_value_phi2;

    BYTE *screen_ptr;              /* matrix base used by the drawing */
    BYTE *chargen_ptr;
    BYTE *bitmap_low_ptr;          /* bitmap half with bit 12 clear */
    BYTE *bitmap_high_ptr;         /* bitmap half with bit 12 set */
    BYTE *screen_base;             /* matrix base used by the fetch */

    int vbuf_offset;               /* column shift after a late idle fetch */
    BYTE vbuf[VICII_SCREEN_TEXTCOLS]; /* matrix bytes of the row */
    BYTE cbuf[VICII_SCREEN_TEXTCOLS]; /* colour nybbles of the row */

    int allow_bad_lines;           /* DEN was set in line 48 */
    BYTE sprite_sprite_latch;      /* $D01E */
    BYTE sprite_background_latch;  /* $D01F */
    int ext_background_color[3];   /* drawing copies of $D022-$D024 */
    int display_mode;              /* ECM*4 + BMM*2 + MCM; -1 after init */
    int idle_state;
    int force_display_state;       /* late bad line: next line in display state */
    int memory_fetch_done;         /* 0, 1 (fetch event ran), 2 (matrix fetched) */
    int memptr;                    /* VCBASE */
    int mem_counter;               /* VC */
    int mem_counter_inc;           /* added to VC at a display line's end */
    int bad_line;
    int ycounter_reset_done;
    int force_black_overscan_background_color;
    int last_read_phi1;            /* last matrix byte of the row */
    int light_pen[3];              /* triggered, x, y */
    int vbank_phi1, vbank_phi2;    /* 0, $4000, $8000, $C000 */
    int idle_data;                 /* byte shown in idle state */
    int idle_data_location;        /* 0 none, 1 $3FFF, 2 $39FF */
    log_t log;

    alarm_t *raster_fetch_alarm;   /* "VicIIRasterFetch" */
    alarm_t *raster_draw_alarm;    /* "VicIIRasterDraw" */
    alarm_t *raster_irq_alarm;     /* "VicIIRasterIrq" */

    int fetch_idx;                 /* VICII_FETCH_* */
    int sprite_fetch_idx;          /* next group of the table row */
    int sprite_fetch_msk;          /* DMA mask whose row is fetched */

    cycle_count_t fetch_clk;
    cycle_count_t draw_clk;
    cycle_count_t raster_irq_clk;  /* VICII_CLK_NONE when none */
    cycle_count_t last_emulate_line_clk; /* start clock of the current line */
    cycle_count_t sprite_fetch_clk;

    int screen_height;
    int first_displayed_line;
    int last_displayed_line;
    int row_25_start_line;
    int row_25_stop_line;
    int row_24_start_line;
    int row_24_stop_line;
    int screen_borderwidth;
    int cycles_per_line;
    int draw_cycle;
    int sprite_fetch_cycle;
    int sprite_wrap_x;
    int first_dma_line;
    int last_dma_line;
    int sprite_y_offset;

    int get_background_from_vbuf;  /* 0, 2 (hires bitmap) or 4 (ECM) */

    int store_clk_valid;           /* a write falls into a pending DMA check */
    cycle_count_t store_clk;
    WORD store_addr;
    BYTE store_value;

    int num_idle_3fff;
    vicii_idle_3fff_t *idle_3fff;      /* this line's $3FFF writes */
    int num_idle_3fff_old;
    vicii_idle_3fff_t *idle_3fff_old;  /* the previous line's */

    unsigned int chip_variant;
    BYTE last_read;                /* last value read from $D011, $D012, $D019 */
    struct canvas_caps_s *chip_caps;
    unsigned int int_num;          /* interrupt source "VICII" */

    int new_luminances;                        /* "VICIINewLuminances" */
    int sprite_sprite_collisions_enabled;      /* "VICIICheckSsColl" */
    int sprite_background_collisions_enabled;  /* "VICIICheckSbColl" */
} vicii_t;

extern vicii_t vicii;

/* ------------------------------------------------------------------------ */
/* Line position helpers */

static inline int vicii_raster_cycle(cycle_count_t clk)
{
    return (int)(clk % (cycle_count_t)vicii.cycles_per_line);
}

static inline int vicii_raster_line(cycle_count_t clk)
{
    return (int)((clk / (cycle_count_t)vicii.cycles_per_line) % (cycle_count_t)vicii.screen_height);
}

/* Start clock of the line holding clk. */
static inline cycle_count_t vicii_line_start(cycle_count_t clk)
{
    return clk - clk % (cycle_count_t)vicii.cycles_per_line;
}

/* ------------------------------------------------------------------------ */
/* Placing changes at the beam position (viciimem.cpp) */

/* At pixel p of list l: at once when p <= 0, in the list below the screen
   width, else in the next-line list. */
void vicii_change_int_at_pixel(raster_changes_list_t *l, int p, int *target, int value);
/* At text column k: at once when k <= 0, foreground list below 40, else next line. */
void vicii_change_int_at_column(int k, int *target, int value);
void vicii_change_ptr_at_column(int k, BYTE **target, BYTE *value);
/* At sprite pixel p: at once below -104, sprite list below the line end,
   else next line. */
void vicii_change_int_at_sprite_pixel(int p, int *target, int value);

/* ------------------------------------------------------------------------ */
/* Vicii.cpp */

void vicii_update_memory_ptrs(int cycle);
void vicii_timing_init(void);
BYTE vicii_phi1_fetch_byte(int column);
/* Cartridge view for the chip's fetches (ultimax ROMH window). */
int vicii_cart_ultimax_phi1(void);
BYTE *vicii_cart_romh_bank(void);
/* The character ROM and colour RAM as the memory map publishes them. */
BYTE *vicii_chargen_rom(void);
BYTE *vicii_color_ram(void);

/* ------------------------------------------------------------------------ */
/* Viciimem.cpp */

void vicii_update_video_mode(int cycle);

/* ------------------------------------------------------------------------ */
/* Viciifetch.cpp */

void vicii_fetch_init(void);
void vicii_fetch_alarm_handler(cycle_count_t offset, void *data);
void vicii_raster_draw_alarm_handler(cycle_count_t offset, void *data);
void vicii_catch_up(int write_cycles);
void vicii_check_bad_line_on_d011(BYTE value, int cycle, int line, int old_allow_bad_lines);
void vicii_fetch_matrix(int column, int count, int num_ff);
void vicii_fetch_tables_init(void);
/* One group of the sprite fetch table: offset -1 ends a row. */
typedef struct vicii_sprite_fetch_s {
    int first; /* offset from sprite_fetch_clk */
    int num;   /* cycles stolen */
    int first_sprite;
    int last_sprite;
} vicii_sprite_fetch_t;
extern vicii_sprite_fetch_t vicii_sprite_fetch_tab[256][4];

/* ------------------------------------------------------------------------ */
/* Viciiirq.cpp */

void vicii_irq_init(void);
void vicii_irq_raster_set(cycle_count_t clk);
void vicii_irq_raster_clear(cycle_count_t clk);
void vicii_irq_sbcoll_set(void);
void vicii_irq_sbcoll_clear(void);
void vicii_irq_sscoll_set(void);
void vicii_irq_sscoll_clear(void);
void vicii_irq_lightpen_set(cycle_count_t clk);
void vicii_irq_lightpen_clear(cycle_count_t clk);
void vicii_irq_update_line(void);
void vicii_irq_set_raster_line(int line);
void vicii_irq_check_state(BYTE value, int is_d011);
void vicii_raster_irq_alarm_handler(cycle_count_t offset, void *data);
/* $D019 as a read reports it (also the pending compare). */
int vicii_irq_read_status(void);
void vicii_irq_store_ack(BYTE value);
void vicii_irq_store_mask(BYTE value);

/* ------------------------------------------------------------------------ */
/* Viciisprites.cpp */

void vicii_sprites_init(void);
void vicii_sprites_set_x_position(int n, int new_x, int raster_x);
void vicii_sprites_reset_line(void);
void vicii_sprites_merge_cached_collisions(raster_cache_t *entry);
void vicii_sprites_set_line_length(void);
void vicii_sprites_clear_line_buffer(void);
void vicii_sprites_shutdown(void);
/* The DMA turn-on/turn-off rules of the check in line `line`. */
void vicii_sprites_check_dma(int line);
/* Fetches of one sprite (three bytes at MC of the pointer's block). */
void vicii_sprites_fetch(int n);
void vicii_sprites_draw(BYTE *line_ptr, BYTE *gfx_msk, int first, int last);
/* Register effects (viciimem.cpp calls them with the store's cycle). */
void vicii_sprites_store_enable(BYTE value, int cycle);
void vicii_sprites_store_y_expand(BYTE value, int cycle);
void vicii_sprites_store_priority(BYTE value, int cycle);
void vicii_sprites_store_multicolor(BYTE value, int cycle);
void vicii_sprites_store_x_expand(BYTE value, int cycle);
extern const int vicii_sprite_crunch_table[64];

/* ------------------------------------------------------------------------ */
/* Viciidraw.cpp */

void vicii_draw_setup(void);
void vicii_draw_tables_init(void);

/* ------------------------------------------------------------------------ */
/* Viciiresources.cpp */

int vicii_update_palette(struct canvas_s *canvas);
/* At the start of a frame: the border colour to the host overscan when the
   canvas shows no more than the graphics window. */
void vicii_frame_border_to_host(void);
/* Geometry of the chip's screen; the host canvas follows. */
void vicii_set_geometry(void);
/* Sprite status, raster, geometry, palette and canvas. 0 or -1. */
int vicii_init_raster(void);

#endif
