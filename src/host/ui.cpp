/* ui.cpp - the user-interface hooks of the emulation on this host. The
 * emulation never draws a dialog itself: it calls these. Each dialog over
 * the running machine follows one frame (ui_dialog_begin/_end): text mode,
 * which gives the keyboard back to the BIOS handler, the drawing with the
 * text-mode toolkit, then graphics mode again with the program's keyboard
 * handler. Also the drive and tape status for the status bar and the PC
 * keyboard LEDs, and the settings "UseLeds" and "ShowStatusbar".
 *
 * Callers: every subsystem (errors, questions, status), the keyboard
 * handler's menu trap, frame timing (LEDs), start-up and exit. All on the
 * emulation thread, between two emulated instructions. */
#include "host/ui.h"

#include "app/machine.h"
#include "app/main.h"
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "host/host.h"
#include "host/kbdint.h"
#include "host/menu.h"
#include "host/platform/keyboard.h"
#include "host/platform/textscreen.h"
#include "host/statusbar.h"
#include "host/tui.h"
#include "host/video.h"
#include "host/vsync.h"
#include "sound/sound.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/* ------------------------------------------------------------------------
 * State */

ui_status_t ui_status;

static ui_menu_runner_t ui_menu_runner = nullptr; /* the main menu, once it exists */
static int ui_tui_exit_registered = 0;

/* ------------------------------------------------------------------------
 * Keyboard LEDs */

/* The keyboard controller's LED command: 0xED, then the LED byte. The
   controller here answers at once, so the PC's 1 ms pauses are not kept. */
static void ui_write_leds(BYTE leds)
{
    keyboard_controller_write(0xED);
    keyboard_controller_write(leds);
}

void ui_leds_set_warp(int flag)
{
    if (flag)
        ui_status.led_byte |= UI_LED_SCROLL;
    else
        ui_status.led_byte &= (BYTE)~UI_LED_SCROLL;
}

void ui_leds_update(void)
{
    if (ui_status.led_byte == ui_status.led_byte_sent)
        return;
    if (ui_status.use_leds)
        ui_write_leds(ui_status.led_byte);
    ui_status.led_byte_sent = ui_status.led_byte;
}

/* Caps Lock is lit while drive 8's or drive 9's LED is (either one), not
   just as the drive that reported last says. */
static void ui_update_drive_led_bit(void)
{
    if (ui_status.drive_led[0] || ui_status.drive_led[1])
        ui_status.led_byte |= UI_LED_CAPS;
    else
        ui_status.led_byte &= (BYTE)~UI_LED_CAPS;
}

/* ------------------------------------------------------------------------
 * Dialog frame */

void ui_dialog_begin(void)
{
    host_video_to_text_mode();
    kbdint_uninstall();
    tui_init_screen();
    textscreen_show(1);
}

void ui_dialog_end(void)
{
    textscreen_show(0);
    host_video_to_graphics();
    kbdint_reinstall();
}

/* ------------------------------------------------------------------------
 * Menu and dialogs */

void ui_set_menu_runner(ui_menu_runner_t runner)
{
    ui_menu_runner = runner;
}

void ui_enter_menu(int first_key)
{
    /* The device goes quiet while the machine stands still; the next
       frame's flush resumes it. */
    sound_suspend();
    double speed = vsync_avg_speed();
    double fps = vsync_avg_fps();

    if (ui_status.use_leds) {
        /* While the menu runs the LEDs show the BIOS's lock states. */
        BYTE flags = keyboard_bios_flags();
        ui_write_leds((BYTE)((flags >> 4) & 0x07)); /* Scroll, Num, Caps */
    }

    ui_dialog_begin();
    tui_load_cbm_charset(2);
    tui_clear_screen();

    char *title;
    if (speed > 0 && fps > 0)
        title = lib_sprintf_alloc("%s emulator at %d%% speed, %d fps", MACHINE_NAME, (int)speed, (int)fps);
    else
        title = lib_sprintf_alloc("%s emulator", MACHINE_NAME);
    tui_set_attr(TUI_BLACK, TUI_LIGHTGREY, 0);
    tui_put_string(tui_cols() - (int)strlen(title), 0, 0, "%s", title);

    /* The menu shows the settings as they are now. */
    ui_refresh_menu_values();
    if (ui_menu_runner != nullptr)
        ui_menu_runner(first_key);

    ui_dialog_end();
    vsync_suspend_speed_eval();
    if (ui_status.use_leds)
        ui_write_leds(ui_status.led_byte_sent);
    lib_free(title);
}

/* The error box over the machine: text shown unchanged (outside text is
   only ever an argument of "%s", never a format). */
static void ui_error_box(const char *text)
{
    if (!keyboard_input_possible()) {
        /* Without a display nobody sees the box: the log keeps the text. */
        log_error(LOG_GENERAL, "%s", text);
    }
    ui_dialog_begin();
    tui_clear_screen();
    tui_error("%s", text);
    ui_dialog_end();
}

