/* iecdrive.cpp - the serial-bus drive family: 1541, 1541-II, 1570, 1571,
 * 1571CR and 1581.
 *
 * Entry points: unit 8 gets the machine's unit-8 bus operations and units
 * 9 to 11 the second set; every drive context gets the 1541 VIA1, the
 * 1571 CIA and the 1581 CIA, which start, reset, snapshot and shut down
 * with the drive, the model's memory map (iecdrivemem.cpp), and the
 * WD1770 with its frame step and the D81 images.
 *
 * Settings per unit: the parallel cable, the idle method (method 2
 * patches the 1541's ROM image so that its idle loop is skipped, the
 * others put the original bytes back) and the five 8 KB RAM expansions.
 *
 * ROM store: one 32 KB buffer per model with its loaded flag and the size
 * of the file (a 16 KB 1541 ROM lies at the end of its buffer and appears
 * twice in the drive, at $8000 and $C000). The files are read only once
 * drive start-up enables loading. A load reads into a scratch buffer and
 * changes the store only when it succeeds, so a failed reload leaves the
 * model's ROM, its size and its file name as they were. */
#include "drive/iecdrive.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "drive/ciad.h"
#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/driverom.h"
#include "drive/iecbus.h"
#include "drive/iecdrivemem.h"
#include "drive/via1d1541.h"
#include "drive/wd1770.h"
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "framework/util.h"
#include "machine/c64iecbus.h"
#include "machine/c64userport.h"
#include "machine/ciacore.h"
#include "machine/viacore.h"

/* ------------------------------------------------------------------------ */
/* Models and ROM store */

#define IECDRIVE_ROM_16K 0x4000
#define IECDRIVE_1541_SUM 1988651UL /* byte sum of the known 1541 ROM */

typedef struct iecdrive_model_s {
    int type;
    const char *label;          /* in the log and the option's help */
    const char *setting;        /* the file-name setting */
    const char *factory;        /* its factory value */
    const char *option;         /* the file-name option */
    const char *option_setting; /* the setting as the option names it */
    const char *option_help;
    int min_size; /* 16 KB or 32 KB; the most is 32 KB */
} iecdrive_model_t;

static const iecdrive_model_t iecdrive_models[] = {
    {DRIVE_TYPE_1541, "1541", "DosName1541", "dos1541", "-dos1541", "DosName1541",
     "Specify name of 1541 DOS ROM image", IECDRIVE_ROM_16K},
    {DRIVE_TYPE_1541II, "1541-II", "DosName1541ii", "d1541II", "-dos1541II", "DosName1541II",
     "Specify name of 1541-II DOS ROM image", IECDRIVE_ROM_16K},
    {DRIVE_TYPE_1570, "1570", "DosName1570", "dos1570", "-dos1570", "DosName1570",
     "Specify name of 1570 DOS ROM image", DRIVE_ROM_SIZE},
    {DRIVE_TYPE_1571, "1571", "DosName1571", "dos1571", "-dos1571", "DosName1571",
     "Specify name of 1571 DOS ROM image", DRIVE_ROM_SIZE},
    {DRIVE_TYPE_1571CR, "1571CR", "DosName1571cr", "d1571cr", "-dos1571cr", "DosName1571cr",
     "Specify name of 1571CR DOS ROM image", DRIVE_ROM_SIZE},
    {DRIVE_TYPE_1581, "1581", "DosName1581", "dos1581", "-dos1581", "DosName1581",
     "Specify name of 1581 DOS ROM image", DRIVE_ROM_SIZE},
};
#define IECDRIVE_MODELS (sizeof iecdrive_models / sizeof iecdrive_models[0])

typedef struct iecdrive_rom_s {
    BYTE image[DRIVE_ROM_SIZE]; /* a shorter file lies at the end */
    int loaded;
    int size; /* bytes of the file, 0 before the first load */
} iecdrive_rom_t;

static iecdrive_rom_t iecdrive_roms[IECDRIVE_MODELS];
static BYTE iecdrive_rom_scratch[DRIVE_ROM_SIZE];
static char *iecdrive_dos_names[IECDRIVE_MODELS]; /* the "DosName*" values */

static log_t iecdrive_rom_log = LOG_INVALID; /* "IECDriveROM" */

