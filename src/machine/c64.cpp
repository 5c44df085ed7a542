/* c64.cpp - the Commodore 64 as a whole. The framework's start-up calls in
 * here to register the machine's settings and options, to set up, start,
 * reset, power up and shut down every component in a fixed order; the
 * frame timing runs the per-frame hook once per emulated frame. The video
 * standard and the timing that follows from it live here and are fanned
 * out to every part that depends on them. Also: the Kernal's serial and
 * tape trap tables and a few small services other subsystems reach through
 * the machine. */
#include "machine/c64.h"

#include <cstring>

#include "app/machine.h"
#include "app/main.h"
#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveresources.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/debug.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/traps.h"
#include "framework/util.h"
#include "host/ui.h"
#include "host/platform/rs232.h"
#include "host/video.h"
#include "host/vsync.h"
#include "machine/c1351.h"
#include "machine/c64bus.h"
#include "machine/c64cia1.h"
#include "machine/c64cia2.h"
#include "machine/c64iecbus.h"
#include "machine/c64keyboard.h"
#include "machine/c64tpi.h"
#include "machine/c64userport.h"
#include "machine/kbd.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "machine/psid.h"
#include "monitor/mon.h"
#include "peripherals/acia.h"
#include "peripherals/cart.h"
#include "peripherals/printer.h"
#include "peripherals/reu.h"
#include "peripherals/rsuser.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "storage/attach.h"
#include "storage/autostart.h"
#include "storage/datasette.h"
#include "storage/iecdevice.h"
#include "storage/serial.h"
#include "storage/tape.h"
#include "video/canvas.h"
#include "video/render.h"
#include "video/screenshot.h"
#include "video/vicii.h"
#include "video/videocolor.h"

/* ------------------------------------------------------------------------ */
/* State */

c64_timing_t c64_timing = {C64_PAL_CYCLES_PER_LINE, C64_PAL_CYCLES_PER_FRAME,
                           C64_PAL_CYCLES_PER_SEC, C64_PAL_RFSH_PER_SEC,
                           C64_PAL_SCREEN_LINES};
// The three chip contexts start as null pointers. c64_setup_context fills in the structure before
// c64_init and c64_reset pass its members on, and c64_shutdown sets them back to null.
c64_context_t machine_context = {nullptr, nullptr, nullptr};
// Holds LOG_INVALID until c64_init opens the log.
log_t c64_log = LOG_INVALID;
// The value last accepted by c64_set_video_standard, which compares against it to tell a real
// change from a repeat. The numbers that follow from it are kept apart, in c64_timing.
int c64_video_standard = 0;
int c64_emu_id_enabled = 0;
char *c64_kernal_revision = nullptr;

// The three ROM names are strings owned by this module: null until first set, replaced through
// util_set_string once the loader has accepted the new name, and freed in
// c64_machine_resources_shutdown.
static char *c64_chargen_name = nullptr; /* "ChargenName" */
static char *c64_kernal_name = nullptr;  /* "KernalName" */
static char *c64_basic_name = nullptr;   /* "BasicName" */
// Kept so that c64_vsync_hook, which runs once per frame, calls the user interface only when the
// number of whole seconds has moved on.
static DWORD c64_zsid_last_seconds = 0;  /* play time last shown */

/* ------------------------------------------------------------------------ */
/* Trap tables */

const trap_t c64_serial_traps[] = {
    {"SerialListen", 0xED24, 0xEDAB, {0x20, 0x97, 0xEE}, serial_trap_attention,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"SerialSaListen", 0xED36, 0xEDAB, {0x78, 0x20, 0x8E}, serial_trap_attention,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"SerialSendByte", 0xED40, 0xEDAB, {0x78, 0x20, 0x97}, serial_trap_send,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"SerialReceiveByte", 0xEE13, 0xEDAB, {0x78, 0xA9, 0x00}, serial_trap_receive,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"SerialReady", 0xEEA9, 0xEDAB, {0xAD, 0x00, 0xDD}, serial_trap_ready,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr}};

// The three bytes in each entry are the Kernal code at the first address. For TapeFindHeader, 20
// 41 F8 is JSR $F841 in 6502 code, low byte first, and the second address 0xF732 is 0xF72F + 3,
// just past that call. TapeReceive continues elsewhere, at 0xFC93. The entry with a null name ends
// the table.
const trap_t c64_tape_traps[] = {
    {"TapeFindHeader", 0xF72F, 0xF732, {0x20, 0x41, 0xF8}, tape_find_header_trap,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"TapeReceive", 0xF8A1, 0xFC93, {0x20, 0xBD, 0xFC}, tape_receive_trap,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr}};

