/* Temporary stand-in until the graphics output module exists.
 *
 * gfxoutput.h - what start-up and shutdown call of graphics output drivers. */
#ifndef ZEMU_VIDEO_GFXOUTPUT_H
#define ZEMU_VIDEO_GFXOUTPUT_H

int gfxoutput_resources_init(void);
int gfxoutput_cmdline_options_init(void);
int gfxoutput_init(void);
void gfxoutput_shutdown(void);

#endif
