/* rastersprite.cpp - the sprite status a chip with sprites keeps for its
 * raster: the sprite records, the DMA masks, the two data buffers the chip
 * swaps every line, the shared colours and the chip's draw operations.
 *
 * Created and reset by the VIC-II; read by the raster engine and the
 * sprite cache. */
#include "video/raster.h"

#include "framework/lib.h"

#include <cstring>

void raster_sprite_status_reset(raster_sprite_status_t *s)
{
    s->enabled = 0;
    s->dma_msk = 0;
    s->new_dma_msk = 0;
    s->mc_sprite_color_1 = 0;
    s->mc_sprite_color_2 = 0;
    if (s->num_sprites > 0) {
        memset(s->data_buffer_a, 0, s->num_sprites * sizeof(DWORD));
        memset(s->data_buffer_b, 0, s->num_sprites * sizeof(DWORD));
    }
    s->sprite_data = s->data_buffer_a;
    s->new_sprite_data = s->data_buffer_b;
    for (unsigned int i = 0; i < s->num_sprites; i++) {
        raster_sprite_t *sp = &s->sprites[i];
        /* x_shift and x_shift_sum keep their values. */
        sp->x = 8;
        sp->y = 0;
        sp->x_expanded = 0;
        sp->y_expanded = 0;
        sp->multicolor = 0;
        sp->in_background = 0;
        sp->color = 0;
        sp->memptr = 0;
        sp->memptr_inc = 0;
        sp->exp_flop = 0;
        sp->dma_flag = 0;
    }
}

void raster_sprite_status_new(raster_t *raster, unsigned int num_sprites)
{
    raster_sprite_status_t *s = (raster_sprite_status_t *)lib_calloc(1, sizeof(raster_sprite_status_t));
    s->num_sprites = num_sprites;
    if (num_sprites > 0) {
        s->sprites = (raster_sprite_t *)lib_calloc(num_sprites, sizeof(raster_sprite_t));
        s->data_buffer_a = (DWORD *)lib_calloc(num_sprites, sizeof(DWORD));
        s->data_buffer_b = (DWORD *)lib_calloc(num_sprites, sizeof(DWORD));
    }
    s->draw_function = nullptr;
    s->cache_function = nullptr;
    s->draw_partial_function = nullptr;
    raster_sprite_status_reset(s);
    raster->sprite_status = s;
}

void raster_sprite_status_destroy(raster_t *raster)
{
    raster_sprite_status_t *s = raster->sprite_status;
    if (s == nullptr)
        return;
    lib_free(s->sprites);
    lib_free(s->data_buffer_a);
    lib_free(s->data_buffer_b);
    lib_free(s);
    raster->sprite_status = nullptr;
}
