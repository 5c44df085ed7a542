/* cartattach.cpp - the user's side of the expansion port: the four
 * cartridge settings and their start-up gate, the options that attach an
 * image of each type, attaching and detaching an image file, making the
 * attached cartridge the default, and the freeze button.
 *
 * Attaching loads the file into a work buffer (a CRT file through
 * cartcrt.cpp, a raw image by its fixed size) and hands the buffer to
 * cart_attach_from_buffer, which makes the type current and copies the
 * banks. The attach state (requested type and file name, and the glue's
 * type in force) is committed only when that succeeds, so it always
 * describes the cartridge in force.
 *
 * The gate: the factory values run the setters once and leave a bit set
 * for each gated setting; a configuration file that names all of them
 * clears the mask again, and the cartridge it describes is attached once,
 * after the last of them. The gate acts only while the configuration file
 * and the command line are read; cart_init (machine start-up) closes it,
 * and from then on the setters only store their values.
 *
 * The freeze button asserts the "Cartridge" NMI and sets the "Cartridge"
 * alarm three cycles later, which switches the cartridge to its freeze
 * configuration. When the CPU takes the NMI before that alarm (the
 * instruction after the press took two cycles), the main CPU's NMI hook
 * runs the pending freeze before the vector is read, so the vector always
 * comes from the cartridge. The same hook serves the Expert's NMI.
 *
 * Callers: the machine's registration, start-up and shutdown, the options,
 * the menus (attach, detach, set as default, file name, freeze button). */
#include "peripherals/cart.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "machine/maincpu.h"
#include "peripherals/cartcrt.h"
#include "peripherals/cartexpert.h"
#include "peripherals/cartrr.h"
#include "peripherals/ide64.h"

/* ------------------------------------------------------------------------ */
/* State */

/* The cartridge in force, as it was requested; the type in use (for a CRT
   file its hardware type) is the glue's cart_current_type. */
static int cart_attached_type = CARTRIDGE_NONE; /* 0 a CRT file, -1 none */
static char *cart_attached_name;                /* own copy, NULL when none */

/* What the gate attaches when its mask is back at 0: the gated setters'
   values while starting up, else what is attached. */
static int cart_request_type = CARTRIDGE_NONE;
static char *cart_request_name;

/* The settings. */
static int cart_type_setting = CARTRIDGE_NONE; /* "CartridgeType" */
static char *cart_file_setting;                /* "CartridgeFile", own copy */
static int cart_mode_setting;                  /* "CartridgeMode" (the Expert's) */
static int cart_reset_setting = 1;             /* "CartridgeReset" */

/* Gate bits. */
#define CART_GATE_TYPE 1
#define CART_GATE_FILE 2
#define CART_GATE_MODE 4
#define CART_GATE_RESET 8

static int cart_gate_mask;
static int cart_starting_up = 1; /* until cart_init */

/* The freeze button's alarm and NMI source on the main CPU. */
static alarm_t *cart_freeze_alarm_handle;
static unsigned int cart_int_num;
static int cart_int_registered;

/* ------------------------------------------------------------------------ */
/* Loading */

/* Raw images by requested type: exact sizes, or up to the size and
   repeated behind itself (FILL); a length with bit 1 set means a 2-byte
   start address in front (SKIP). */
typedef struct cart_raw_image_s {
    int type;
    size_t size;
    int flags; /* UTIL_FILE_LOAD_* */
} cart_raw_image_t;

#define CART_RAW_SKIP UTIL_FILE_LOAD_SKIP_ADDRESS
#define CART_RAW_FILL (UTIL_FILE_LOAD_SKIP_ADDRESS | UTIL_FILE_LOAD_FILL)

static const cart_raw_image_t cart_raw_images[] = {
    {CARTRIDGE_ACTION_REPLAY, 0x8000, CART_RAW_SKIP},
    {CARTRIDGE_ATOMIC_POWER, 0x8000, CART_RAW_SKIP},
    {CARTRIDGE_SUPER_SNAPSHOT, 0x8000, CART_RAW_SKIP},
    {CARTRIDGE_SUPER_SNAPSHOT_V5, 0x10000, CART_RAW_SKIP},
    {CARTRIDGE_RETRO_REPLAY, 0x10000, CART_RAW_FILL},
    {CARTRIDGE_EPYX_FASTLOAD, 0x2000, CART_RAW_SKIP},
    {CARTRIDGE_GENERIC_8KB, 0x2000, CART_RAW_SKIP},
    {CARTRIDGE_WESTERMANN, 0x4000, CART_RAW_SKIP},
    {CARTRIDGE_WARPSPEED, 0x4000, CART_RAW_SKIP},
    {CARTRIDGE_GENERIC_16KB, 0x4000, CART_RAW_SKIP},
};

