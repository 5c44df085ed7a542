/* ieeedrive.cpp - the IEEE-488 drive family: the 2031 (a 1541-like drive
 * with its bus port on VIA1) and the controller-based 2040, 3040, 4040,
 * 1001, 8050 and 8250 (the DOS processor on two RIOTs, the disks handled
 * by a job controller). Every drive context gets all three bus chips; the
 * model's map decides which ones the DOS sees.
 *
 * On the bus each unit is a party of its own: unit 8 pulls the lines with
 * driver bit 4, units 9, 10 and 11 with 8, 16 and 32, and each drives its
 * own data byte, so that two drives never release each other's lines.
 *
 * The family owns five DOS ROMs, one buffer of the file's exact size
 * each. A ROM is read only once drive start-up allows it (before that the
 * settings just record file names), into a scratch buffer first: a
 * missing or wrongly sized file leaves the ROM, its loaded flag and its
 * name as they were. A loaded ROM goes into the ROM image of every drive
 * whose model uses it. */
#include "drive/ieeedrive.h"

#include <cstdint>
#include <cstring>

#include "drive/driverom.h"
#include "drive/fdc.h"
#include "drive/ieee488.h"
#include "drive/ieeedrivemem.h"
#include "drive/riotd.h"
#include "drive/via1d2031.h"
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "framework/util.h"
#include "machine/riotcore.h"
#include "machine/viacore.h"

/* ------------------------------------------------------------------------ */
/* The ROM store */

#define IEEEDRIVE_ROMS 5
#define IEEEDRIVE_ROM_1001 4 /* the one shared by the 1001, 8050 and 8250 */

static BYTE ieeedrive_rom_2031[0x4000];
static BYTE ieeedrive_rom_2040[0x2000];
static BYTE ieeedrive_rom_3040[0x3000];
static BYTE ieeedrive_rom_4040[0x3000];
static BYTE ieeedrive_rom_1001[0x4000];

/* One DOS ROM: where it comes from and where it goes. */
typedef struct ieeedrive_rom_s {
    const char *label;       /* the ROM in messages */
    const char *models;      /* the models it serves, in messages */
    const char *setting;     /* the file-name setting */
    const char *factory;     /* its factory value */
    const char *option;      /* the file-name option */
    const char *option_help;
    BYTE *data;              /* `size` bytes */
    unsigned int size;
    WORD start;              /* its first address in the drive */
    int loaded;
    char *name;              /* the setting's value */
} ieeedrive_rom_t;

static ieeedrive_rom_t ieeedrive_roms[IEEEDRIVE_ROMS] = {
    {"2031", "2031", "DosName2031", "dos2031", "-dos2031", "Specify name of 2031 DOS ROM image",
     ieeedrive_rom_2031, sizeof ieeedrive_rom_2031, 0xC000, 0, nullptr},
    {"2040", "2040", "DosName2040", "dos2040", "-dos2040", "Specify name of 2040 DOS ROM image",
     ieeedrive_rom_2040, sizeof ieeedrive_rom_2040, 0xE000, 0, nullptr},
    {"3040", "3040", "DosName3040", "dos3040", "-dos3040", "Specify name of 3040 DOS ROM image",
     ieeedrive_rom_3040, sizeof ieeedrive_rom_3040, 0xD000, 0, nullptr},
    {"4040", "4040", "DosName4040", "dos4040", "-dos4040", "Specify name of 4040 DOS ROM image",
     ieeedrive_rom_4040, sizeof ieeedrive_rom_4040, 0xD000, 0, nullptr},
    {"1001", "1001/8050/8250", "DosName1001", "dos1001", "-dos1001",
     "Specify name of 1001/8050/8250 DOS ROM image", ieeedrive_rom_1001,
     sizeof ieeedrive_rom_1001, 0xC000, 0, nullptr},
};

static log_t ieeedrive_rom_log = LOG_INVALID; /* "IEEEDriveROM" */