/* The Kernal's tape work cells and the pulse thresholds in cycles. */
static const tape_init_t c64_tape_init = {
    0xB2, 0x90, 0x93, 0x29F, 0, 0xC1, 0xAE, 0x277, 0xC6, c64_tape_traps,
    36 * 8, 54 * 8, 55 * 8, 73 * 8, 74 * 8, 100 * 8};

/* ------------------------------------------------------------------------ */
/* Timing */

void c64_apply_timing(int video_standard)
{
    // Fills c64_timing first, because the calls after the switch read their numbers from it. The
    // five values of a standard are assigned together, so a rate from one standard is not mixed
    // with a line count from another.
    switch (video_standard) {
    case MACHINE_SYNC_PAL:
        c64_timing = {C64_PAL_CYCLES_PER_LINE, C64_PAL_CYCLES_PER_FRAME, C64_PAL_CYCLES_PER_SEC,
                      C64_PAL_RFSH_PER_SEC, C64_PAL_SCREEN_LINES};
        break;
    case MACHINE_SYNC_NTSC:
        c64_timing = {C64_NTSC_CYCLES_PER_LINE, C64_NTSC_CYCLES_PER_FRAME, C64_NTSC_CYCLES_PER_SEC,
                      C64_NTSC_RFSH_PER_SEC, C64_NTSC_SCREEN_LINES};
        break;
    case MACHINE_SYNC_NTSCOLD:
        c64_timing = {C64_NTSCOLD_CYCLES_PER_LINE, C64_NTSCOLD_CYCLES_PER_FRAME,
                      C64_NTSCOLD_CYCLES_PER_SEC, C64_NTSCOLD_RFSH_PER_SEC,
                      C64_NTSCOLD_SCREEN_LINES};
        break;
    // An unknown value is only logged: c64_timing keeps its previous contents, and the calls below
    // hand those same numbers out again.
    default:
        log_error(c64_log, "Unknown machine timing.");
        break;
    }

    // Each part is handed only the figures it needs, mostly by value, so writing to c64_timing
    // alone would leave them on the old rates. A new part that depends on the clock rate or the
    // frame length has to be added to this list.
    vsync_set_machine_rates(c64_timing.refresh_rate, c64_timing.cycles_per_second);
    sound_set_machine_parameter(c64_timing.cycles_per_second, c64_timing.cycles_per_frame);
    debug_set_machine_parameter((unsigned int)c64_timing.cycles_per_line,
                                (unsigned int)c64_timing.lines_per_frame);
    drive_set_machine_parameter(c64_timing.cycles_per_second);
    iecdevice_set_cycles_per_second(c64_timing.cycles_per_second);
    sid_set_machine_parameter(c64_timing.cycles_per_second);
    // The guard may not exist yet when the timing is applied. Its base is one whole frame:
    // c64_raster_pos works from remainders of the clock, so its result does not change when a
    // multiple of the frame length is taken off.
    if (maincpu_clk_guard != nullptr)
        clkguard_set_base(maincpu_clk_guard, (unsigned int)c64_timing.cycles_per_frame);
    vicii_change_timing(&c64_timing);
}

void c64_change_timing(int video_standard)
{
    // The new numbers are in place before the reset is requested, so the machine comes up again
    // already running on them.
    c64_apply_timing(video_standard);
    /* Every change of the video standard power-cycles the machine. */
    machine_trigger_reset(MACHINE_RESET_MODE_HARD);
}

int c64_get_cycles_per_second(void)
{
    return c64_timing.cycles_per_second;
}

void c64_raster_pos(unsigned int *line, unsigned int *cycle)
{
    cycle_count_t clk = maincpu_clk;

    *line = (unsigned int)((clk / (cycle_count_t)c64_timing.cycles_per_line)
                           % (cycle_count_t)c64_timing.lines_per_frame);
    *cycle = (unsigned int)(clk % (cycle_count_t)c64_timing.cycles_per_line);
}

/* ------------------------------------------------------------------------ */
/* Per frame */

