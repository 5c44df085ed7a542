/* Temporary stand-in until the machine glue module exists.
 *
 * c64.h - the machine's entry points that start-up, reset and shutdown
 * call. */
#ifndef ZEMU_MACHINE_C64_H
#define ZEMU_MACHINE_C64_H

/* PAL: 312 lines of 63 cycles. */
#define C64_PAL_CYCLES_PER_LINE 63
#define C64_PAL_SCREEN_LINES 312
#define C64_PAL_CYCLES_PER_FRAME (C64_PAL_CYCLES_PER_LINE * C64_PAL_SCREEN_LINES)

void c64_setup_context(void);
int c64_resources_init(void);
int c64_cmdline_options_init(void);
void c64_video_init(void);
int c64_init(void);
void c64_reset(void);
void c64_power_up(void);
void c64_shutdown(void);
void c64_resources_shutdown(void);

#endif
