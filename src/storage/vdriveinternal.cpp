/* vdriveinternal.cpp - the virtual drive working on an image file that no
 * unit has attached: the image-contents listings read a disk's directory
 * through it, and the menu formats new images with it. Such a drive is a
 * record of its own with the unit number 100; for units 8 to 11 the
 * unit's own drive serves. */
#include "storage/vdriveinternal.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "storage/attach.h"
#include "storage/cbmimage.h"
#include "storage/vdrivecommand.h"

static log_t vdrive_internal_log = LOG_INVALID;

/* ------------------------------------------------------------------------
 * Images without a unit
 * ------------------------------------------------------------------------ */

vdrive_t *vdrive_internal_open_image(const char *name, unsigned int unit, int read_only)
{
    if (unit >= 8 && unit <= 11)
        return attach_get_vdrive(unit);

    diskimage_t *image = (diskimage_t *)lib_calloc(1, sizeof(diskimage_t));
    image->device = DISKIMAGE_DEVICE_FS;
    image->read_only = read_only;
    diskimage_media_create(image);
    diskimage_set_name(image, lib_strdup(name));
    if (diskimage_open(image) < 0) {
        log_error(vdrive_internal_log, "Cannot open file `%s'", name);
        diskimage_media_destroy(image);
        lib_free(image);
        return NULL;
    }

    vdrive_t *vdrive = (vdrive_t *)lib_calloc(1, sizeof(vdrive_t));
    vdrive_setup_unit(vdrive, VDRIVE_UNIT_INTERNAL);
    /* Every image that opened has a type the drive reads, so the record
       holds the image even when its BAM cannot be read. */
    vdrive_attach_image(image, VDRIVE_UNIT_INTERNAL, vdrive);
    vdrive->image = image;
    return vdrive;
}

int vdrive_internal_close_image(vdrive_t *vdrive)
{
    if (vdrive == NULL)
        return -1;
    if (vdrive->unit != VDRIVE_UNIT_INTERNAL)
        return 0;

    diskimage_t *image = vdrive->image;
    if (image != NULL) {
        vdrive_detach_image(image, VDRIVE_UNIT_INTERNAL, vdrive);
        if (diskimage_close(image) < 0) {
            vdrive->image = image;
            return -1;
        }
        diskimage_media_destroy(image);
        lib_free(image);
    }
    vdrive_free_channel_buffers(vdrive);
    lib_free(vdrive);
    return 0;
}

/* ------------------------------------------------------------------------
 * New disks
 * ------------------------------------------------------------------------ */

int vdrive_internal_format(const char *name, const char *text)
{
    vdrive_t *vdrive = vdrive_internal_open_image(name, VDRIVE_UNIT_INTERNAL, 0);
    if (vdrive == NULL)
        return -1;
    if (text == NULL || text[0] == 0)
        text = " ";
    int rc = vdrive_command_format(vdrive, (const BYTE *)text, (unsigned int)strlen(text));
    if (vdrive_internal_close_image(vdrive) < 0 || rc != CBMDOS_IPE_OK)
        return -1;
    return 0;
}

int vdrive_internal_create_format_image(const char *name, const char *text, unsigned int type)
{
    if (cbmimage_create(name, type) < 0)
        return -1;
    return vdrive_internal_format(name, text);
}

/* ------------------------------------------------------------------------
 * Init
 * ------------------------------------------------------------------------ */

void vdrive_internal_init(void)
{
    if (vdrive_internal_log == LOG_INVALID)
        vdrive_internal_log = log_open("VDrive Internal");
}