void c64_vsync_hook(void)
{
    // In this mode the frame hook only keeps the play time and the clock guard going. It returns
    // before the drives, autostart and screenshot recording, and c64_init does not set up the
    // drives or autostart in this mode either.
    if (zsid_mode) {
        // The frame counter is advanced here, so the hook must run exactly once per frame for the
        // time to be right. Frame length and clock rate are passed along because the same number
        // of frames lasts a different time under PAL and NTSC.
        DWORD seconds = psid_play_seconds(psid_increment_frames(),
                                          (DWORD)c64_timing.cycles_per_frame,
                                          (DWORD)c64_timing.cycles_per_second);
        if (seconds != c64_zsid_last_seconds) {
            ui_zsid_display_time(seconds);
            c64_zsid_last_seconds = seconds;
        }
        // Needed on this path too, since the early return skips the call at the end of the
        // function.
        clkguard_prevent_overflow(maincpu_clk_guard);
        return;
    }
    drive_vsync_hook();
    autostart_advance();
    screenshot_record();
    // The result of the main CPU's overflow check goes straight to the drives, so that their
    // clocks are corrected in the same frame and stay in step with the main clock.
    drive_prevent_clk_overflow(clkguard_prevent_overflow(maincpu_clk_guard));
}

/* ------------------------------------------------------------------------ */
/* Services */

void c64_handle_pending_alarms(int write_cycles)
{
    vicii_handle_pending_alarms(write_cycles);
}

void c64_vicii_update_memory_ptrs(void)
{
    vicii_update_memory_ptrs_external();
}

int c64_sid_address_valid(WORD addr)
{
    // Returns 0 for an address that is accepted and -1 for one that is not, so the result must not
    // be tested as a truth value. Both ends of each range count: 0xD420 and 0xDFE0 are accepted,
    // while 0xD400 and 0xD800 are refused.
    if ((addr >= 0xD420 && addr <= 0xD7E0) || (addr >= 0xDE00 && addr <= 0xDFE0))
        return 0;
    return -1;
}

int c64_screenshot(struct screenshot_s *screenshot, void *canvas)
{
    // The machine has a single canvas to offer, the VIC-II's. For any other pointer the function
    // returns -1 and leaves the screenshot structure untouched.
    if (canvas != (void *)vicii_get_canvas())
        return -1;
    vicii_get_screenshot_info(screenshot);
    return 0;
}

int c64_num_keymaps(void)
{
    return 2;
}

/* ------------------------------------------------------------------------ */
/* Settings */

static int c64_set_video_standard(int value, void *param)
{
    // An unknown standard is refused before anything is stored, so c64_apply_timing is not reached
    // with a bad value from this setting.
    if (value != MACHINE_SYNC_PAL && value != MACHINE_SYNC_NTSC && value != MACHINE_SYNC_NTSCOLD)
        return -1;
    // Setting the current standard again is accepted but does nothing. Without this test, every
    // repeated assignment would trigger a hard reset and lose the running program.
    if (value != c64_video_standard) {
        // Stored before the timing change, so code reached from c64_change_timing already sees the
        // new standard.
        c64_video_standard = value;
        c64_change_timing(value);
    }
    return 0;
}

/* A ROM name is taken only when its file loads: a bad name keeps the old
   name and the old image (the loader reads into a scratch buffer), so it
   is never saved into the configuration. Before the machine's memory is
   loaded the loaders do nothing and the name is simply kept. */
static int c64_set_rom_name(const char *value, char **name, int (*load)(const char *))
{
    if (value == nullptr)
        return -1;
    // The same name counts as success without loading again, so a ROM file that has changed on
    // disk is not picked up by setting its name once more.
    if (*name != nullptr && std::strcmp(*name, value) == 0)
        return 0;
    // The load comes before the name is replaced. In the other order a failed load would leave the
    // setting naming a file whose contents are not in memory.
    if (load(value) < 0)
        return -1;
    util_set_string(name, value);
    return 0;
}

// The three ROM setters differ only in the name variable and the loader they pass on; the rules
// for accepting a name are in c64_set_rom_name.
static int c64_set_chargen_name(const char *value, void *param)
{
    return c64_set_rom_name(value, &c64_chargen_name, mem_load_chargen);
}

static int c64_set_kernal_name(const char *value, void *param)
{
    return c64_set_rom_name(value, &c64_kernal_name, mem_load_kernal);
}

