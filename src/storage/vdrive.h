/* vdrive.h - the virtual drive: a Commodore disk operating system run by the
 * emulator itself on an attached disk image. The unit record and its
 * channels, attaching images, and the five channel operations the serial
 * bus calls. See vdrive.cpp; the BAM (vdrivebam.h), the directory
 * (vdrivedir.h), the command channel (vdrivecommand.h), REL files
 * (vdriverel.h), images used without a unit (vdriveinternal.h) and the
 * snapshot modules (vdrivesnapshot.h) have their own headers. */
#ifndef ZEMU_STORAGE_VDRIVE_H
#define ZEMU_STORAGE_VDRIVE_H

#include "framework/log.h"
#include "framework/types.h"
#include "storage/diskimage.h"

/* The DOS a unit runs, chosen by the image type. */
typedef enum vdrive_format_e {
    VDRIVE_FORMAT_1541 = 0, /* QDI, D64 and G64 */
    VDRIVE_FORMAT_1571 = 1, /* D71 */
    VDRIVE_FORMAT_1581 = 2, /* D81 */
    VDRIVE_FORMAT_8050 = 3, /* D80 */
    VDRIVE_FORMAT_8250 = 4, /* D82 */
    VDRIVE_FORMAT_2040 = 5  /* D67 */
} vdrive_format_t;

/* What a channel is doing. */
typedef enum vdrive_mode_e {
    VDRIVE_MODE_FREE = 0,      /* not open */
    VDRIVE_MODE_DIRECTORY = 1, /* the "$" listing as a BASIC program */
    VDRIVE_MODE_FILE = 2,      /* a file read or written through its sector chain */
    VDRIVE_MODE_BUFFER = 3,    /* a "#" direct-access buffer */
    VDRIVE_MODE_REL = 4,       /* a relative file, record by record */
    VDRIVE_MODE_COMMAND = 5    /* channel 15: commands in, status message out */
} vdrive_mode_t;

#define VDRIVE_CHANNELS 16          /* secondary addresses 0 to 15 */
#define VDRIVE_COMMAND_CHANNEL 15
#define VDRIVE_BAM_SIZE (5 * 256)   /* up to five BAM blocks */
#define VDRIVE_SLOT_SIZE 32         /* one directory entry */
#define VDRIVE_LISTING_SIZE 10240   /* the "$" listing's buffer */
#define VDRIVE_SIDE_SECTORS 6       /* side sectors of a REL file */
#define VDRIVE_MEM_READ_MAX 128     /* bytes of a memory read */
#define VDRIVE_DIR_MAX_BLOCKS 37    /* the longest directory of any format (1571, 1581) */
#define VDRIVE_UNIT_INTERNAL 100    /* a record working on an image without a unit */

/* One channel (secondary address) of a unit. */
typedef struct vdrive_channel_s {
    vdrive_mode_t mode;
    unsigned int readmode;       /* 0 read, 1 write; channel 15: 1 while a command is written */
    BYTE *buffer;                /* owned; 256 bytes, 10240 for a listing */
    BYTE *slot;                  /* owned 32-byte directory entry of the file, or NULL */
    unsigned int bufptr;         /* position in buffer */
    unsigned int track, sector;  /* the block being written; 0/0 before the first */
    int length;                  /* index of the last byte to read (listing: its size) */
    unsigned int record;         /* REL: the positioned record */
    /* REL files keep their side sectors per channel, so that two REL
       files open at once position each in its own file. */
    BYTE *side_sectors;          /* owned, VDRIVE_SIDE_SECTORS blocks of 256 bytes, or NULL */
    unsigned int side_sectors_read; /* blocks of side_sectors read from the disk */
    unsigned int record_length;  /* REL: bytes per record, from side sector 0 */
} vdrive_channel_t;

/* The virtual drive of one unit (8 to 11), or an internal record (unit
   100). Created zeroed. */
