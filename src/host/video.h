/* Temporary stand-in until the host video module exists.
 *
 * video.h - what start-up and shutdown call of the host video modes and canvases. */
#ifndef ZEMU_HOST_VIDEO_H
#define ZEMU_HOST_VIDEO_H

int host_video_init(void);
void host_video_shutdown(void);

#endif