static void ieeedrive_rom_log_open(void)
{
    if (ieeedrive_rom_log == LOG_INVALID)
        ieeedrive_rom_log = log_open("IEEEDriveROM");
}

/* The ROM a model uses, or -1 outside the family. */
static int ieeedrive_rom_index(unsigned int type)
{
    switch (type) {
    case DRIVE_TYPE_2031:
        return 0;
    case DRIVE_TYPE_2040:
        return 1;
    case DRIVE_TYPE_3040:
        return 2;
    case DRIVE_TYPE_4040:
        return 3;
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return IEEEDRIVE_ROM_1001;
    default:
        return -1;
    }
}

/* The file `name`, of exactly `size` bytes (or two more: a start address
   in front), into dest. 0 or -1. */
static int ieeedrive_rom_file(const char *name, BYTE *dest, unsigned int size)
{
    char *path = nullptr;
    FILE *f = sysfile_open(name, &path, "rb");
    if (f == nullptr)
        return -1;
    long length = util_file_length(f);
    fclose(f);
    lib_free(path);
    if (length != (long)size && length != (long)size + 2)
        return -1;
    return sysfile_load(name, dest, (int)size, (int)size) == (int)size ? 0 : -1;
}

void ieeedrive_rom_setup_image(unsigned int number)
{
    if (!drive_init_done || number >= DRIVE_NUM || drive_contexts[number] == nullptr)
        return;
    drive_t *drive = drive_contexts[number]->drive;
    int index = ieeedrive_rom_index((unsigned int)drive->type);
    if (index < 0)
        return;
    const ieeedrive_rom_t *rom = &ieeedrive_roms[index];
    memcpy(drive->rom + (rom->start & 0x7FFF), rom->data, rom->size);
}

/* ROM `index` from the file `name`; nothing until drive start-up allows
   it. 0, or -1 with the ROM's error logged and everything left as it was. */
static int ieeedrive_rom_load_one(int index, const char *name)
{
    if (!driverom_load_enabled)
        return 0;
    ieeedrive_rom_t *rom = &ieeedrive_roms[index];
    static BYTE scratch[0x4000];
    ieeedrive_rom_log_open();
    if (name == nullptr || ieeedrive_rom_file(name, scratch, rom->size) < 0) {
        log_error(ieeedrive_rom_log,
                  "%s ROM image not found.  Hardware-level %s emulation is not available.",
                  rom->label, rom->models);
        return -1;
    }
    memcpy(rom->data, scratch, rom->size);
    rom->loaded = 1;
    for (unsigned int n = 0; n < DRIVE_NUM; n++)
        if (drive_contexts[n] != nullptr
            && ieeedrive_rom_index((unsigned int)drive_contexts[n]->drive->type) == index)
            ieeedrive_rom_setup_image(n);
    return 0;
}

int ieeedrive_rom_load(void)
{
    int result = 0;
    for (int i = 0; i < IEEEDRIVE_ROMS; i++)
        result = ieeedrive_rom_load_one(i, ieeedrive_roms[i].name != nullptr
                                               ? ieeedrive_roms[i].name
                                               : ieeedrive_roms[i].factory);
    return result;
}

int ieeedrive_rom_read(unsigned int type, WORD addr, BYTE *data)
{
    int index = ieeedrive_rom_index(type);
    if (index < 0)
        return -1;
    const ieeedrive_rom_t *rom = &ieeedrive_roms[index];
    unsigned int offset;
    if (rom->size == 0x3000) { /* 3040, 4040: $D000-$FFFF */
        if (addr < 0xD000)
            return -1;
        offset = addr - 0xD000u;
    } else {                    /* the others repeat over the address space */
        offset = addr & (rom->size - 1);
    }
    *data = rom->data[offset];
    return 0;
}