static int c64_set_basic_name(const char *value, void *param)
{
    return c64_set_rom_name(value, &c64_basic_name, mem_load_basic);
}

static int c64_set_emu_id(int value, void *param)
{
    // Switching off is handled first, so it succeeds even with a cartridge attached. Switching on
    // is refused while there is one, and any other non-zero value is stored as 1.
    if (value == 0) {
        c64_emu_id_enabled = 0;
        return 0;
    }
    if (cart_current_type != CARTRIDGE_NONE)
        return -1;
    c64_emu_id_enabled = 1;
    return 0;
}

/* Applied at the next Kernal load. */
static int c64_set_kernal_rev(const char *value, void *param)
{
    util_set_string(&c64_kernal_revision, value);
    return 0;
}

// Each entry ties a name and its default to a variable and the setter that checks it. Changes
// should go through the setter: writing c64_video_standard directly, for example, would skip both
// the timing update and the reset. The stereo address is registered here but stored in
// sid_stereo_window; its default, 0xDE00, is the lower end of the second range in
// c64_sid_address_valid.
static const resource_t c64_machine_resources[] = {
    {"MachineVideoStandard", RESOURCE_INT, MACHINE_SYNC_PAL, &c64_video_standard,
     c64_set_video_standard, nullptr},
    {"ChargenName", RESOURCE_STRING, "chargen", &c64_chargen_name, c64_set_chargen_name, nullptr},
    {"KernalName", RESOURCE_STRING, "kernal", &c64_kernal_name, c64_set_kernal_name, nullptr},
    {"BasicName", RESOURCE_STRING, "basic", &c64_basic_name, c64_set_basic_name, nullptr},
    {"EmuID", RESOURCE_INT, 0, &c64_emu_id_enabled, c64_set_emu_id, nullptr},
    {"KernalRev", RESOURCE_STRING, "", &c64_kernal_revision, c64_set_kernal_rev, nullptr},
    {"SidStereoAddressStart", RESOURCE_INT, 0xDE00, &sid_stereo_window.start,
     sid_set_stereo_address, nullptr},
    RESOURCE_LIST_END};

int c64_machine_resources_init(void)
{
    if (resources_register(c64_machine_resources) < 0)
        return -1;
    /* "KeymapIndex", "KeymapSymFile" and "KeymapPosFile". */
    return kbd_resources_init();
}

void c64_machine_resources_shutdown(void)
{
    lib_free(c64_chargen_name);
    lib_free(c64_basic_name);
    lib_free(c64_kernal_name);
    lib_free(c64_kernal_revision);
    // Clearing the pointers matters because c64_set_rom_name compares against the old name
    // whenever it is not null, and would otherwise read freed memory if a setting were assigned
    // again.
    c64_chargen_name = c64_basic_name = c64_kernal_name = c64_kernal_revision = nullptr;
    kbd_resources_shutdown();
}

/* ------------------------------------------------------------------------ */
/* Options */

static const cmdline_option_t c64_machine_options[] = {
    {"-pal", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard", MACHINE_SYNC_PAL,
     nullptr, "Use PAL sync factor"},
    {"-ntsc", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard",
     MACHINE_SYNC_NTSC, nullptr, "Use NTSC sync factor"},
    {"-ntscold", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard",
     MACHINE_SYNC_NTSCOLD, nullptr, "Use old NTSC sync factor"},
    {"-kernal", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "KernalName", 0, "<name>",
     "Specify name of Kernal ROM image"},
    {"-basic", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "BasicName", 0, "<name>",
     "Specify name of BASIC ROM image"},
    {"-chargen", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "ChargenName", 0, "<name>",
     "Specify name of character generator ROM image"},
    {"-emuid", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "EmuID", 1, nullptr,
     "Enable emulator identification"},
    {"+emuid", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "EmuID", 0, nullptr,
     "Disable emulator identification"},
    {"-kernalrev", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "KernalRev", 0, "<revision>",
     "Patch the Kernal ROM to the specified <revision>"},
    CMDLINE_LIST_END};

int c64_machine_cmdline_options_init(void)
{
    if (cmdline_register_options(c64_machine_options) < 0)
        return -1;
    /* "-keymap", "-symkeymap" and "-poskeymap". */
    return kbd_cmdline_options_init();
}

/* ------------------------------------------------------------------------ */
/* Registration */