static void iecdrive_rom_log_open(void)
{
    if (iecdrive_rom_log == LOG_INVALID)
        iecdrive_rom_log = log_open("IECDriveROM");
}

static int iecdrive_model(unsigned int type)
{
    for (unsigned int i = 0; i < IECDRIVE_MODELS; i++)
        if ((unsigned int)iecdrive_models[i].type == type)
            return (int)i;
    return -1;
}

/* ------------------------------------------------------------------------ */
/* Entry points */

void iecdrive_setup_context(drive_context_t *drv)
{
    if (drv->number == 0) {
        drv->func->iec_write = c64_iecbus_drive8_write;
        drv->func->iec_read = c64_iecbus_drive8_read;
        drv->func->cable_write = c64_parallel_cable_drive8_write;
    } else {
        drv->func->iec_write = c64_iecbus_drive9_write;
        drv->func->iec_read = c64_iecbus_drive9_read;
        drv->func->cable_write = c64_parallel_cable_drive9_write;
    }
    via1d1541_setup_context(drv);
    cia1571_setup_context(drv);
    cia1581_setup_context(drv);
}

void iecdrive_init(drive_context_t *drv)
{
    iecdrive_rom_log_open();
    via1d1541_init(drv);
    cia1571_init(drv);
    cia1581_init(drv);
    wd1770_init(drv);
}

void iecdrive_reset(drive_context_t *drv)
{
    viacore_reset(drv->via1_1541);
    ciacore_reset(drv->cia_1571);
    ciacore_reset(drv->cia_1581);
    wd1770_reset(drv);
}

void iecdrive_shutdown(drive_context_t *drv)
{
    viacore_shutdown(drv->via1_1541);
    ciacore_shutdown(drv->cia_1571);
    ciacore_shutdown(drv->cia_1581);
    drv->via1_1541 = nullptr;
    drv->cia_1571 = nullptr;
    drv->cia_1581 = nullptr;
    iecdrive_mem_shutdown(drv);
}

static void *iecdrive_param(unsigned int number, unsigned int block);
static int iecdrive_set_idle_method(int value, void *param);

/* The setting's setter with the value it holds: the ROM image is patched
   or restored for the drive's current type. */
void iecdrive_idling_method(unsigned int number)
{
    if (number >= DRIVE_NUM || drive_contexts[number] == nullptr)
        return;
    iecdrive_set_idle_method(drive_contexts[number]->drive->idle_method, iecdrive_param(number, 0));
}

void iecdrive_vsync_hook(void)
{
    wd1770_vsync_hook();
}

void iecdrive_port_default(drive_context_t *drv)
{
    iecbus.drv_bus[drv->number + 8] = 0xFF;
    iecbus.drv_data[drv->number + 8] = 0xFF;
}

/* ------------------------------------------------------------------------ */
/* Snapshots and images */

/* The 1541 family's VIA1, then the 1570/1571's CIA or the 1581's; -1 at
   the first failure. */
static int iecdrive_snapshot_chips(drive_context_t *drv, struct snapshot_s *s,
                                   int (*via)(via_context_t *, struct snapshot_s *),
                                   int (*cia)(cia_context_t *, struct snapshot_s *))
{
    int type = drv->drive->type;
    if (drive_check_iec(type) && type != DRIVE_TYPE_1581 && via(drv->via1_1541, s) < 0)
        return -1;
    if ((type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR) &&
        cia(drv->cia_1571, s) < 0)
        return -1;
    if (type == DRIVE_TYPE_1581 && cia(drv->cia_1581, s) < 0)
        return -1;
    return 0;
}

int iecdrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    return iecdrive_snapshot_chips(drv, s, viacore_snapshot_write_module,
                                   ciacore_snapshot_write_module);
}

int iecdrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    return iecdrive_snapshot_chips(drv, s, viacore_snapshot_read_module,
                                   ciacore_snapshot_read_module);
}

int iecdrive_image_attach(struct diskimage_s *image, unsigned int unit)
{
    return wd1770_attach_image(image, unit);
}

int iecdrive_image_detach(struct diskimage_s *image, unsigned int unit)
{
    return wd1770_detach_image(image, unit);
}

/* ------------------------------------------------------------------------ */
/* ROMs */

