/* initcmdline.h - the program's main options and what is left over on the
 * command line (the image to autostart, or the PSID file). See
 * initcmdline.cpp. */
#ifndef ZEMU_INITCMDLINE_H
#define ZEMU_INITCMDLINE_H

/* Registers the main option tables (the second only outside SID-player
   mode). 0 or -1. */
int init_cmdline_main_options(void);

/* Parses the command line and takes the first leftover as the autostart
   image; further leftovers are an error. 0 or -1 (with a message). */
int init_cmdline_check_args(int argc, char **argv);

/* SID-player mode: loads the PSID file named on the command line. 0 or -1. */
int init_cmdline_check_psid(void);

/* After all modules are initialised: attaches the images named on the
   command line and starts autostart. */
void init_cmdline_check_attach(void);

/* The text with every "$xx" escape (up to two hex digits 0-9, A-F) replaced
   by that byte; a "$" without a digit yields 0 and so ends the name.
   A new string. */
char *init_cmdline_unescape(const char *text);

/* Option handlers of the main tables. */
int init_cmdline_help(const char *param, void *extra_param);
int init_cmdline_default(const char *param, void *extra_param);
int init_cmdline_autostart(const char *param, void *extra_param);
int init_cmdline_autoload(const char *param, void *extra_param);
int init_cmdline_console(const char *param, void *extra_param);
int cmdline_attach(const char *param, void *extra_param);

/* The start-up names as the options left them (for tests): the autostart
   image and mode (0 run, 1 load), disk image of unit 8..11, tape image. */
const char *init_cmdline_get_autostart_string(void);
int init_cmdline_get_autostart_mode(void);
const char *init_cmdline_get_disk_image(int unit);
const char *init_cmdline_get_tape_image(void);

#endif
