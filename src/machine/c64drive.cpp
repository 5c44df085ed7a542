/* c64drive.cpp - the machine's drive glue. This machine has both drive
 * families: the serial-bus family (1541 to 1581) and, behind the IEEE-488
 * interface cartridge, the IEEE-488 family (2031 to 8250). Every drive
 * context carries the chips of all models; each entry point here is
 * handed to the serial-bus family, then to VIA2, then to the IEEE-488
 * family, and the model decides which chips a drive uses. Called by the
 * drive core, its settings and the snapshot code. */
#include "machine/c64drive.h"

#include "drive/driveresources.h"
#include "drive/iecdrive.h"
#include "drive/ieeedrive.h"
#include "drive/via2d.h"

/* ------------------------------------------------------------------------ */
/* Chips and maps */

void c64_drive_setup_context(drive_context_t *drv)
{
    iecdrive_setup_context(drv);
    via2d_setup_context(drv);
    ieeedrive_setup_context(drv);
}

void c64_drive_init(drive_context_t *drv)
{
    iecdrive_init(drv);
    via2d_init(drv);
    ieeedrive_init(drv);
}

void c64_drive_shutdown(drive_context_t *drv)
{
    iecdrive_shutdown(drv);
    via2d_shutdown(drv);
    ieeedrive_shutdown(drv);
}

void c64_drive_reset(drive_context_t *drv)
{
    iecdrive_reset(drv);
    via2d_reset(drv);
    ieeedrive_reset(drv);
}

void c64_drive_mem_init(drive_context_t *drv, int type)
{
    iecdrive_mem_init(drv, type);
    ieeedrive_mem_init(drv, type);
}

void c64_drive_port_default(drive_context_t *drv)
{
    iecdrive_port_default(drv);
}

void c64_drive_idling_method(unsigned int number)
{
    iecdrive_idling_method(number);
}

void c64_drive_vsync_hook(void)
{
    iecdrive_vsync_hook();
    ieeedrive_vsync_hook();
}

/* ------------------------------------------------------------------------ */
/* Images */

int c64_drive_image_attach(struct diskimage_s *image, unsigned int unit)
{
    return iecdrive_image_attach(image, unit) & ieeedrive_image_attach(image, unit);
}

int c64_drive_image_detach(struct diskimage_s *image, unsigned int unit)
{
    return iecdrive_image_detach(image, unit) & ieeedrive_image_detach(image, unit);
}

/* ------------------------------------------------------------------------ */
/* Settings and options */

int c64_drive_resources_init(void)
{
    if (drive_resources_type_init(DRIVE_TYPE_1541) < 0 || iecdrive_resources_init() < 0
        || ieeedrive_resources_init() < 0)
        return -1;
    return 0;
}

void c64_drive_resources_shutdown(void)
{
    iecdrive_resources_shutdown();
    ieeedrive_resources_shutdown();
}

int c64_drive_cmdline_options_init(void)
{
    if (iecdrive_cmdline_options_init() < 0 || ieeedrive_cmdline_options_init() < 0)
        return -1;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* ROMs */

void c64_drive_rom_load(void)
{
    iecdrive_rom_load();
    ieeedrive_rom_load();
}

void c64_drive_rom_setup_image(unsigned int number)
{
    iecdrive_rom_setup_image(number);
    ieeedrive_rom_setup_image(number);
}

int c64_drive_rom_read(unsigned int type, WORD address, BYTE *data)
{
    if (iecdrive_rom_read(type, address, data) == 0)
        return 0;
    return ieeedrive_rom_read(type, address, data);
}

int c64_drive_rom_check_loaded(unsigned int type)
{
    if (iecdrive_rom_check_loaded(type) == 0 || ieeedrive_rom_check_loaded(type) == 0)
        return 0;
    return -1;
}

void c64_drive_rom_do_checksum(unsigned int number)
{
    iecdrive_rom_do_checksum(number);
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

int c64_drive_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    if (iecdrive_snapshot_write(drv, s) < 0 || via2d_snapshot_write_module(drv, s) < 0
        || ieeedrive_snapshot_write(drv, s) < 0)
        return -1;
    return 0;
}

int c64_drive_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    if (iecdrive_snapshot_read(drv, s) < 0 || via2d_snapshot_read_module(drv, s) < 0
        || ieeedrive_snapshot_read(drv, s) < 0)
        return -1;
    return 0;
}