/* The IEEE-488 interface's ROM: the first 4 KB of the file. */
#define CART_IEEE488_ROM_SIZE 0x1000

static int cart_load_ieee488(const char *name, BYTE *buffer)
{
    FILE *f = fopen(name, "rb");
    if (f == nullptr)
        return -1;
    size_t n = fread(buffer, 1, CART_IEEE488_ROM_SIZE, f);
    fclose(f);
    return n == CART_IEEE488_ROM_SIZE ? 0 : -1;
}

/* Fills the buffer by requested type; for a CRT file *crt_type gets its
   hardware type. */
static int cart_load_image(int type, const char *name, BYTE *buffer, int *crt_type)
{
    switch (type) {
    case CARTRIDGE_CRT:
        return cart_crt_read(name, buffer, crt_type);
    case CARTRIDGE_IEEE488:
        return cart_load_ieee488(name, buffer);
    case CARTRIDGE_IDE64: /* the ROM, then its disk image */
        return ide64_bin_attach(name, buffer);
    case CARTRIDGE_EXPERT: /* RAM only: nothing to load */
        return cart_expert_attach();
    default:
        break;
    }
    for (const cart_raw_image_t &raw : cart_raw_images)
        if (raw.type == type)
            return load_file(name, buffer, raw.size, raw.flags) == 0 ? 0 : -1;
    return -1; /* only from a CRT file */
}

/* ------------------------------------------------------------------------ */
/* Attach and detach */

/* What is now in force (the name's copy is taken over); "CartridgeType"
   follows it, and the gate would attach the same again. */
static void cart_attach_state_set(int type, char *name)
{
    cart_attached_type = type;
    cart_type_setting = type;
    lib_free(cart_attached_name);
    cart_attached_name = name;
    cart_request_type = type;
    util_set_string(&cart_request_name, name);
}

int cart_attach_image(int type, const char *name)
{
    if (type != CARTRIDGE_EXPERT && (type == CARTRIDGE_NONE || util_string_empty(name) != 0))
        return 0;

    /* The name may be one this module frees on the way (a detach below,
       the setting it came from). */
    char *own_name = name != nullptr ? lib_strdup(name) : nullptr;
    BYTE *buffer = static_cast<BYTE *>(lib_malloc(CART_WORK_BUFFER_SIZE));
    /* Areas no bank fills read the same on every run. */
    memset(buffer, 0xFF, CART_WORK_BUFFER_SIZE);

    if (type != cart_attached_type)
        cart_detach_image();

    int crt_type = CARTRIDGE_NONE;
    int rc = cart_load_image(type, own_name, buffer, &crt_type);
    /* The Expert without a file has no image: its RAM keeps its content. */
    if (rc == 0)
        rc = cart_attach_from_buffer(type == CARTRIDGE_CRT ? crt_type : type,
                                     type == CARTRIDGE_EXPERT ? nullptr : buffer);
    lib_free(buffer);
    if (rc < 0) {
        lib_free(own_name);
        return -1;
    }

    cart_attach_state_set(type, own_name);
    return 0;
}

void cart_detach_image(void)
{
    if (cart_attached_type == CARTRIDGE_NONE)
        return;
    cart_detach_type(cart_current_type);
    cart_attach_state_set(CARTRIDGE_NONE, nullptr);
}

const char *cart_get_file_name(void)
{
    return cart_attached_name;
}

/* ------------------------------------------------------------------------ */
/* Settings and the start-up gate */

int cart_gate_toggle(int bit)
{
    if (!cart_starting_up)
        return 0;
    cart_gate_mask ^= bit;
    if (cart_gate_mask != 0)
        return 0;
    return cart_attach_image(cart_request_type, cart_request_name);
}

