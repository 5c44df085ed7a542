/* Temporary stand-in until the attach module exists.
 *
 * attach.cpp - attaching fails (-1); the four units' virtual-drive records
 * exist, set up on first use, without images. */
#include "storage/attach.h"

#include "storage/vdrive.h"

static vdrive_t attach_vdrives[4];
static int attach_vdrives_ready[4];

int attach_resources_init(void)
{
    return 0;
}

int attach_cmdline_options_init(void)
{
    return 0;
}

int attach_disk(unsigned int unit, const char *filename)
{
    return -1;
}

void attach_detach_all(void) {}

void attach_shutdown(void) {}

vdrive_t *attach_get_vdrive(unsigned int unit)
{
    if (unit < 8 || unit > 11)
        return nullptr;
    if (!attach_vdrives_ready[unit - 8]) {
        vdrive_setup_unit(&attach_vdrives[unit - 8], unit);
        attach_vdrives_ready[unit - 8] = 1;
    }
    return &attach_vdrives[unit - 8];
}