static unsigned long iecdrive_rom_sum(const iecdrive_rom_t *rom)
{
    unsigned long sum = 0;
    for (int i = DRIVE_ROM_SIZE - rom->size; i < DRIVE_ROM_SIZE; i++)
        sum += rom->image[i];
    return sum;
}

static void iecdrive_rom_check_sum(void)
{
    const iecdrive_rom_t *rom = &iecdrive_roms[0];
    unsigned long sum = iecdrive_rom_sum(rom);
    if (sum != IECDRIVE_1541_SUM)
        log_warning(iecdrive_rom_log, "Unknown 1541 ROM image.  Sum: %lu.", sum);
}

/* Loads model's ROM from the file `name` and gives it to every drive of
   that model, with its idle patches. Nothing changes when the file cannot
   be loaded. 0, or -1 when it cannot. */
static int iecdrive_rom_load_model(unsigned int model, const char *name)
{
    const iecdrive_model_t *m = &iecdrive_models[model];
    iecdrive_rom_t *rom = &iecdrive_roms[model];

    if (!driverom_load_enabled)
        return 0;
    iecdrive_rom_log_open();
    memset(iecdrive_rom_scratch, 0, sizeof iecdrive_rom_scratch);
    int size = name != nullptr
                   ? sysfile_load(name, iecdrive_rom_scratch, m->min_size, DRIVE_ROM_SIZE)
                   : -1;
    if (size < 0) {
        log_error(iecdrive_rom_log,
                  "%s ROM image not found.  Hardware-level %s emulation is not available.",
                  m->label, m->label);
        return -1;
    }
    memcpy(rom->image, iecdrive_rom_scratch, sizeof rom->image);
    rom->size = size;
    rom->loaded = 1;
    if (m->type == DRIVE_TYPE_1541)
        iecdrive_rom_check_sum();

    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        if (drive_contexts[i] == nullptr || drive_contexts[i]->drive->type != m->type)
            continue;
        iecdrive_rom_setup_image(i);
        /* The saved idle bytes must be the new ROM's. */
        if (drive_init_done)
            driverom_set_idle_traps(drive_contexts[i]->drive);
    }
    return 0;
}

int iecdrive_rom_load(void)
{
    int result = 0;
    for (unsigned int i = 0; i < IECDRIVE_MODELS; i++)
        result = iecdrive_rom_load_model(i, iecdrive_dos_names[i] != nullptr
                                                ? iecdrive_dos_names[i]
                                                : iecdrive_models[i].factory);
    return result;
}

void iecdrive_rom_setup_image(unsigned int number)
{
    if (!drive_init_done || number >= DRIVE_NUM || drive_contexts[number] == nullptr)
        return;
    drive_t *drive = drive_contexts[number]->drive;
    int model = iecdrive_model((unsigned int)drive->type);
    if (model < 0)
        return;
    const iecdrive_rom_t *rom = &iecdrive_roms[model];
    if ((drive->type == DRIVE_TYPE_1541 || drive->type == DRIVE_TYPE_1541II) &&
        rom->size <= IECDRIVE_ROM_16K) {
        const BYTE *upper = rom->image + DRIVE_ROM_SIZE - IECDRIVE_ROM_16K;
        memcpy(drive->rom, upper, IECDRIVE_ROM_16K);
        memcpy(drive->rom + IECDRIVE_ROM_16K, upper, IECDRIVE_ROM_16K);
    } else {
        memcpy(drive->rom, rom->image, DRIVE_ROM_SIZE);
    }
}

int iecdrive_rom_read(unsigned int type, WORD addr, BYTE *data)
{
    int model = iecdrive_model(type);
    if (model < 0)
        return -1;
    *data = iecdrive_roms[model].image[addr & 0x7FFF];
    return 0;
}

int iecdrive_rom_check_loaded(unsigned int type)
{
    if (type == DRIVE_TYPE_NONE)
        return 0;
    if (type == DRIVE_TYPE_ANY) {
        for (unsigned int i = 0; i < IECDRIVE_MODELS; i++)
            if (iecdrive_roms[i].loaded)
                return 0;
        return -1;
    }
    int model = iecdrive_model(type);
    if (model < 0)
        return -1;
    return iecdrive_roms[model].loaded || !drive_init_done ? 0 : -1;
}