static int cart_same_name(const char *a, const char *b)
{
    return strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

/* While starting up, a type or file that no longer describes the attached
   cartridge detaches it (defaults re-applied after a bad configuration
   line leave none behind). */
static int cart_set_type(int value, void *param)
{
    if (cart_starting_up && cart_attached_type != CARTRIDGE_NONE && value != cart_attached_type)
        cart_detach_image();
    cart_type_setting = value;
    if (!cart_starting_up)
        return 0;
    cart_request_type = value;
    return cart_gate_toggle(CART_GATE_TYPE);
}

static int cart_set_file(const char *value, void *param)
{
    if (value == nullptr)
        value = "";
    if (cart_starting_up && cart_attached_type != CARTRIDGE_NONE
        && !cart_same_name(value, cart_attached_name))
        cart_detach_image();
    util_set_string(&cart_file_setting, value);
    if (!cart_starting_up)
        return 0;
    util_set_string(&cart_request_name, value);
    return cart_gate_toggle(CART_GATE_FILE);
}

/* An attached Expert applies a new mode at once. */
static int cart_set_mode(int value, void *param)
{
    cart_mode_setting = value;
    if (cart_current_type == CARTRIDGE_EXPERT)
        cart_expert_apply_mode(value);
    return cart_gate_toggle(CART_GATE_MODE);
}

static int cart_set_reset(int value, void *param)
{
    cart_reset_setting = value;
    return cart_gate_toggle(CART_GATE_RESET);
}

void cart_store_mode(int mode)
{
    cart_mode_setting = mode;
}

int cart_get_mode(void)
{
    return cart_mode_setting;
}

int cart_reset_wanted(void)
{
    return cart_reset_setting != 0;
}

void cart_set_default(void)
{
    cart_type_setting = cart_attached_type;
    util_set_string(&cart_file_setting, cart_attached_type != CARTRIDGE_NONE && cart_attached_name != nullptr
                                            ? cart_attached_name
                                            : "");
    if (!cart_starting_up)
        return;
    cart_request_type = cart_attached_type;
    cart_gate_toggle(CART_GATE_TYPE);
    util_set_string(&cart_request_name, cart_file_setting);
    cart_gate_toggle(CART_GATE_FILE);
}

static const resource_t cart_resources[] = {
    {"CartridgeType", RESOURCE_INT, CARTRIDGE_NONE, &cart_type_setting, cart_set_type, nullptr},
    {"CartridgeFile", RESOURCE_STRING, "", &cart_file_setting, cart_set_file, nullptr},
    {"CartridgeMode", RESOURCE_INT, 0, &cart_mode_setting, cart_set_mode, nullptr},
    {"CartridgeReset", RESOURCE_INT, 1, &cart_reset_setting, cart_set_reset, nullptr},
    RESOURCE_LIST_END};

/* The IDE64's settings come first. */
int cart_resources_init(void)
{
    if (ide64_resources_init() < 0)
        return -1;
    return resources_register(cart_resources) < 0 ? -1 : 0;
}

void cart_resources_shutdown(void)
{
    lib_free(cart_file_setting);
    lib_free(cart_attached_name);
    lib_free(cart_request_name);
    cart_file_setting = cart_attached_name = cart_request_name = nullptr;
    ide64_resources_shutdown();
}

/* ------------------------------------------------------------------------ */
/* Options */

static int cart_option_attach(const char *value, void *param)
{
    return cart_attach_image((int)(intptr_t)param, value);
}

#define CART_ATTACH_OPTION(name, type, text)                                                       \
    {name, OPTION_CALLS_FUNCTION, 1, cart_option_attach, (void *)(intptr_t)(type), nullptr, 0,      \
     "<name>", text}

static const cmdline_option_t cart_options[] = {
    {"-cartreset", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "CartridgeReset", 1, nullptr,
     "Reset machine if a cartridge is attached or detached"},
    {"+cartreset", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "CartridgeReset", 0, nullptr,
     "Do not reset machine if a cartridge is attached or detached"},
    CART_ATTACH_OPTION("-cartcrt", CARTRIDGE_CRT, "Attach CRT cartridge image"),
    CART_ATTACH_OPTION("-cart8", CARTRIDGE_GENERIC_8KB, "Attach generic 8KB cartridge image"),
    CART_ATTACH_OPTION("-cart16", CARTRIDGE_GENERIC_16KB, "Attach generic 16KB cartridge image"),
    CART_ATTACH_OPTION("-cartar", CARTRIDGE_ACTION_REPLAY,
                       "Attach raw 32KB Action Replay cartridge image"),
    CART_ATTACH_OPTION("-cartrr", CARTRIDGE_RETRO_REPLAY,
                       "Attach raw 64KB Retro Replay cartridge image"),
    CART_ATTACH_OPTION("-cartide", CARTRIDGE_IDE64, "Attach raw 64KB IDE64 cartridge image"),
    CART_ATTACH_OPTION("-cartap", CARTRIDGE_ATOMIC_POWER,
                       "Attach raw 32KB Atomic Power cartridge image"),
    CART_ATTACH_OPTION("-cartepyx", CARTRIDGE_EPYX_FASTLOAD,
                       "Attach raw 8KB Epyx fastload cartridge image"),
    CART_ATTACH_OPTION("-cartss4", CARTRIDGE_SUPER_SNAPSHOT,
                       "Attach raw 32KB Super Snapshot cartridge image"),
    CART_ATTACH_OPTION("-cartss5", CARTRIDGE_SUPER_SNAPSHOT_V5,
                       "Attach raw 64KB Super Snapshot cartridge image"),
    CART_ATTACH_OPTION("-cartieee488", CARTRIDGE_IEEE488, "Attach CBM IEEE488 cartridge image"),
    CART_ATTACH_OPTION("-cartwestermann", CARTRIDGE_WESTERMANN,
                       "Attach raw 16KB Westermann learning cartridge image"),
    {"-cartexpert", OPTION_CALLS_FUNCTION, 0, cart_option_attach, (void *)(intptr_t)CARTRIDGE_EXPERT,
     nullptr, 0, nullptr, "Enable expert cartridge"},
    CMDLINE_LIST_END};

/* The IDE64's options come first. */
int cart_cmdline_options_init(void)
{
    if (ide64_cmdline_options_init() < 0)
        return -1;
    return cmdline_register_options(cart_options) < 0 ? -1 : 0;
}

/* ------------------------------------------------------------------------ */
/* Freeze button */

/* Three cycles after the button the cartridge switches to its freeze
   configuration; the NMI stays asserted until its own code releases it. */
static void cart_freeze_alarm(cycle_count_t offset, void *data)
{
    alarm_unset(cart_freeze_alarm_handle);
    cart_freeze(cart_current_type);
}

/* The types with a freeze button. */
static int cart_type_freezes(int type)
{
    switch (type) {
    case CARTRIDGE_ACTION_REPLAY:
    case CARTRIDGE_KCS_POWER:
    case CARTRIDGE_FINAL_III:
    case CARTRIDGE_ATOMIC_POWER:
    case CARTRIDGE_FINAL_I:
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
    case CARTRIDGE_SUPER_SNAPSHOT:
    case CARTRIDGE_RETRO_REPLAY:
        return 1;
    default:
        return 0;
    }
}

/* The Retro Replay's button works only while $DE01 allows it. */
void cart_trigger_freeze(void)
{
    if (!cart_type_freezes(cart_current_type) || !cart_int_registered)
        return;
    if (cart_current_type == CARTRIDGE_RETRO_REPLAY && !cart_rr_freeze_allowed())
        return;
    interrupt_set_nmi(maincpu_int_status, cart_int_num, 1, maincpu_clk);
    alarm_set(cart_freeze_alarm_handle, maincpu_clk + 3);
}

/* Whether the NMI is asserted is the source's own bit, which every CPU
   reset clears. */
void cart_release_freeze(void)
{
    if (cart_int_registered && interrupt_get_nmi(maincpu_int_status, cart_int_num))
        interrupt_set_nmi(maincpu_int_status, cart_int_num, 0, maincpu_clk);
}

void cart_freeze_cancel(void)
{
    if (!cart_int_registered)
        return;
    alarm_unset(cart_freeze_alarm_handle);
    cart_release_freeze();
}

/* The CPU takes an NMI (interrupt_ack_nmi, before the vector is read). A
   freeze still waiting for its alarm is made now: when the instruction
   after the press took two cycles, the NMI is due before the alarm, and
   the vector must come from the cartridge all the same. */
static void cart_nmi_hook(void)
{
    if (cart_freeze_alarm_handle->pending_index >= 0) {
        alarm_unset(cart_freeze_alarm_handle);
        cart_freeze(cart_current_type);
    }
    if (cart_current_type == CARTRIDGE_EXPERT)
        cart_expert_nmi();
}

void cart_cpu_hooks_install(void)
{
    if (!cart_int_registered)
        return;
    int expert = cart_current_type == CARTRIDGE_EXPERT;
    int nmi = expert || cart_type_freezes(cart_current_type);
    interrupt_set_nmi_hook(maincpu_int_status, nmi ? cart_nmi_hook : nullptr);
    interrupt_set_reset_hook(maincpu_int_status, expert ? cart_expert_reset_ack : nullptr);
}

void cart_init(void)
{
    cart_freeze_alarm_handle = alarm_new(maincpu_alarm_context, "Cartridge", cart_freeze_alarm, nullptr);
    cart_int_num = interrupt_add_source(maincpu_int_status, "Cartridge");
    cart_int_registered = 1;
    /* From here on the settings only store their values. */
    cart_starting_up = 0;
}
