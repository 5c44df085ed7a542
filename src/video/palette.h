/* Temporary stand-in until the palette module exists.
 *
 * palette.h - what start-up and shutdown call of palette files. */
#ifndef ZEMU_VIDEO_PALETTE_H
#define ZEMU_VIDEO_PALETTE_H

int palette_init(void);

#endif