int ieeedrive_rom_check_loaded(unsigned int type)
{
    if (type == DRIVE_TYPE_NONE)
        return 0;
    if (type == DRIVE_TYPE_ANY) {
        for (const ieeedrive_rom_t &rom : ieeedrive_roms)
            if (rom.loaded)
                return 0;
        return -1;
    }
    int index = ieeedrive_rom_index(type);
    if (index < 0)
        return -1;
    return ieeedrive_roms[index].loaded || !drive_init_done ? 0 : -1;
}

void ieeedrive_rom_do_checksum(unsigned int number) {}

/* ------------------------------------------------------------------------ */
/* Settings and options */

/* An unchanged name loads nothing; a name whose file cannot be loaded is
   refused, and the ROM and the old name stay. */
static int ieeedrive_set_dos_name(const char *value, void *param)
{
    unsigned int index = (unsigned int)(uintptr_t)param;
    if (value == nullptr || index >= IEEEDRIVE_ROMS)
        return -1;
    char **name = &ieeedrive_roms[index].name;
    if (*name != nullptr && strcmp(*name, value) == 0)
        return 0;
    if (ieeedrive_rom_load_one((int)index, value) < 0)
        return -1;
    util_set_string(name, value);
    return 0;
}

int ieeedrive_resources_init(void)
{
    for (unsigned int i = 0; i < IEEEDRIVE_ROMS; i++) {
        ieeedrive_rom_t *rom = &ieeedrive_roms[i];
        resource_t row[] = {{rom->setting, RESOURCE_STRING, rom->factory, &rom->name,
                             ieeedrive_set_dos_name, (void *)(uintptr_t)i},
                            RESOURCE_LIST_END};
        if (resources_register(row) < 0)
            return -1;
    }
    return 0;
}

void ieeedrive_resources_shutdown(void)
{
    for (ieeedrive_rom_t &rom : ieeedrive_roms) {
        lib_free(rom.name);
        rom.name = nullptr;
    }
}