void ui_report_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    ui_error_box(text);
    lib_free(text);
}

int ui_report_cpu_jam(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    ui_error_box(text);
    lib_free(text);
    return 1;
}

int ui_ask_extend_image(void)
{
    ui_dialog_begin();
    tui_clear_screen();
    int answer = tui_confirm("Extend disk image in drive 8 to 40 tracks?  (Y/N)");
    ui_dialog_end();
    return answer;
}

void ui_refresh_menu_values(void)
{
    if (menu_main != nullptr)
        tui_menu_refresh(menu_main);
}

/* ------------------------------------------------------------------------
 * Status reports */

void ui_enable_drive_status(int mask, const int *led_color)
{
    for (int drive = 0; drive < 2; drive++) {
        if (!(mask & (1 << drive)))
            ui_show_drive_led(drive, 0);
        if (led_color != nullptr)
            ui_status.drive_led_color[drive] = led_color[drive];
    }
    ui_status.drive_mask = mask;
    statusbar_draw_drive(0);
    statusbar_draw_drive(1);
}

void ui_show_drive_track(int drive, int base, double half_track)
{
    if (drive < 0 || drive > 1)
        return;
    ui_status.drive_track[drive] = half_track;
    statusbar_draw_drive(drive);
}

void ui_show_drive_led(int drive, int on)
{
    if (drive < 0 || drive > 1)
        return;
    ui_status.drive_led[drive] = on;
    ui_update_drive_led_bit();
    statusbar_draw_drive(drive);
}

void ui_show_drive_image(int drive, const char *name) {}
void ui_show_tape_image(const char *name) {}
void ui_show_playback(void) {}
void ui_show_recording(void) {}

void ui_show_tape_present(int flag)
{
    ui_status.tape_present = flag;
    statusbar_draw_tape();
}

void ui_show_tape_motor(int flag)
{
    ui_status.tape_motor = flag;
    statusbar_draw_tape();
}

void ui_show_tape_control(int state)
{
    ui_status.tape_control = state;
    statusbar_draw_tape();
}

void ui_show_tape_counter(int count)
{
    if (ui_status.tape_counter == count)
        return;
    ui_status.tape_counter = count;
    statusbar_draw_tape();
}

/* ------------------------------------------------------------------------
 * Settings and options */

static int ui_set_use_leds(int value, void *param)
{
    ui_status.use_leds = value;
    return 0;
}

static int ui_set_show_statusbar(int value, void *param)
{
    ui_status.show_statusbar = value;
    if (statusbar_is_shown()) {
        statusbar_erase();
        statusbar_blit();
    } else {
        statusbar_hide();
    }
    return 0;
}

static const resource_t ui_resources[] = {
    {"UseLeds", RESOURCE_INT, 1, &ui_status.use_leds, ui_set_use_leds, nullptr},
    {"ShowStatusbar", RESOURCE_INT, 2, &ui_status.show_statusbar, ui_set_show_statusbar, nullptr},
    RESOURCE_LIST_END,
};

int ui_resources_init(void)
{
    return resources_register(ui_resources);
}

static const cmdline_option_t ui_options[] = {
    {"-leds", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "UseLeds", 1, nullptr,
     "Enable usage of PC keyboard LEDs"},
    {"+leds", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "UseLeds", 0, nullptr,
     "Disable usage of PC keyboard LEDs"},
    {"-statusbar", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "ShowStatusbar", 0, nullptr,
     "Disable the Statusbar"},
    {"+statusbar", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "ShowStatusbar", 1, nullptr,
     "Enable the Statusbar"},
    CMDLINE_LIST_END,
};

int ui_cmdline_options_init(void)
{
    return cmdline_register_options(ui_options);
}

void ui_resources_shutdown(void) {}

/* ------------------------------------------------------------------------
 * Init and shutdown */

int ui_init(int *argc, char **argv)
{
    /* Ctrl-Break (SIGINT) is the program's own: host_set_signals ignores it. */
    statusbar_create();
    return 0;
}

int ui_init_finalize(void)
{
    return 0;
}

int ui_tui_init(void)
{
    log_message(LOG_GENERAL, "Initializing TUI.");
    tui_init_screen();
    log_message(LOG_GENERAL, "Initialized TUI.");
    if (!ui_tui_exit_registered) {
        atexit(ui_tui_exit);
        ui_tui_exit_registered = 1;
    }
    return 0;
}

void ui_tui_exit(void)
{
    statusbar_destroy();
    tui_cursor_normal();
    tui_set_attr(TUI_LIGHTGREY, TUI_BLACK, 0);
    textscreen_set_mode(25);
    printf("ZEMU version " MAIN_VERSION ", the C64 emulator.\n");
    printf("Built from its own sources; see the README for more.\n");
}

void ui_shutdown(void) {}