void iecdrive_rom_do_checksum(unsigned int number)
{
    if (number >= DRIVE_NUM || drive_contexts[number] == nullptr ||
        drive_contexts[number]->drive->type != DRIVE_TYPE_1541 || !iecdrive_roms[0].loaded)
        return;
    iecdrive_rom_log_open();
    iecdrive_rom_check_sum();
}

/* ------------------------------------------------------------------------ */
/* Settings */

/* The parameter of a unit's setter: drive number, and the RAM block. */
static void *iecdrive_param(unsigned int number, unsigned int block)
{
    return (void *)(uintptr_t)(number * DRIVE_RAM_BLOCKS + block);
}

static drive_t *iecdrive_param_drive(void *param)
{
    unsigned int number = (unsigned int)(uintptr_t)param / DRIVE_RAM_BLOCKS;
    return number < DRIVE_NUM ? drive_contexts[number]->drive : nullptr;
}

static int iecdrive_set_parallel_cable(int value, void *param)
{
    drive_t *drive = iecdrive_param_drive(param);
    if (drive == nullptr)
        return -1;
    drive->parallel_cable = value;
    return 0;
}

static int iecdrive_set_idle_method(int value, void *param)
{
    drive_t *drive = iecdrive_param_drive(param);
    if (drive == nullptr || value < DRIVE_IDLE_NO_IDLE || value > DRIVE_IDLE_TRAP_IDLE)
        return -1;
    drive->idle_method = value;
    if (drive_init_done && drive->type == DRIVE_TYPE_1541) {
        if (value == DRIVE_IDLE_TRAP_IDLE)
            driverom_idle_patch_1541(drive);
        else
            driverom_idle_restore_1541(drive);
    }
    return 0;
}

static int iecdrive_set_ram(int value, void *param)
{
    drive_t *drive = iecdrive_param_drive(param);
    if (drive == nullptr)
        return -1;
    unsigned int number = (unsigned int)drive->number;
    drive->ram_switches[(uintptr_t)param % DRIVE_RAM_BLOCKS] = value;
    /* Before start-up the drive's map is built once the ROMs are in. */
    if (drive_init_done && drive->type != DRIVE_TYPE_NONE) {
        drivemem_init(drive_contexts[number], drive->type);
        drivecpu_set_bank_base(drive_contexts[number]);
    }
    return 0;
}

/* An unchanged name loads nothing; a name whose file cannot be loaded is
   refused, and the model keeps its ROM and its old name. */
static int iecdrive_set_dos_name(const char *value, void *param)
{
    unsigned int model = (unsigned int)(uintptr_t)param;
    if (value == nullptr || model >= IECDRIVE_MODELS)
        return -1;
    char **name = &iecdrive_dos_names[model];
    if (*name != nullptr && strcmp(*name, value) == 0)
        return 0;
    if (iecdrive_rom_load_model(model, value) < 0)
        return -1;
    util_set_string(name, value);
    return 0;
}

static const char *const iecdrive_ram_suffix[DRIVE_RAM_BLOCKS] = {"2000", "4000", "6000", "8000",
                                                                  "A000"};

static int iecdrive_resources_unit(unsigned int number)
{
    drive_t *drive = drive_contexts[number]->drive;
    std::string unit = "Drive" + std::to_string(number + 8);
    std::string cable = unit + "ParallelCable";
    std::string idle = unit + "IdleMethod";
    resource_t table[] = {{cable.c_str(), RESOURCE_INT, 0, &drive->parallel_cable,
                           iecdrive_set_parallel_cable, iecdrive_param(number, 0)},
                          {idle.c_str(), RESOURCE_INT, DRIVE_IDLE_TRAP_IDLE, &drive->idle_method,
                           iecdrive_set_idle_method, iecdrive_param(number, 0)},
                          RESOURCE_LIST_END};
    if (resources_register(table) < 0)
        return -1;
    for (unsigned int b = 0; b < DRIVE_RAM_BLOCKS; b++) {
        std::string ram = unit + "RAM" + iecdrive_ram_suffix[b];
        resource_t row[] = {{ram.c_str(), RESOURCE_INT, 0, &drive->ram_switches[b],
                             iecdrive_set_ram, iecdrive_param(number, b)},
                            RESOURCE_LIST_END};
        if (resources_register(row) < 0)
            return -1;
    }
    return 0;
}

