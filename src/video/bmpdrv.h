/* bmpdrv.h - the BMP graphics-output driver. See bmpdrv.cpp. */
#ifndef ZEMU_VIDEO_BMPDRV_H
#define ZEMU_VIDEO_BMPDRV_H

#include "video/gfxoutput.h"

/* Registers the driver "BMP" ("BMP screenshot", extension "bmp"). */
void bmpdrv_init(void);

int bmpdrv_open(screenshot_t *screenshot, const char *filename);
int bmpdrv_write_line(screenshot_t *screenshot);
int bmpdrv_close(screenshot_t *screenshot);
int bmpdrv_save(screenshot_t *screenshot, const char *filename);

#endif