static int c64_video_resources_init(void)
{
    if (palette_color_resources_init() < 0)
        return -1;
    return canvas_resources_init();
}

int c64_resources_init(void)
{
    /* The buses' virtual devices follow "VirtualDevices" from its first
       value on. */
    traps_set_virtual_devices_hook(c64_bus_set_virtual_devices);
    // The chain stops at the first failure, so the modules after it are left unregistered and the
    // caller gets -1. The order is also the order in which the modules' settings come into being.
    if (traps_resources_init() < 0 || vsync_resources_init() < 0
        || c64_video_resources_init() < 0
        || c64_machine_resources_init() < 0 || reu_resources_init() < 0
        || vicii_resources_init() < 0 || sound_resources_init() < 0 || sid_resources_init() < 0
        || acia_resources_init() < 0 || rs232_resources_init() < 0
        || rsuser_resources_init() < 0 || serial_resources_init() < 0
        || printer_resources_init() < 0 || c1351_resources_init() < 0
        || drive_resources_init() < 0 || datasette_resources_init() < 0
        || cart_resources_init() < 0)
        return -1;
    // The player's own settings are added to the full set above, not used in place of it.
    if (zsid_mode && psid_resources_init() < 0)
        return -1;
    return 0;
}

int c64_cmdline_options_init(void)
{
    // Only sound, SID and player options exist in this mode. The other settings are still
    // registered by c64_resources_init, so they have values, but options such as "-ntsc" are not
    // offered for them.
    if (zsid_mode) {
        if (sound_cmdline_options_init() < 0 || sid_cmdline_options_init() < 0
            || psid_cmdline_options_init() < 0)
            return -1;
        return 0;
    }
    if (traps_cmdline_options_init() < 0 || vsync_cmdline_options_init() < 0
        || host_video_cmdline_options_init() < 0
        || c64_machine_cmdline_options_init() < 0
        || reu_cmdline_options_init() < 0 || vicii_cmdline_options_init() < 0
        || sound_cmdline_options_init() < 0 || sid_cmdline_options_init() < 0
        || acia_cmdline_options_init() < 0 || rs232_cmdline_options_init() < 0
        || rsuser_cmdline_options_init() < 0 || serial_cmdline_options_init() < 0
        || printer_cmdline_options_init() < 0 || c1351_cmdline_options_init() < 0
        || drive_cmdline_options_init() < 0 || datasette_cmdline_options_init() < 0
        || cart_cmdline_options_init() < 0)
        return -1;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Init, reset, shutdown */

void c64_setup_context(void)
{
    cia1_setup_context(&machine_context);
    cia2_setup_context(&machine_context);
    c64tpi_setup_context(&machine_context);
    // The TPI pointer is copied from the global after its setup call has run. It then lives in two
    // places, and c64_shutdown clears both.
    machine_context.tpi = c64tpi_context;
}

void c64_video_init(void)
{
    render_2x_init();
    render_crt_init();
}

int c64_init(void)
{
    c64_log = log_open("C64");

    // Until memory is loaded, the ROM name setters merely keep the name they are given. From here
    // on, a name whose file does not load is refused.
    if (mem_load() < 0)
        return -1;

    // The player needs only its driver. Traps, the serial bus devices, printer, tape, drives and
    // autostart belong to the full machine, and c64_reset and c64_shutdown test the same flag
    // before touching several of them.
    if (zsid_mode) {
        psid_init_driver();
    } else {
        traps_init();
        if (serial_init(c64_serial_traps) < 0)
            return -1;
        serial_init_devices(0xA4);
        attach_init();
        rs232_init();
        c64_rsuser_init();
        printer_init();
        tape_init(&c64_tape_init);
        datasette_init();
        drive_init();
        /* Three seconds of PAL time; the Kernal's cursor blink switch,
           screen line pointer, cursor column and line length. */
        autostart_init(2955744, 1, 0xCC, 0xD1, 0xD3, 0xD5);
    }

    // A missing result from the VIC-II is fatal only when there is a screen to show. In console
    // mode and in the player the machine carries on without one.
    if (vicii_init(0) == nullptr && !console_mode && !zsid_mode)
        return -1;

    // These contexts come from machine_context, so c64_setup_context must have been called before
    // c64_init.
    cia1_init(machine_context.cia1);
    cia2_init(machine_context.cia2);

    if (!zsid_mode) {
        c64tpi_init(machine_context.tpi);
        acia_init();
        c64_restore_key_init();
    }

    /* The monitor: the 6502 description for every CPU, the main CPU's and
       the four drive CPUs' interfaces. */
    static mon_cpu_type_t c64_mon_cpu6502;
    // The list of CPU types ends with a null pointer. It and the description it points to are
    // static, so they remain valid after c64_init returns.
    static mon_cpu_type_t *c64_mon_cpus[] = {&c64_mon_cpu6502, nullptr};
    mon_interface_t *drive_interfaces[DRIVE_NUM];
    mon_cpu6502_init(&c64_mon_cpu6502);
    for (unsigned int dnr = 0; dnr < DRIVE_NUM; dnr++)
        drive_interfaces[dnr] = drivecpu_monitor_interface_get(dnr);
    mon_init(maincpu_monitor_interface_get(), drive_interfaces, c64_mon_cpus);

    vsync_init(c64_vsync_hook);
    // A video standard chosen while the settings were being read has already gone through
    // c64_apply_timing, before vsync_init ran. The rates are therefore handed over again, taken
    // from c64_timing so that they match that choice.
    vsync_set_machine_rates(c64_timing.refresh_rate, c64_timing.cycles_per_second);
    sound_init((unsigned int)c64_timing.cycles_per_second,
               (unsigned int)c64_timing.cycles_per_frame);

    /* Typing starts after one second of machine time. */
    kbdbuf_init(0x277, 0xC6, 10,
                (cycle_count_t)((double)c64_timing.cycles_per_frame * c64_timing.refresh_rate));

    // Console mode builds no user interface at all; otherwise exactly one of the two is set up.
    if (!console_mode) {
        if (zsid_mode)
            ui_zsid_init();
        else
            ui_c64_init();
    }

    if (!zsid_mode) {
        reu_init();
        c1351_init();
        c64_iecbus_init();
        cart_init();
    }
    return 0;
}

void c64_reset(void)
{
    // The parts present in both modes are reset without a test; those that c64_init sets up only
    // for the full machine are kept behind zsid_mode.
    serial_reset();
    ciacore_reset(machine_context.cia1);
    ciacore_reset(machine_context.cia2);
    sid_reset();
    if (!zsid_mode) {
        tpicore_reset(machine_context.tpi);
        acia_reset();
        rs232_reset();
        rsuser_reset();
        printer_reset();
    }
    vicii_reset();
    if (zsid_mode) {
        // The tune is prepared after the CIAs, the SID and the VIC-II have been reset, so that
        // those resets cannot undo what it sets up. The return skips the cartridge, drives,
        // datasette and REU.
        psid_init_tune();
        return;
    }
    cart_reset();
    drive_reset();
    datasette_reset();
    reu_reset();
}

void c64_power_up(void)
{
    vicii_powerup();
}

void c64_shutdown(void)
{
    // Skipped in the player because attach_init was not called there.
    if (!zsid_mode)
        attach_detach_all();
    tape_image_detach(1);
    cart_detach_image();
    ciacore_shutdown(machine_context.cia1);
    ciacore_shutdown(machine_context.cia2);
    // Each CIA context is reachable both through machine_context and through its own global. Both
    // are cleared after the shutdown calls, so no pointer to a closed chip remains.
    machine_context.cia1 = machine_context.cia2 = nullptr;
    cia1_context = cia2_context = nullptr;
    // The TPI is shut down only if a context was set up; clearing the pointers afterwards also
    // keeps a second call from shutting it down twice.
    if (machine_context.tpi != nullptr)
        tpicore_shutdown(machine_context.tpi);
    machine_context.tpi = nullptr;
    c64tpi_context = nullptr;
    vicii_shutdown();
    reu_shutdown();
    if (zsid_mode)
        ui_zsid_shutdown();
    ui_c64_shutdown();
}

void c64_resources_shutdown(void)
{
    // This releases what the settings hold, including the ROM names, so it belongs after the last
    // use of any setting. Not every module registered in c64_resources_init has a call here; one
    // that starts to own memory for its settings needs a line added.
    serial_shutdown();
    canvas_resources_shutdown();
    c64_machine_resources_shutdown();
    reu_resources_shutdown();
    sound_resources_shutdown();
    rs232_resources_shutdown();
    printer_resources_shutdown();
    drive_resources_shutdown();
    cart_resources_shutdown();
}
