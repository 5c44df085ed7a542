/* screenshot.h - pictures of a canvas's emulated screen through a
 * graphics-output driver. See screenshot.cpp. */
#ifndef ZEMU_VIDEO_SCREENSHOT_H
#define ZEMU_VIDEO_SCREENSHOT_H

#include "video/canvas.h"
#include "video/gfxoutput.h"

void screenshot_init(void);
void screenshot_shutdown(void);

/* Saves the canvas's screen through the driver named drvname. 0 or -1. */
int screenshot_save(const char *drvname, const char *filename, canvas_t *canvas);

/* The steps of screenshot_save after the chip has described its screen in
   *screenshot (palette, frame buffer, sizes, displayed lines, offsets). */
int screenshot_save_described(const char *drvname, const char *filename, screenshot_t *screenshot,
                              canvas_t *canvas);

/* Once per frame: adds a frame to an active recording. 0 or -1. */
int screenshot_record(void);
void screenshot_stop_recording(void);
int screenshot_is_recording(void);

screenshot_convert_line_func_t screenshot_convert_line;

#endif
