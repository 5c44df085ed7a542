/* debug.h - the core-dump setting and the machine's line timing kept for
 * trace output. See debug.cpp. */
#ifndef ZEMU_DEBUG_H
#define ZEMU_DEBUG_H

typedef struct debug_s {
    int do_core_dumps;    /* "DoCoreDump": non-zero leaves fatal signals to the system */
    int cycles_per_line;  /* of the current video standard */
    int lines_per_frame;
} debug_t;

extern debug_t debug;

int debug_resources_init(void);
int debug_cmdline_options_init(void);
/* The setter of "DoCoreDump"; always 0. */
int debug_set_core_dump(int value, void *param);
/* Called by the machine timing at every change of the video standard. */
void debug_set_machine_parameter(unsigned int cycles, unsigned int lines);

#endif
