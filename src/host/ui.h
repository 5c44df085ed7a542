/* ui.h - the user-interface hooks the emulation calls: the menu between two
 * instructions, error boxes and questions over the running machine, drive
 * and tape status for the status bar and the keyboard LEDs, the SID-player
 * texts, and the user interface's start-up, exit and settings.
 * See ui.cpp. */
#ifndef ZEMU_HOST_UI_H
#define ZEMU_HOST_UI_H

#include "framework/types.h"

/* What the status bar and the keyboard LEDs show. */
typedef struct ui_status_s {
    int use_leds;           /* "UseLeds" */
    int show_statusbar;     /* "ShowStatusbar": 0 off, 1 on, 2 automatic */
    int drive_mask;         /* bit 0 drive 0 (unit 8), bit 1 drive 1 (unit 9) */
    int drive_led[2];       /* per drive: LED on (non-zero) */
    double drive_track[2];  /* per drive: head position in half-tracks */
    int drive_led_color[2]; /* per drive: 0 red, else green */
    int tape_present;       /* last datasette reports */
    int tape_motor;
    int tape_control;       /* 0 stop, 1 play, 2 forward, 3 rewind, 4 record */
    int tape_counter;       /* 0..999 */
    BYTE led_byte;          /* wanted: bit 0 Scroll Lock = warp, bit 2 Caps Lock = drive LED */
    BYTE led_byte_sent;     /* last handed to the keyboard */
} ui_status_t;

extern ui_status_t ui_status;

/* Keyboard LED bits. */
#define UI_LED_SCROLL 0x01
#define UI_LED_NUM 0x02
#define UI_LED_CAPS 0x04

/* ------------------------------------------------------------------------ */
/* Start-up, shutdown, settings */
int ui_resources_init(void);
int ui_cmdline_options_init(void);
void ui_resources_shutdown(void);
int ui_init(int *argc, char **argv);
int ui_init_finalize(void);
int ui_tui_init(void);
void ui_tui_exit(void);
void ui_shutdown(void);

/* ---- the dialog frame ----
   Every dialog over the running machine: text mode (the BIOS keyboard
   handler comes back), then the drawing, then graphics mode again (the
   program's keyboard handler comes back, the screen is redrawn). */
void ui_dialog_begin(void);
void ui_dialog_end(void);

/* ------------------------------------------------------------------------ */
/* Menu and dialogs */
/* Runs the main menu; first_key is its first key (0 none). */
void ui_enter_menu(int first_key);
/* printf-style error box; the text is shown unchanged (a "%" stays "%"). */
void ui_report_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* The same box for a CPU jam; answers 1 (hard reset). */
int ui_report_cpu_jam(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* "Extend disk image in drive 8 to 40 tracks?  (Y/N)": 1 yes, 0 no. */
int ui_ask_extend_image(void);
/* Recomputes the menu's value texts when the main menu exists. */
void ui_refresh_menu_values(void);

/* The main menu's runner (set by the menus once they exist): returns when
   the menu closes. Without one the menu returns at once. */
typedef void (*ui_menu_runner_t)(int first_key);
void ui_set_menu_runner(ui_menu_runner_t runner);

/* ------------------------------------------------------------------------ */
/* Status reports */
void ui_enable_drive_status(int mask, const int *led_color);
void ui_show_drive_track(int drive, int base, double half_track);
void ui_show_drive_led(int drive, int on);
void ui_show_drive_image(int drive, const char *name);
void ui_show_tape_image(const char *name);
void ui_show_playback(void);
void ui_show_recording(void);
void ui_show_tape_present(int flag);
void ui_show_tape_motor(int flag);
void ui_show_tape_control(int state);
void ui_show_tape_counter(int count);
/* Once per frame from frame timing: the warp LED, then the LED update. */
void ui_leds_set_warp(int flag);
void ui_leds_update(void);

/* ---- monitor window (uimon.cpp) ----
   The monitor's console: opened on the first entry, resumed on the later
   ones; on this host both closing calls close it, since the console
   cannot stay open while the machine runs. */
struct host_console_s;
struct mon_interface_s;
struct host_console_s *ui_monitor_window_open(void);
struct host_console_s *ui_monitor_window_resume(void);
void ui_monitor_window_close(void);
void ui_monitor_window_suspend(void);
/* printf-style text to the console, unchanged; 0, or -1 when it could not
   be written. With no console open, every completed line goes to the
   general log and a partial one waits for its end or the next opening. */
int ui_monitor_out(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* One line read after the prompt; NULL at the end of the input or with no
   console open. */
char *ui_monitor_get_line(struct mon_interface_s *mon_interface, const char *prompt);
void ui_monitor_notify_change(void);
void ui_monitor_set_interfaces(struct mon_interface_s **interfaces, int count);

/* ---- the machine's menu tree (uic64.cpp) ----
   Builds the tree and makes its root the menu's runner: 0. The shutdown
   does nothing (the tree lives until the program ends). */
int ui_c64_init(void);
void ui_c64_shutdown(void);

/* ---- SID-player mode ----
   Log lines of the tune's texts (uizsid.cpp). */
int ui_zsid_init(void);
void ui_zsid_shutdown(void);
void ui_zsid_set_name(const char *name);
void ui_zsid_set_author(const char *author);
void ui_zsid_set_release_info(const char *info);
void ui_zsid_set_sync(int video_standard); /* -1 PAL */
void ui_zsid_set_model(int model);         /* 0 6581, else 8580 */
void ui_zsid_set_irq(const char *irq);
void ui_zsid_set_tune(int tune);
void ui_zsid_set_default_tune(int tune);
void ui_zsid_set_number_of_tunes(int count);
void ui_zsid_display_time(unsigned int seconds);

#endif
