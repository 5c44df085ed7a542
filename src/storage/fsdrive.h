/* fsdrive.h - the channel layer of the serial bus: the CBM bus protocol
 * turned into calls of a unit's channel operations. See fsdrive.cpp. */
#ifndef ZEMU_STORAGE_FSDRIVE_H
#define ZEMU_STORAGE_FSDRIVE_H

#include "framework/types.h"
#include "storage/serial.h"

#define FSDRIVE_NAME_MAX 255 /* bytes of a name kept; the buffer has one more */

/* The context of a unit's channel operations: its virtual-drive record
   for units 8 and up (none above 11), nothing for units 0 to 7. The
   IEEE-488 virtual devices pass the same. */
void *fsdrive_context(unsigned int unit);

/* Opens the log "FSDrive". */
void fsdrive_init(void);
/* Closes every channel of every unit in use. */
void fsdrive_reset(void);
/* Closes every channel of one unit that is open or being named, through
   the unit's own close operation, so that a file being written is
   completed. */
void fsdrive_close_unit(unsigned int unit);

/* device: the LISTEN or TALK byte, secondary: the secondary byte; each
   reports its status through st_func. */
void fsdrive_open(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void fsdrive_close(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void fsdrive_listentalk(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void fsdrive_unlisten(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void fsdrive_untalk(unsigned int device, BYTE secondary, serial_status_func_t st_func);
void fsdrive_write(unsigned int device, BYTE secondary, BYTE data, serial_status_func_t st_func);
BYTE fsdrive_read(unsigned int device, BYTE secondary, serial_status_func_t st_func);

#endif
