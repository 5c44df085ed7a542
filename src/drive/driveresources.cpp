/* driveresources.cpp - the drive core's settings and options. The model
 * setters keep the units consistent: a model needs its bus (IEEE-488 ones
 * the interface cartridge), a dual-drive model on unit 8 takes unit 9 too,
 * the serial bus learns which units are hardware drives, and after drive
 * start-up a model without a loaded ROM is refused. Switching
 * hardware-level emulation off writes every changed track back and lets
 * the virtual drives read the BAM again, since a drive may have changed
 * the disk. The families' own settings register in between (through the
 * machine's drive glue). */
#include "drive/driveresources.h"

#include <cstdint>
#include <string>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driverom.h"
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "machine/c64bus.h"
#include "machine/c64drive.h"
#include "machine/c64iecbus.h"
#include "storage/vdrivebam.h"

/* ------------------------------------------------------------------------ */
/* Drive models */

static void *drive_resources_param(unsigned int number)
{
    return (void *)(uintptr_t)number;
}

static unsigned int drive_resources_number(void *param)
{
    return (unsigned int)(uintptr_t)param;
}

/* The model itself when its bus is there, else the first model of a bus
   that is (a 1551 always ends up a 1541). */
static int drive_resources_bus_type(int type)
{
    int busses = c64_available_busses();
    if (drive_check_bus(type, 0, busses))
        return type;
    if (busses & DRIVE_BUS_IEC)
        return DRIVE_TYPE_1541;
    if (busses & DRIVE_BUS_IEEE488)
        return DRIVE_TYPE_2031;
    return DRIVE_TYPE_NONE;
}

/* After drive start-up a model runs only on its own ROM and map: without
   its ROM the old model stays. */
static int drive_resources_rom_missing(int type, const drive_t *drive)
{
    if (!drive_init_done || type == DRIVE_TYPE_NONE || c64_drive_rom_check_loaded(type) >= 0)
        return 0;
    log_error(drive->log, "Drive type %d not set: its ROM image is not loaded.", type);
    return 1;
}

/* The head's place on a new disk: the middle of a 1541 disk, or of an
   8050 one for the models with 77 tracks. */
static int drive_resources_start_half_track(int type)
{
    switch (type) {
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 76;
    default:
        return 36;
    }
}

/* A known model that fits the buses becomes drive number's. */
static int drive_resources_apply_type(int type, unsigned int number)
{
    drive_context_t *drv = drive_contexts[number];
    drive_t *drive = drv->drive;
    unsigned int unit = number + 8;

    if (type == DRIVE_TYPE_NONE) {
        drive->type = DRIVE_TYPE_NONE;
        drive_disable(drv);
        c64_bus_set_drive_type(unit, 0);
        return 0;
    }
    if (type != drive->type)
        drive_set_half_track(drive_resources_start_half_track(type), drive);
    drive->type = type;
    if (drive_true_emulation) {
        drive->enabled = 1;
        drive_enable(drv);
    }
    /* Whether the type serves on the serial bus, with emulation on or not:
       the factory type is set before "DriveTrueEmulation", whose setter
       does not report the types again. */
    c64_bus_set_drive_type(unit, drive_check_iec(type) ? 1 : 0);
    drive_set_type(type, drv);
    driverom_set_idle_traps(drive);
    c64_drive_idling_method(number);
    return 0;
}

int drive_set_drive8_type(int type)
{
    drive_t *drive = drive_contexts[0]->drive;

    if (!drive_check_known(type))
        return -1;
    type = drive_resources_bus_type(type);
    if (drive_resources_rom_missing(type, drive))
        return -1;
    if (drive_check_dual(type)) {
        log_warning(drive->log, "Dual disk drive disables second emulated drive");
        drive_set_drive_type(DRIVE_TYPE_NONE, 1);
    }
    return drive_resources_apply_type(type, 0);
}

int drive_set_drive_type(int type, unsigned int number)
{
    if (number < 1 || number >= DRIVE_NUM || !drive_check_known(type))
        return -1;
    drive_t *drive = drive_contexts[number]->drive;
    const drive_t *drive8 = drive_contexts[0]->drive;

    type = drive_resources_bus_type(type);
    if (drive8->enabled && drive_check_dual(drive8->type)) {
        log_warning(drive->log, "Dual disk drive disables second emulated drive");
        type = DRIVE_TYPE_NONE;
    }
    if (drive_resources_rom_missing(type, drive))
        return -1;
    return drive_resources_apply_type(type, number);
}

static int drive_set_type_resource(int value, void *param)
{
    unsigned int number = drive_resources_number(param);
    if (number == 0)
        return drive_set_drive8_type(value);
    if (number < DRIVE_NUM)
        return drive_set_drive_type(value, number);
    return -1;
}

