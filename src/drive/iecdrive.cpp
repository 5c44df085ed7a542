/* Temporary stand-in until the serial-bus drive family module exists.
 *
 * iecdrive.cpp - the serial-bus family's entry points: unit 8 gets the
 * machine's unit-8 bus operations and units 9 to 11 the second set; every
 * drive context gets the 1541 VIA1, the 1571 CIA and the 1581 CIA, which
 * start, reset, snapshot and shut down with the drive, and the model's
 * memory map (iecdrivemem.cpp), and the WD1770 with its frame step; a
 * released unit's line bytes are $FF, and the ROM checks follow the
 * family's rule (usable before drive start-up, after it only when loaded)
 * over the loaded flags a test sets. No setting or ROM file of the family
 * exists yet. */
#include "drive/iecdrive.h"

#include "drive/ciad.h"
#include "drive/iecbus.h"
#include "drive/iecdrivemem.h"
#include "drive/via1d1541.h"
#include "drive/wd1770.h"
#include "machine/c64iecbus.h"
#include "machine/c64userport.h"
#include "machine/ciacore.h"
#include "machine/viacore.h"

/* 1541, 1541-II, 1570, 1571, 1571CR, 1581 */
static const int iecdrive_types[] = {DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1570,
                                     DRIVE_TYPE_1571, DRIVE_TYPE_1571CR, DRIVE_TYPE_1581};
#define IECDRIVE_MODELS (sizeof iecdrive_types / sizeof iecdrive_types[0])

static int iecdrive_loaded[IECDRIVE_MODELS];

static int iecdrive_model(unsigned int type)
{
    for (unsigned int i = 0; i < IECDRIVE_MODELS; i++)
        if ((unsigned int)iecdrive_types[i] == type)
            return (int)i;
    return -1;
}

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
void iecdrive_idling_method(unsigned int number) {}
void iecdrive_vsync_hook(void)
{
    wd1770_vsync_hook();
}

void iecdrive_port_default(drive_context_t *drv)
{
    iecbus.drv_bus[drv->number + 8] = 0xFF;
    iecbus.drv_data[drv->number + 8] = 0xFF;
}

int iecdrive_rom_load(void)
{
    return 0;
}

void iecdrive_rom_setup_image(unsigned int number) {}

int iecdrive_rom_read(unsigned int type, WORD addr, BYTE *data)
{
    return -1;
}

int iecdrive_rom_check_loaded(unsigned int type)
{
    if (type == DRIVE_TYPE_NONE)
        return 0;
    if (type == DRIVE_TYPE_ANY) {
        for (unsigned int i = 0; i < IECDRIVE_MODELS; i++)
            if (iecdrive_loaded[i])
                return 0;
        return -1;
    }
    int model = iecdrive_model(type);
    if (model < 0)
        return -1;
    return iecdrive_loaded[model] || !drive_init_done ? 0 : -1;
}

void iecdrive_rom_do_checksum(unsigned int number) {}

/* The 1541 family's VIA1, then the 1570/1571's CIA or the 1581's; -1 at
   the first failure. */
static int iecdrive_snapshot_chips(drive_context_t *drv, struct snapshot_s *s,
                                   int (*via)(via_context_t *, struct snapshot_s *),
                                   int (*cia)(cia_context_t *, struct snapshot_s *))
{
    int type = drv->drive->type;
    if (drive_check_iec(type) && type != DRIVE_TYPE_1581 && via(drv->via1_1541, s) < 0)
        return -1;
    if ((type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR)
        && cia(drv->cia_1571, s) < 0)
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
    return -1;
}

int iecdrive_image_detach(struct diskimage_s *image, unsigned int unit)
{
    return -1;
}

int iecdrive_resources_init(void)
{
    return 0;
}

void iecdrive_resources_shutdown(void) {}

int iecdrive_cmdline_options_init(void)
{
    return 0;
}

void iecdrive_rom_standin_set_loaded(int type, int loaded)
{
    int model = iecdrive_model((unsigned int)type);
    if (model >= 0)
        iecdrive_loaded[model] = loaded;
}
