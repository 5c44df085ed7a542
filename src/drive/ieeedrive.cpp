/* Temporary stand-in until the IEEE-488 drive family module exists.
 *
 * ieeedrive.cpp - the IEEE-488 family's entry points: the units' IEEE-488
 * operations lead nowhere yet, ATN changes reach only a test's hook, and
 * the ROM checks follow the family's rule (usable before drive start-up,
 * after it only when loaded) over the loaded flags a test sets. The disk
 * controller of the 2040 to 8250 is started, reset, handed the images and
 * its module as the family does it. */
#include "drive/ieeedrive.h"

#include "drive/fdc.h"

/* 2031, 2040, 3040, 4040, 1001, 8050, 8250 */
static const int ieeedrive_types[] = {DRIVE_TYPE_2031, DRIVE_TYPE_2040, DRIVE_TYPE_3040,
                                      DRIVE_TYPE_4040, DRIVE_TYPE_1001, DRIVE_TYPE_8050,
                                      DRIVE_TYPE_8250};
#define IEEEDRIVE_MODELS (sizeof ieeedrive_types / sizeof ieeedrive_types[0])

static int ieeedrive_loaded[IEEEDRIVE_MODELS];

static int ieeedrive_model(unsigned int type)
{
    for (unsigned int i = 0; i < IEEEDRIVE_MODELS; i++)
        if ((unsigned int)ieeedrive_types[i] == type)
            return (int)i;
    return -1;
}

void (*ieeedrive_standin_atn_hook)(int state, drive_context_t *drv) = nullptr;

static void ieeedrive_set_bus(BYTE data) {}
static void ieeedrive_set_line(BYTE state) {}

void ieeedrive_setup_context(drive_context_t *drv)
{
    drv->func->ieee_set_bus = ieeedrive_set_bus;
    drv->func->ieee_set_eoi = ieeedrive_set_line;
    drv->func->ieee_set_dav = ieeedrive_set_line;
    drv->func->ieee_set_ndac = ieeedrive_set_line;
    drv->func->ieee_set_nrfd = ieeedrive_set_line;
}

void ieeedrive_set_atn(int state, drive_context_t *drv)
{
    if (ieeedrive_standin_atn_hook != nullptr)
        ieeedrive_standin_atn_hook(state, drv);
}

void ieeedrive_init(drive_context_t *drv)
{
    fdc_init(drv);
}

void ieeedrive_reset(drive_context_t *drv)
{
    fdc_reset(drv->number, drv->drive->type);
}

void ieeedrive_shutdown(drive_context_t *drv) {}
void ieeedrive_mem_init(drive_context_t *drv, int type) {}
void ieeedrive_vsync_hook(void) {}

int ieeedrive_rom_load(void)
{
    return 0;
}

void ieeedrive_rom_setup_image(unsigned int number) {}

int ieeedrive_rom_read(unsigned int type, WORD addr, BYTE *data)
{
    return -1;
}

int ieeedrive_rom_check_loaded(unsigned int type)
{
    if (type == DRIVE_TYPE_NONE)
        return 0;
    if (type == DRIVE_TYPE_ANY) {
        for (unsigned int i = 0; i < IEEEDRIVE_MODELS; i++)
            if (ieeedrive_loaded[i])
                return 0;
        return -1;
    }
    int model = ieeedrive_model(type);
    if (model < 0)
        return -1;
    return ieeedrive_loaded[model] || !drive_init_done ? 0 : -1;
}

void ieeedrive_rom_do_checksum(unsigned int number) {}

int ieeedrive_snapshot_write(drive_context_t *drv, struct snapshot_s *s)
{
    if (drive_check_old(drv->drive->type))
        return fdc_snapshot_write_module(s, (int)drv->number);
    return 0;
}

int ieeedrive_snapshot_read(drive_context_t *drv, struct snapshot_s *s)
{
    if (drive_check_old(drv->drive->type))
        return fdc_snapshot_read_module(s, (int)drv->number);
    return 0;
}

int ieeedrive_image_attach(struct diskimage_s *image, unsigned int unit)
{
    return fdc_attach_image(image, unit);
}

int ieeedrive_image_detach(struct diskimage_s *image, unsigned int unit)
{
    return fdc_detach_image(image, unit);
}

int ieeedrive_resources_init(void)
{
    return 0;
}

void ieeedrive_resources_shutdown(void) {}

int ieeedrive_cmdline_options_init(void)
{
    return 0;
}

void ieeedrive_rom_standin_set_loaded(int type, int loaded)
{
    int model = ieeedrive_model((unsigned int)type);
    if (model >= 0)
        ieeedrive_loaded[model] = loaded;
}