static int drive_set_extend_image_policy(int value, void *param)
{
    unsigned int number = drive_resources_number(param);
    if (value < DRIVE_EXTEND_NEVER || value > DRIVE_EXTEND_ACCESS || number >= DRIVE_NUM)
        return -1;
    drive_contexts[number]->drive->extend_policy = value;
    return 0;
}

/* While no drive ROM is loaded there is no hardware drive at all, so the
   bus and the serial traps are told so whatever the setting says; the
   setting keeps its value for the next start. */
int drive_set_true_emulation(int value, void *param)
{
    drive_true_emulation = value;
    c64_bus_set_true_drive(drive_init_done ? value : 0);

    if (value) {
        for (unsigned int i = 0; i < DRIVE_NUM; i++) {
            drive_context_t *drv = drive_contexts[i];
            if (drv->drive->type != DRIVE_TYPE_NONE) {
                drv->drive->enabled = 1;
                drivecpu_resync(drv);
            }
        }
        for (unsigned int i = 0; i < DRIVE_NUM; i++)
            drive_enable(drive_contexts[i]);
    } else {
        for (unsigned int i = 0; i < DRIVE_NUM; i++)
            drive_disable(drive_contexts[i]);
        for (unsigned int i = 0; i < DRIVE_NUM; i++)
            if (drive_contexts[i]->drive->image != nullptr)
                vdrive_bam_reread(i + 8);
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Registration */

/* "Drive<unit><suffix>", an integer setting of drive number. */
static int drive_resources_register_unit(const char *suffix, unsigned int number, int factory,
                                         int *value, resource_set_int_func_t *setter)
{
    std::string name = "Drive" + std::to_string(number + 8) + suffix;
    resource_t table[2] = {
        {name.c_str(), RESOURCE_INT, factory, value, setter, drive_resources_param(number)},
        RESOURCE_LIST_END};
    return resources_register(table);
}

static const resource_t drive_resources_global[] = {
    {"DriveTrueEmulation", RESOURCE_INT, 1, &drive_true_emulation, drive_set_true_emulation,
     nullptr},
    RESOURCE_LIST_END};

int drive_resources_type_init(int default_type)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        if (drive_resources_register_unit("Type", i, i == 0 ? default_type : 0,
                                          &drive_contexts[i]->drive->type,
                                          drive_set_type_resource) < 0)
            return -1;
    }
    return 0;
}

int drive_resources_init(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        if (drive_resources_register_unit("ExtendImagePolicy", i, DRIVE_EXTEND_NEVER,
                                          &drive_contexts[i]->drive->extend_policy,
                                          drive_set_extend_image_policy) < 0)
            return -1;
    }
    if (c64_drive_resources_init() < 0)
        return -1;
    return resources_register(drive_resources_global);
}

void drive_resources_shutdown(void)
{
    c64_drive_resources_shutdown();
}

/* ------------------------------------------------------------------------ */
/* Options */

/* The two options of one unit; every unit's extension option names drive
   8 in its description. */
static int drive_cmdline_options_unit(unsigned int unit)
{
    std::string type_option = "-drive" + std::to_string(unit) + "type";
    std::string type_setting = "Drive" + std::to_string(unit) + "Type";
    std::string extend_option = "-drive" + std::to_string(unit) + "extend";
    std::string extend_setting = "Drive" + std::to_string(unit) + "ExtendImagePolicy";
    const cmdline_option_t table[] = {
        {type_option.c_str(), OPTION_SETS_RESOURCE, 1, nullptr, nullptr, type_setting.c_str(), 0,
         "<type>", "Set drive type (0: no drive)"},
        {extend_option.c_str(), OPTION_SETS_RESOURCE, 1, nullptr, nullptr,
         extend_setting.c_str(), 0, "<method>",
         "Set drive 8 40 track extension policy (0: never, 1: ask, 2: on access)"},
        CMDLINE_LIST_END};
    return cmdline_register_options(table);
}

static const cmdline_option_t drive_cmdline_options_global[] = {
    {"-truedrive", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", 1, nullptr,
     "Enable hardware-level emulation of disk drives"},
    {"+truedrive", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "DriveTrueEmulation", 0, nullptr,
     "Disable hardware-level emulation of disk drives"},
    CMDLINE_LIST_END};

int drive_cmdline_options_init(void)
{
    for (unsigned int unit = 8; unit < 8 + DRIVE_NUM; unit++)
        if (drive_cmdline_options_unit(unit) < 0)
            return -1;
    if (c64_drive_cmdline_options_init() < 0)
        return -1;
    return cmdline_register_options(drive_cmdline_options_global);
}