int iecdrive_resources_init(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++)
        if (iecdrive_resources_unit(i) < 0)
            return -1;
    for (unsigned int m = 0; m < IECDRIVE_MODELS; m++) {
        resource_t row[] = {{iecdrive_models[m].setting, RESOURCE_STRING,
                             iecdrive_models[m].factory, &iecdrive_dos_names[m],
                             iecdrive_set_dos_name, (void *)(uintptr_t)m},
                            RESOURCE_LIST_END};
        if (resources_register(row) < 0)
            return -1;
    }
    return 0;
}

void iecdrive_resources_shutdown(void)
{
    for (char *&name : iecdrive_dos_names) {
        lib_free(name);
        name = nullptr;
    }
}

/* ------------------------------------------------------------------------ */
/* Options */

/* The help keeps the texts it is given. */
static const char *const iecdrive_ram_help[DRIVE_RAM_BLOCKS][2] = {
    {"Enable 8KB RAM expansion from $2000-$3FFF", "Disable 8KB RAM expansion from $2000-$3FFF"},
    {"Enable 8KB RAM expansion from $4000-$5FFF", "Disable 8KB RAM expansion from $4000-$5FFF"},
    {"Enable 8KB RAM expansion from $6000-$7FFF", "Disable 8KB RAM expansion from $6000-$7FFF"},
    {"Enable 8KB RAM expansion from $8000-$9FFF", "Disable 8KB RAM expansion from $8000-$9FFF"},
    {"Enable 8KB RAM expansion from $A000-$BFFF", "Disable 8KB RAM expansion from $A000-$BFFF"},
};

static int iecdrive_cmdline_options_unit(unsigned int unit)
{
    std::string u = std::to_string(unit);
    std::string cable = "Drive" + u + "ParallelCable";
    std::string idle = "Drive" + u + "IdleMethod";
    std::string on_cable = "-parallel" + u, off_cable = "+parallel" + u;
    std::string idle_option = "-drive" + u + "idle";
    const cmdline_option_t table[] = {
        {on_cable.c_str(), OPTION_SETS_RESOURCE, 0, nullptr, nullptr, cable.c_str(), 1, nullptr,
         "Enable SpeedDOS-compatible parallel cable"},
        {off_cable.c_str(), OPTION_SETS_RESOURCE, 0, nullptr, nullptr, cable.c_str(), 0, nullptr,
         "Disable SpeedDOS-compatible parallel cable"},
        {idle_option.c_str(), OPTION_SETS_RESOURCE, 1, nullptr, nullptr, idle.c_str(), 0,
         "<method>", "Set drive idling method (0: no traps, 1: skip cycles, 2: trap idle)"},
        CMDLINE_LIST_END};
    if (cmdline_register_options(table) < 0)
        return -1;
    for (unsigned int b = 0; b < DRIVE_RAM_BLOCKS; b++) {
        std::string lower = iecdrive_ram_suffix[b];
        for (char &c : lower)
            c = (char)std::tolower((unsigned char)c);
        std::string ram = "Drive" + u + "RAM" + iecdrive_ram_suffix[b];
        std::string on = "-drive" + u + "ram" + lower, off = "+drive" + u + "ram" + lower;
        const cmdline_option_t row[] = {{on.c_str(), OPTION_SETS_RESOURCE, 0, nullptr, nullptr,
                                         ram.c_str(), 1, nullptr, iecdrive_ram_help[b][0]},
                                        {off.c_str(), OPTION_SETS_RESOURCE, 0, nullptr, nullptr,
                                         ram.c_str(), 0, nullptr, iecdrive_ram_help[b][1]},
                                        CMDLINE_LIST_END};
        if (cmdline_register_options(row) < 0)
            return -1;
    }
    return 0;
}

int iecdrive_cmdline_options_init(void)
{
    for (unsigned int unit = 8; unit < 8 + DRIVE_NUM; unit++)
        if (iecdrive_cmdline_options_unit(unit) < 0)
            return -1;
    for (const iecdrive_model_t &m : iecdrive_models) {
        const cmdline_option_t row[] = {{m.option, OPTION_SETS_RESOURCE, 1, nullptr, nullptr,
                                         m.option_setting, 0, "<name>", m.option_help},
                                        CMDLINE_LIST_END};
        if (cmdline_register_options(row) < 0)
            return -1;
    }
    return 0;
}