int ieeedrive_cmdline_options_init(void)
{
    for (const ieeedrive_rom_t &rom : ieeedrive_roms) {
        const cmdline_option_t row[] = {{rom.option, OPTION_SETS_RESOURCE, 1, nullptr, nullptr,
                                         rom.setting, 0, "<name>", rom.option_help},
                                        CMDLINE_LIST_END};
        if (cmdline_register_options(row) < 0)
            return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Line drivers: argument non-zero pulls the line */

#define IEEEDRIVE_LINE_DRIVER(n, line)                                                         \
    static void ieeedrive_drv##n##_set_##line(BYTE state)                                      \
    {                                                                                          \
        if (state)                                                                             \
            ieee488_set_##line(IEEE488_DRIVER_DRV##n);                                         \
        else                                                                                   \
            ieee488_clr_##line(IEEE488_RELEASE_DRV##n);                                        \
    }
#define IEEEDRIVE_LINE_DRIVERS(n)                                                              \
    IEEEDRIVE_LINE_DRIVER(n, eoi)                                                              \
    IEEEDRIVE_LINE_DRIVER(n, dav)                                                              \
    IEEEDRIVE_LINE_DRIVER(n, nrfd)                                                             \
    IEEEDRIVE_LINE_DRIVER(n, ndac)

IEEEDRIVE_LINE_DRIVERS(0)
IEEEDRIVE_LINE_DRIVERS(1)
IEEEDRIVE_LINE_DRIVERS(2)
IEEEDRIVE_LINE_DRIVERS(3)

#undef IEEEDRIVE_LINE_DRIVERS
#undef IEEEDRIVE_LINE_DRIVER

/* One unit's operations on the bus. */
typedef struct ieeedrive_driver_s {
    void (*set_bus)(BYTE data);
    void (*set_eoi)(BYTE state);
    void (*set_dav)(BYTE state);
    void (*set_ndac)(BYTE state);
    void (*set_nrfd)(BYTE state);
} ieeedrive_driver_t;

static const ieeedrive_driver_t ieeedrive_drivers[DRIVE_NUM] = {
    {ieee488_drv0_set_bus, ieeedrive_drv0_set_eoi, ieeedrive_drv0_set_dav,
     ieeedrive_drv0_set_ndac, ieeedrive_drv0_set_nrfd},
    {ieee488_drv1_set_bus, ieeedrive_drv1_set_eoi, ieeedrive_drv1_set_dav,
     ieeedrive_drv1_set_ndac, ieeedrive_drv1_set_nrfd},
    {ieee488_drv2_set_bus, ieeedrive_drv2_set_eoi, ieeedrive_drv2_set_dav,
     ieeedrive_drv2_set_ndac, ieeedrive_drv2_set_nrfd},
    {ieee488_drv3_set_bus, ieeedrive_drv3_set_eoi, ieeedrive_drv3_set_dav,
     ieeedrive_drv3_set_ndac, ieeedrive_drv3_set_nrfd},
};

/* ------------------------------------------------------------------------ */
/* Entry points */

void ieeedrive_setup_context(drive_context_t *drv)
{
    const ieeedrive_driver_t *d = &ieeedrive_drivers[drv->number % DRIVE_NUM];
    drv->func->ieee_set_bus = d->set_bus;
    drv->func->ieee_set_eoi = d->set_eoi;
    drv->func->ieee_set_dav = d->set_dav;
    drv->func->ieee_set_ndac = d->set_ndac;
    drv->func->ieee_set_nrfd = d->set_nrfd;
    via1d2031_setup_context(drv);
    riot1d_setup_context(drv);
    riot2d_setup_context(drv);
}

void ieeedrive_init(drive_context_t *drv)
{
    ieeedrive_rom_log_open();
    via1d2031_init(drv);
    fdc_init(drv);
    riot1d_init(drv);
    riot2d_init(drv);
}

void ieeedrive_reset(drive_context_t *drv)
{
    viacore_reset(drv->via1_2031);
    fdc_reset(drv->number, drv->drive->type);
    riotcore_reset(drv->riot1);
    riotcore_reset(drv->riot2);
}

void ieeedrive_shutdown(drive_context_t *drv)
{
    viacore_shutdown(drv->via1_2031);
    riotcore_shutdown(drv->riot1);
    riotcore_shutdown(drv->riot2);
    drv->via1_2031 = nullptr;
    drv->riot1 = nullptr;
    drv->riot2 = nullptr;
}

void ieeedrive_vsync_hook(void) {}

void ieeedrive_set_atn(int state, drive_context_t *drv)
{
    via1d2031_signal_atn(drv->via1_2031, state);
    riot2d_set_atn(drv->riot2, state);
}

int ieeedrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    int type = drv->drive->type;
    if (type == DRIVE_TYPE_2031)
        return viacore_snapshot_write_module(drv->via1_2031, s);
    if (!drive_check_ieee(type))
        return 0;
    if (riotcore_snapshot_write_module(drv->riot1, s) < 0
        || riotcore_snapshot_write_module(drv->riot2, s) < 0)
        return -1;
    return fdc_snapshot_write_module(s, (int)drv->number);
}

int ieeedrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    int type = drv->drive->type;
    if (type == DRIVE_TYPE_2031)
        return viacore_snapshot_read_module(drv->via1_2031, s);
    if (!drive_check_ieee(type))
        return 0;
    if (riotcore_snapshot_read_module(drv->riot1, s) < 0
        || riotcore_snapshot_read_module(drv->riot2, s) < 0)
        return -1;
    return fdc_snapshot_read_module(s, (int)drv->number);
}

int ieeedrive_image_attach(struct diskimage_s *image, unsigned int unit)
{
    return fdc_attach_image(image, unit);
}

int ieeedrive_image_detach(struct diskimage_s *image, unsigned int unit)
{
    return fdc_detach_image(image, unit);
}
