/* Temporary stand-in until the frame timing module exists.
 *
 * vsync.h - frame timing: the end-of-frame step that paces the emulation
 * to real time and is the emulation thread's polling point. */
#ifndef ZEMU_HOST_VSYNC_H
#define ZEMU_HOST_VSYNC_H

typedef void (*vsync_hook_t)(void);

/* Keeps the machine's per-frame hook, which runs first at every frame end. */
void vsync_init(vsync_hook_t hook);

/* Once per frame: the machine's hook, the wait for the frame's real time
   (50 frames per second) and host polling (platform_poll). Returns 1 when
   the next frame is not to be drawn; the stand-in draws every frame. */
int vsync_end_of_frame(void *canvas, int skipped);

/* The next speed measurement is not valid (after a reset). */
void vsync_suspend_speed_eval(void);

#endif