typedef struct vdrive_s {
    diskimage_t *image;          /* the attached image (not owned), or NULL */
    vdrive_format_t format;
    unsigned int unit;
    unsigned int bam_track, bam_sector; /* the header block */
    unsigned int bam_name;       /* offset of the 16-byte disk name in it */
    unsigned int bam_id;         /* offset of the two ID bytes in it */
    unsigned int dir_track, dir_sector; /* the first directory block */
    unsigned int num_tracks;     /* tracks of the image (35 for a G64) */
    BYTE bam[VDRIVE_BAM_SIZE];   /* the BAM blocks in the format's order */
    vdrive_channel_t channels[VDRIVE_CHANNELS];

    /* Directory search (vdrivedir.cpp). */
    BYTE find_buffer[256];       /* the directory block searched */
    int find_slot;               /* slot index in it, -1 before the first */
    BYTE find_name[16];          /* the pattern */
    int find_length;             /* its length; -1 looks for a free slot */
    unsigned int find_type;      /* file type filter, 0 any */
    unsigned int find_track, find_sector; /* where find_buffer came from */
    int find_end;                /* 0 searching, 1 the chain ended, 2 the chain is damaged */
    unsigned int find_blocks;    /* directory blocks walked */
    BYTE find_visited[VDRIVE_DIR_MAX_BLOCKS][2]; /* their track and sector */
    BYTE find_copy[VDRIVE_SLOT_SIZE]; /* the slot handed out */

    unsigned int deleted_files;  /* files the last scratch removed */
    BYTE mem_buf[VDRIVE_MEM_READ_MAX]; /* the memory-read reply */
    unsigned int mem_length;     /* its bytes */
    int status_code;             /* current DOS status number */
} vdrive_t;

/* The log "VDrive". */
extern log_t vdrive_log;

/* Start-up: opens the logs of every part of the drive. */
void vdrive_init(void);

/* Sets the unit, marks channels 0 to 14 free, makes 15 the command channel
   and sets the power-up status 73 whatever status was unread. */
void vdrive_setup_unit(vdrive_t *vdrive, unsigned int unit);
/* Frees the buffers of all channels. */
void vdrive_free_channel_buffers(vdrive_t *vdrive);

/* A channel's buffer replaced by a new zeroed one of `size` bytes. */
void vdrive_channel_new_buffer(vdrive_channel_t *channel, unsigned int size);
/* Frees a channel's buffer, entry and side sectors and marks it free. */
void vdrive_channel_free(vdrive_channel_t *channel);

/* Takes the image for the unit and reads its BAM: 0, or -1 for an image
   type no DOS here reads or an unreadable BAM (the image stays). */
int vdrive_attach_image(diskimage_t *image, unsigned int unit, vdrive_t *vdrive);
/* Closes every file channel and forgets the image. */
void vdrive_detach_image(diskimage_t *image, unsigned int unit, vdrive_t *vdrive);

/* The channel operations of the bus. Each answers a bus status: 0, 0x40
   at the end of data (with the byte 0xC7), 2 for an error (the DOS status
   tells which), 0x80 for an open without a name. */
int vdrive_iec_open(vdrive_t *vdrive, const BYTE *name, unsigned int length,
                    unsigned int secondary);
int vdrive_iec_read(vdrive_t *vdrive, BYTE *data, unsigned int secondary);
int vdrive_iec_write(vdrive_t *vdrive, BYTE data, unsigned int secondary);
int vdrive_iec_close(vdrive_t *vdrive, unsigned int secondary);
void vdrive_iec_flush(vdrive_t *vdrive, unsigned int secondary);

/* Puts the unit on the serial bus with the five operations; the slot
   code's answer (0 done). */
int vdrive_iec_attach(unsigned int unit, const char *name);

/* The last sector read for a file, a directory or a listing, for the
   whole program: a hardware-level drive taking over carries on from it.
   get gives a pointer to the 256 kept bytes; set copies 256 bytes. */
void vdrive_get_last_read(unsigned int *track, unsigned int *sector, BYTE **buffer);
void vdrive_set_last_read(unsigned int track, unsigned int sector, const BYTE *buffer);

#endif
