/* Temporary stand-in until the user interface module exists.
 *
 * ui.h - what start-up and shutdown call of the user-interface hooks. */
#ifndef ZEMU_HOST_UI_H
#define ZEMU_HOST_UI_H

/* ui_report_cpu_jam answers 1: a jam leads to a hard reset. */

int ui_resources_init(void);
int ui_cmdline_options_init(void);
int ui_init(int *argc, char **argv);
int ui_init_finalize(void);
int ui_tui_init(void);
int ui_report_cpu_jam(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ui_shutdown(void);
void ui_resources_shutdown(void);

#endif
