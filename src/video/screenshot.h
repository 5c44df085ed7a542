/* Temporary stand-in until the screenshot module exists.
 *
 * screenshot.h - what start-up and shutdown call of screenshots. */
#ifndef ZEMU_VIDEO_SCREENSHOT_H
#define ZEMU_VIDEO_SCREENSHOT_H

void screenshot_init(void);

#endif
