/* ide64.cpp - the IDE64 cartridge (type -7): a hard-disk interface with
 * its own DOS in four 16 KB ROM banks, 32 KB of RAM, the ATA registers of
 * one drive reached through a 16-bit data latch in I/O-1, a DS1302
 * real-time clock with battery-backed RAM on a bit-serial line, and the
 * registers that select the ROM bank and the port mode.
 *
 * I/O-1: the program writes a value to the latch ($DE30 low, $DE31 high)
 * and then touches an ATA register's address ($DE20-$DE2F), which takes
 * the latch's low byte (the data register takes both bytes); a read of a
 * register's address loads the register into the latch, where $DE30 and
 * $DE31 read it. $DE32-$DE35 select the ROM bank, $DEFC-$DEFF the port
 * mode, $DEFB is the control byte (bit 0 switches the upper I/O and the
 * port off until the next reset, bit 1 enables the clock), $DE5F the
 * clock's data line, and $DE60-$DEFF show the ROM bank's bytes $1E60-
 * $1EFF. Every bank or mode change goes through cart_config_change with
 * the video chip's side in 16 KB mode, so the video chip never sees
 * ultimax.
 *
 * The disk is a host file, the hard-disk image ("IDE64Image"), addressed
 * in 512-byte sectors by LBA or by cylinder, head and sector. It is
 * changed in place: each sector written goes to the file at once and is
 * flushed, so a full disk or a read-only file shows at that write as the
 * drive's error, and in the log, and nothing waits for a later close. A
 * new image is created only where no file of that name exists; an
 * existing file is never truncated. The geometry may come from a header
 * the IDE64's own formatters put in the image's first sector.
 *
 * The clock's registers live in the first bytes of the cartridge RAM
 * (which the computer never sees, as the 512-byte sector buffer at
 * $200) and do not run: they hold what was last written. The clock's RAM
 * is the "IDE64Config" setting, two characters a byte, so that saving the
 * configuration keeps it; the emulated program changes that text directly
 * and never through the setter, whose start-up gate could attach the
 * cartridge again.
 *
 * Callers: see ide64.h. */
#include "peripherals/ide64.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "video/vicii.h"

/* ------------------------------------------------------------------------ */
/* State */

#define IDE64_ROM_SIZE 0x10000
#define IDE64_SECTOR_SIZE 512
#define IDE64_IDENT_SIZE 128 /* words 0-63 of the identification */

/* Where the cartridge RAM holds the clock registers and the sector
   buffer. */
#define IDE64_CLOCK_REGS 0x0000
#define IDE64_SECTOR_BUFFER 0x0200

/* ATA status bits. */
#define IDE64_STATUS_DRDY 0x40 /* drive ready */
#define IDE64_STATUS_DSC 0x10  /* seek complete */
#define IDE64_STATUS_DRQ 0x08  /* a data word is waiting */
#define IDE64_STATUS_ERR 0x01  /* the error register tells why */

/* ATA error codes. */
#define IDE64_ERROR_ABRT 0x04  /* command aborted */
#define IDE64_ERROR_IDNF 0x10  /* sector not found */
#define IDE64_ERROR_SHORT 0x44 /* the image ended or refused the sector */

/* Device/head bits. */
#define IDE64_DH_LBA 0x40
#define IDE64_DH_DRIVE1 0x10 /* the second drive, which is not there */
#define IDE64_DH_HEAD 0x0F

/* Device control bit 2. */
#define IDE64_CONTROL_SRST 0x04

/* Control byte ($DEFB). */
#define IDE64_CONTROL_IO_OFF 0x01 /* $DE5F-$DEFF dead, port off */
#define IDE64_CONTROL_CLOCK 0x02  /* the clock's chip enable */

/* Commands. */
#define IDE64_CMD_READ 0x20
#define IDE64_CMD_READ_NORETRY 0x21
#define IDE64_CMD_WRITE 0x30
#define IDE64_CMD_WRITE_NORETRY 0x31
#define IDE64_CMD_INIT_PARAMS 0x91
#define IDE64_CMD_IDENTIFY 0xEC

/* Identification words. */
#define IDE64_WORD_CYLINDERS 1
#define IDE64_WORD_HEADS 3
#define IDE64_WORD_SECTORS 6
#define IDE64_WORD_CUR_CYLINDERS 54
#define IDE64_WORD_CUR_HEADS 55
#define IDE64_WORD_CUR_SECTORS 56
#define IDE64_WORD_CAPACITY 57 /* and 58, 32 bits */
#define IDE64_WORD_TOTAL 60    /* and 61, 32 bits */

/* Clock command byte: bit 0 read, bits 1-5 the index (31 burst), bit 6
   RAM instead of the clock registers. */
#define IDE64_CLOCK_CMD_READ 0x01
#define IDE64_CLOCK_CMD_RAM 0x40
#define IDE64_CLOCK_BURST 0x20
#define IDE64_CLOCK_BITS_STOP 17

/* The clock RAM as text: two characters a byte, $40 OR each nibble. */
#define IDE64_CONFIG_CHARS 64

/* Gate bits of the two settings (cart_gate_toggle). */
#define IDE64_GATE_CONFIG 16
#define IDE64_GATE_IMAGE 32

/* Setting limits. */
#define IDE64_MAX_CYLINDERS 1024
#define IDE64_MAX_HEADS 16
#define IDE64_MAX_SECTORS 63

/* The ATA registers and the command in progress. */
typedef struct ide64_ata_s {
    BYTE error;         /* $DE21 read */
    BYTE features;      /* $DE21 write */
    BYTE sector_count;  /* $DE22 */
    BYTE sector_number; /* $DE23 */
    BYTE cylinder_low;  /* $DE24 */
    BYTE cylinder_high; /* $DE25 */
    BYTE device_head;   /* $DE26: bit 6 LBA, bit 4 second drive, bits 0-3 head */
    BYTE status;        /* $DE27 read */
    BYTE control;       /* $DE2E write: bit 2 software reset */
    int command;        /* in progress: 0, $20 read, $30 write, $EC identify */
    int position;       /* byte of the sector buffer, 0-510 in steps of 2 */
    BYTE sectors_left;  /* of the command; counting down from 0 means 256 */
} ide64_ata_t;

/* The DS1302's serial interface. */
typedef struct ide64_clock_s {
    BYTE shift;   /* shift register, bits enter at bit 7 */
    int bits;     /* bits since chip enable, stops at 17 */
    BYTE command; /* the last command byte */
    int index;    /* register or RAM byte; bit 5 burst */
} ide64_clock_t;

typedef struct ide64_s {
    int bank;                     /* ROM bank, 0-3 */
    int mode;                     /* port mode, CART_MODE_* */
    BYTE control;                 /* $DEFB */
    WORD latch;                   /* $DE30 low, $DE31 high */
    ide64_ata_t ata;              /* the drive */
    ide64_clock_t clock;          /* the DS1302 */
    FILE *image;                  /* the hard-disk image, NULL when none */
    BYTE ident[IDE64_IDENT_SIZE]; /* identification words 0-63, little-endian */
} ide64_t;

/* The registers as a reset leaves them, so that an attach without a reset
   starts from them too. */
static ide64_t ide64 = {0, CART_MODE_8K, 0, 0,
                        {1, 0, 1, 1, 0, 0, 0, IDE64_STATUS_DRDY | IDE64_STATUS_DSC, 0, 0, 510, 0},
                        {0, 0, 0, 0}, nullptr, {0}};

/* The settings. */
static char *ide64_image_name;                         /* "IDE64Image" */
static char ide64_config_text[IDE64_CONFIG_CHARS + 1]; /* "IDE64Config" */
static char *ide64_config_value = ide64_config_text;
static int ide64_cylinders = 256; /* "IDE64Cylinders" */
static int ide64_heads = 4;       /* "IDE64Heads" */
static int ide64_sectors = 16;    /* "IDE64Sectors" */
static int ide64_autodetect = 1;  /* "IDE64AutodetectSize" */

static BYTE *ide64_sector_buffer(void)
{
    return cart_ram + IDE64_SECTOR_BUFFER;
}

/* ------------------------------------------------------------------------ */
/* Identification */

static void ide64_word_set(int word, WORD value)
{
    ide64.ident[word * 2] = (BYTE)(value & 0xFF);
    ide64.ident[word * 2 + 1] = (BYTE)(value >> 8);
}

static WORD ide64_word(int word)
{
    return (WORD)(ide64.ident[word * 2] | (ide64.ident[word * 2 + 1] << 8));
}

static void ide64_dword_set(int word, DWORD value)
{
    ide64_word_set(word, (WORD)(value & 0xFFFF));
    ide64_word_set(word + 1, (WORD)(value >> 16));
}

static DWORD ide64_dword(int word)
{
    return ide64_word(word) | ((DWORD)ide64_word(word + 1) << 16);
}

/* A text field: each word holds two characters, the first in its high
   byte, as ATA orders them; blanks fill the field. */
static void ide64_text_set(int word, int words, const char *text)
{
    size_t len = strlen(text);
    for (int i = 0; i < words * 2; i++) {
        BYTE c = (size_t)i < len ? (BYTE)text[i] : ' ';
        ide64.ident[word * 2 + (i ^ 1)] = c;
    }
}

/* The factory geometry, 256 cylinders, 4 heads, 16 sectors: 8 MB. */
static void ide64_ident_init(void)
{
    memset(ide64.ident, 0, sizeof ide64.ident);
    ide64_word_set(0, 0x0040); /* not removable */
    ide64_word_set(IDE64_WORD_CYLINDERS, 256);
    ide64_word_set(IDE64_WORD_HEADS, 4);
    ide64_word_set(IDE64_WORD_SECTORS, 16);
    ide64_text_set(10, 10, "20030815");                   /* serial number */
    ide64_text_set(23, 4, "2");                           /* firmware revision */
    ide64_text_set(27, 20, "zemu IDE64 hard-disk image"); /* model */
    ide64_word_set(47, 0x0001); /* one sector per interrupt */
    ide64_word_set(49, 0x0200); /* LBA */
    ide64_word_set(53, 0x0001); /* words 54-58 valid */
    ide64_word_set(IDE64_WORD_CUR_CYLINDERS, 256);
    ide64_word_set(IDE64_WORD_CUR_HEADS, 4);
    ide64_word_set(IDE64_WORD_CUR_SECTORS, 16);
    ide64_dword_set(IDE64_WORD_CAPACITY, 16384);
    ide64_word_set(59, 0x0101); /* one sector per multiple transfer */
    ide64_dword_set(IDE64_WORD_TOTAL, 16384);
}

/* The settings' geometry; the capacity words keep their value. */
static void ide64_current_geometry_set(void)
{
    ide64_word_set(IDE64_WORD_CUR_CYLINDERS, (WORD)ide64_cylinders);
    ide64_word_set(IDE64_WORD_CUR_HEADS, (WORD)ide64_heads);
    ide64_word_set(IDE64_WORD_CUR_SECTORS, (WORD)ide64_sectors);
}

/* ------------------------------------------------------------------------ */
/* The hard-disk image */

/* Positions the image at the sector the registers name; 0, or -1 when
   the address is outside the drive or the host refuses the position. */
static int ide64_seek(void)
{
    const ide64_ata_t *a = &ide64.ata;
    DWORD sector;
    if (a->device_head & IDE64_DH_LBA) {
        sector = ((DWORD)(a->device_head & IDE64_DH_HEAD) << 24) | ((DWORD)a->cylinder_high << 16)
                 | ((DWORD)a->cylinder_low << 8) | a->sector_number;
        if (sector >= ide64_dword(IDE64_WORD_CAPACITY))
            return -1;
    } else {
        DWORD heads = ide64_word(IDE64_WORD_CUR_HEADS);
        DWORD sectors = ide64_word(IDE64_WORD_CUR_SECTORS);
        DWORD head = a->device_head & IDE64_DH_HEAD;
        DWORD cylinder = ((DWORD)a->cylinder_high << 8) | a->cylinder_low;
        if (a->sector_number < 1 || a->sector_number > sectors || head >= heads
            || cylinder >= ide64_word(IDE64_WORD_CUR_CYLINDERS))
            return -1;
        sector = (cylinder * heads + head) * sectors + a->sector_number - 1;
    }
    return fseeko(ide64.image, (off_t)sector * IDE64_SECTOR_SIZE, SEEK_SET) == 0 ? 0 : -1;
}

/* The next sector from the image's position into the buffer (zeros where
   the image ends); 0, or -1 for a short read. */
static int ide64_sector_read(void)
{
    BYTE *buffer = ide64_sector_buffer();
    memset(buffer, 0, IDE64_SECTOR_SIZE);
    return fread(buffer, 1, IDE64_SECTOR_SIZE, ide64.image) == IDE64_SECTOR_SIZE ? 0 : -1;
}

/* The buffer to the image's position, flushed at once; 0, or -1 (logged:
   the sector did not reach the file). */
static int ide64_sector_write(void)
{
    off_t at = ftello(ide64.image);
    if (fwrite(ide64_sector_buffer(), 1, IDE64_SECTOR_SIZE, ide64.image) == IDE64_SECTOR_SIZE
        && fflush(ide64.image) == 0)
        return 0;
    clearerr(ide64.image);
    log_error(LOG_GENERAL, "IDE64: Cannot write sector %lu to image file `%s'.",
              at >= 0 ? (unsigned long)(at / IDE64_SECTOR_SIZE) : 0UL,
              ide64_image_name != nullptr ? ide64_image_name : "");
    return -1;
}

/* Read and write, else created where no file of that name exists, else
   read only. A directory is no image. */
static FILE *ide64_image_open_file(const char *name)
{
    FILE *f = fopen(name, "r+b");
    if (f == nullptr)
        f = fopen(name, "w+bx");
    if (f == nullptr)
        f = fopen(name, "rb");
    struct stat st;
    if (f != nullptr && (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
        fclose(f);
        f = nullptr;
    }
    return f;
}

static void ide64_image_close(void)
{
    if (ide64.image == nullptr)
        return;
    if (fclose(ide64.image) != 0)
        log_error(LOG_GENERAL, "IDE64: Cannot close image file `%s'.",
                  ide64_image_name != nullptr ? ide64_image_name : "");
    ide64.image = nullptr;
}

/* Big-endian numbers of the image header. */
static DWORD ide64_be16(const BYTE *p)
{
    return ((DWORD)p[0] << 8) | p[1];
}

/* The geometry of a formatted image from its first 24 bytes. Values the
   settings cannot hold reach only the identification words, so that a
   saved configuration stays one the next start accepts. */
static void ide64_autodetect_geometry(void)
{
    static const char ide_magic[] = "C64-IDE V"; /* bytes 0-8 */
    static const char cfs_magic[] = "C64 CFS V"; /* bytes 8-16 */
    BYTE header[24];

    if (fseeko(ide64.image, 0, SEEK_SET) != 0
        || fread(header, 1, sizeof header, ide64.image) != sizeof header) {
        log_message(LOG_GENERAL,
                    "IDE64: Couldn't read disk geometry from image, using default 8MB.");
        return;
    }

    /* 0 cylinders: no formatter's mark. */
    DWORD cylinders = 0, heads = 0, sectors = 0, total = 0;
    int lba = 0;
    if (memcmp(header, ide_magic, 9) == 0) {
        cylinders = ide64_be16(header + 16) + 1;
        heads = (DWORD)(header[18] & 0x0F) + 1;
        sectors = header[19];
    } else if (memcmp(header + 8, cfs_magic, 9) == 0) {
        if (header[4] & 0x40) {
            lba = 1;
            total = ((DWORD)(header[4] & 0x0F) << 24) | ((DWORD)header[5] << 16)
                    | ((DWORD)header[6] << 8) | header[7];
            cylinders = heads = sectors = 1;
        } else {
            cylinders = ide64_be16(header + 5) + 1;
            heads = (DWORD)(header[4] & 0x0F) + 1;
            sectors = header[7];
        }
    }
    /* 65,536 cylinders do not fit the identification words. */
    if (cylinders == 0 || cylinders > 0xFFFF) {
        log_message(LOG_GENERAL, "IDE64: Disk is not formatted, using default 8MB.");
        return;
    }
    if (lba) {
        log_message(LOG_GENERAL, "IDE64: LBA geometry, %lu sectors total.", (unsigned long)total);
    } else {
        total = cylinders * heads * sectors;
        log_message(LOG_GENERAL, "IDE64: using %i/%i/%i CHS geometry, %lu sectors total.",
                    (int)cylinders, (int)heads, (int)sectors, (unsigned long)total);
    }

    if (cylinders <= IDE64_MAX_CYLINDERS && heads <= IDE64_MAX_HEADS
        && sectors <= IDE64_MAX_SECTORS) {
        ide64_cylinders = (int)cylinders;
        ide64_heads = (int)heads;
        ide64_sectors = (int)sectors;
    }
    ide64_word_set(IDE64_WORD_CYLINDERS, (WORD)cylinders);
    ide64_word_set(IDE64_WORD_CUR_CYLINDERS, (WORD)cylinders);
    ide64_word_set(IDE64_WORD_HEADS, (WORD)heads);
    ide64_word_set(IDE64_WORD_CUR_HEADS, (WORD)heads);
    ide64_word_set(IDE64_WORD_SECTORS, (WORD)sectors);
    ide64_word_set(IDE64_WORD_CUR_SECTORS, (WORD)sectors);
    ide64_dword_set(IDE64_WORD_CAPACITY, total);
    ide64_dword_set(IDE64_WORD_TOTAL, total);
}

/* ------------------------------------------------------------------------ */
/* ATA commands and the data register */

/* Ends the command with error code `code`: busy, fault and data request
   go, ready and the error bit come. */
static void ide64_error_exit(BYTE code)
{
    ide64_ata_t *a = &ide64.ata;
    a->error = code;
    a->status = (BYTE)((a->status & 0x57) | IDE64_STATUS_DRDY | IDE64_STATUS_ERR);
    a->position = IDE64_SECTOR_SIZE - 2;
    a->command = 0;
}

/* A read or a write: the image at the first sector, which a read has in
   the buffer at once; then one word after the other through $DE20 for
   "sector count" sectors (0 counts as 256). */
static void ide64_transfer_start(int command)
{
    ide64_ata_t *a = &ide64.ata;
    a->status = (BYTE)((a->status & 0x56) | IDE64_STATUS_DRDY);
    if (ide64_seek() != 0) {
        ide64_error_exit(IDE64_ERROR_IDNF);
        return;
    }
    if (command == IDE64_CMD_READ && ide64_sector_read() != 0) {
        ide64_error_exit(IDE64_ERROR_SHORT);
        return;
    }
    a->position = 0;
    a->status |= IDE64_STATUS_DRQ;
    a->sectors_left = a->sector_count;
    a->command = command;
}

/* A command written to $DE27; the second drive and a drive without an
   image ignore it. */
static void ide64_command(BYTE command)
{
    ide64_ata_t *a = &ide64.ata;
    if ((a->device_head & IDE64_DH_DRIVE1) || ide64.image == nullptr)
        return;

    switch (command) {
    case IDE64_CMD_READ:
    case IDE64_CMD_READ_NORETRY:
        ide64_transfer_start(IDE64_CMD_READ);
        break;
    case IDE64_CMD_WRITE:
    case IDE64_CMD_WRITE_NORETRY:
        ide64_transfer_start(IDE64_CMD_WRITE);
        break;
    case IDE64_CMD_INIT_PARAMS: {
        a->status = (BYTE)((a->status & 0x56) | IDE64_STATUS_DRDY);
        DWORD heads = (DWORD)(a->device_head & IDE64_DH_HEAD) + 1;
        DWORD n = ide64_word(IDE64_WORD_CUR_CYLINDERS) * heads * a->sector_count;
        if (n == 0 || n > ide64_dword(IDE64_WORD_TOTAL)) {
            ide64_error_exit(IDE64_ERROR_ABRT);
            return;
        }
        ide64_word_set(IDE64_WORD_CUR_HEADS, (WORD)heads);
        ide64_word_set(IDE64_WORD_CUR_SECTORS, a->sector_count);
        ide64_dword_set(IDE64_WORD_CAPACITY, n);
        break;
    }
    case IDE64_CMD_IDENTIFY: {
        BYTE *buffer = ide64_sector_buffer();
        a->status = (BYTE)((a->status & 0x5E) | IDE64_STATUS_DRDY | IDE64_STATUS_DRQ);
        a->position = 0;
        memcpy(buffer, ide64.ident, IDE64_IDENT_SIZE);
        memset(buffer + IDE64_IDENT_SIZE, 0, IDE64_SECTOR_SIZE - IDE64_IDENT_SIZE);
        a->command = IDE64_CMD_IDENTIFY;
        a->sectors_left = 1;
        break;
    }
    default:
        ide64_error_exit(IDE64_ERROR_ABRT);
        break;
    }
}

/* A data word moved at the buffer's position. After a sector's last word
   a write puts the buffer into the image; the command ends with its last
   sector (the count is a byte: from 0 it runs 256 sectors), else a read
   takes the next sector from the image and the next word is ready. */
static void ide64_word_moved(void)
{
    ide64_ata_t *a = &ide64.ata;
    if (a->position < IDE64_SECTOR_SIZE - 2) {
        a->position += 2;
        return;
    }
    if (a->command == IDE64_CMD_WRITE && ide64_sector_write() != 0) {
        ide64_error_exit(IDE64_ERROR_SHORT);
        return;
    }
    a->sectors_left--;
    if (a->sectors_left == 0) {
        a->status &= (BYTE)~IDE64_STATUS_DRQ;
        a->command = 0;
        return;
    }
    if (a->command != IDE64_CMD_WRITE && ide64_sector_read() != 0) {
        ide64_error_exit(IDE64_ERROR_SHORT);
        return;
    }
    a->position = 0;
    a->status |= IDE64_STATUS_DRQ;
}

/* $DE20 read during a read or an identify: the next word into the latch. */
static void ide64_data_read(void)
{
    const BYTE *buffer = ide64_sector_buffer() + ide64.ata.position;
    ide64.latch = (WORD)(buffer[0] | (buffer[1] << 8));
    ide64_word_moved();
}

/* $DE20 write during a write: the latch into the buffer. */
static void ide64_data_write(void)
{
    BYTE *buffer = ide64_sector_buffer() + ide64.ata.position;
    buffer[0] = (BYTE)(ide64.latch & 0xFF);
    buffer[1] = (BYTE)(ide64.latch >> 8);
    ide64_word_moved();
}

/* The ATA registers after a software reset (and a machine reset). */
static void ide64_ata_reset(void)
{
    ide64_ata_t *a = &ide64.ata;
    a->error = 1; /* diagnostics passed */
    a->sector_count = 1;
    a->sector_number = 1;
    a->cylinder_low = a->cylinder_high = 0;
    a->device_head = 0;
    a->status = IDE64_STATUS_DRDY | IDE64_STATUS_DSC;
    a->position = IDE64_SECTOR_SIZE - 2;
    a->command = 0;
}

/* $DE2E: the software reset acts when bit 2 falls. */
static void ide64_device_control(BYTE value)
{
    if ((ide64.ata.control & IDE64_CONTROL_SRST) && !(value & IDE64_CONTROL_SRST))
        ide64_ata_reset();
    ide64.ata.control = value;
}

/* ------------------------------------------------------------------------ */
/* Real-time clock */

/* Clock RAM byte i is characters 2i and 2i + 1 of the setting's text. */
static BYTE ide64_clock_ram_read(int i)
{
    BYTE high = (BYTE)ide64_config_text[i * 2];
    BYTE low = (BYTE)ide64_config_text[i * 2 + 1];
    return (BYTE)((high << 4) | (low & 0x0F));
}

/* The text changes directly: the setter would flip the start-up gate. */
static void ide64_clock_ram_write(int i, BYTE value)
{
    ide64_config_text[i * 2] = (char)(0x40 | (value >> 4));
    ide64_config_text[i * 2 + 1] = (char)(0x40 | (value & 0x0F));
}

/* The byte the last command names: RAM or a clock register. */
static BYTE ide64_clock_byte(void)
{
    int i = ide64.clock.index & 0x1F;
    if (ide64.clock.command & IDE64_CLOCK_CMD_RAM)
        return ide64_clock_ram_read(i);
    return cart_ram[IDE64_CLOCK_REGS + i];
}

/* A bit written to $DE5F: bits 0-7 are the command, bits 8-15 a byte
   written (a read command turns the line round after the command). */
static void ide64_clock_write(BYTE value)
{
    ide64_clock_t *c = &ide64.clock;
    if (!(ide64.control & IDE64_CONTROL_CLOCK))
        return;
    c->shift = (BYTE)((c->shift >> 1) | ((value & 1) << 7));
    if (c->bits < IDE64_CLOCK_BITS_STOP)
        c->bits++;
    if (c->bits == 8) {
        c->command = c->shift;
        c->index = (c->shift >> 1) & 0x1F;
        if (c->index == 31)
            c->index = IDE64_CLOCK_BURST;
        if (c->command & IDE64_CLOCK_CMD_READ)
            c->bits = 15;
    } else if (c->bits == 16 && !(c->command & IDE64_CLOCK_CMD_READ)) {
        int i = c->index & 0x1F;
        if (c->command & IDE64_CLOCK_CMD_RAM)
            ide64_clock_ram_write(i, c->shift);
        else
            cart_ram[IDE64_CLOCK_REGS + i] = c->shift;
        if (c->index & IDE64_CLOCK_BURST)
            c->index++;
        c->bits = 8;
    }
}

/* A bit read from $DE5F (bit 0); without chip enable the line reads 1. */
static BYTE ide64_clock_read(void)
{
    ide64_clock_t *c = &ide64.clock;
    if (!(ide64.control & IDE64_CONTROL_CLOCK))
        return 1;
    int was = c->bits;
    if (c->bits <= 16)
        c->bits++;
    if (was == 15 && (c->command & IDE64_CLOCK_CMD_READ)) {
        c->shift = ide64_clock_byte();
        if (c->index & IDE64_CLOCK_BURST)
            c->index++;
        c->bits = 8;
    }
    BYTE value = c->shift;
    c->shift >>= 1;
    return value;
}

/* ------------------------------------------------------------------------ */
/* Register access */

/* Bank and mode into the port; the video chip's side stays in 16 KB mode. */
static void ide64_apply(void)
{
    cart_config_change(CART_MODE_16K, (BYTE)((ide64.bank << CART_MODE_BANK_SHIFT) | ide64.mode), 0);
}

/* $DE32: bits 2-3 the bank, bit 4 always, bit 1 EXROM, bit 0 GAME, both
   as the lines are (active low). */
static BYTE ide64_mode_register(void)
{
    int m = ide64.mode;
    return (BYTE)((ide64.bank << 2) | 0x10 | (m == CART_MODE_8K || m == CART_MODE_OFF ? 0x02 : 0)
                  | (m == CART_MODE_OFF || m == CART_MODE_ULTIMAX ? 0x01 : 0));
}

static void ide64_control_store(BYTE value)
{
    if ((value & IDE64_CONTROL_CLOCK) && !(ide64.control & IDE64_CONTROL_CLOCK))
        ide64.clock.bits = 0;
    ide64.control = value;
    if (value & IDE64_CONTROL_IO_OFF)
        ide64.mode = CART_MODE_OFF;
    ide64_apply();
}

BYTE ide64_io1_read(WORD addr)
{
    const ide64_ata_t *a = &ide64.ata;
    int reg = addr & 0xFF;
    if (reg >= 0x5F && (ide64.control & IDE64_CONTROL_IO_OFF))
        return vicii_open_bus_read();
    if (reg >= 0x60) /* the ROM's page $1Exx */
        return cart_roml_data[(cart_config.roml_bank & 3) * IDE64_BANK_SIZE + (addr & 0x1FFF)];

    switch (reg) {
    case 0x20: { /* data */
        BYTE bus = vicii_open_bus_read();
        if (a->command == IDE64_CMD_READ || a->command == IDE64_CMD_IDENTIFY)
            ide64_data_read();
        else
            ide64.latch = bus;
        return bus;
    }
    case 0x21: /* error */
        ide64.latch = a->error;
        break;
    case 0x22: /* sector count */
        ide64.latch = a->sector_count;
        break;
    case 0x23: /* sector number */
        ide64.latch = a->sector_number;
        break;
    case 0x24: /* cylinder low */
        ide64.latch = a->cylinder_low;
        break;
    case 0x25: /* cylinder high */
        ide64.latch = a->cylinder_high;
        break;
    case 0x26: /* device/head */
        ide64.latch = a->device_head;
        break;
    case 0x27: /* status */
    case 0x2E: /* alternate status */
        ide64.latch = (a->device_head & IDE64_DH_DRIVE1) ? 0 : a->status;
        break;
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2F: {
        BYTE bus = vicii_open_bus_read();
        ide64.latch = bus;
        return bus;
    }
    case 0x30: /* latch low */
        return (BYTE)(ide64.latch & 0xFF);
    case 0x31: /* latch high */
        return (BYTE)(ide64.latch >> 8);
    case 0x32: /* bank and mode */
        return ide64_mode_register();
    case 0x5F: /* clock data */
        return ide64_clock_read();
    default:
        break;
    }
    return vicii_open_bus_read();
}

void ide64_io1_store(WORD addr, BYTE value)
{
    ide64_ata_t *a = &ide64.ata;
    int reg = addr & 0xFF;
    BYTE low = (BYTE)(ide64.latch & 0xFF);
    if (reg >= 0x5F && (ide64.control & IDE64_CONTROL_IO_OFF))
        return;

    switch (reg) {
    case 0x20: /* data */
        if (a->command == IDE64_CMD_WRITE)
            ide64_data_write();
        break;
    case 0x21: /* features */
        a->features = low;
        break;
    case 0x22: /* sector count */
        a->sector_count = low;
        break;
    case 0x23: /* sector number */
        a->sector_number = low;
        break;
    case 0x24: /* cylinder low */
        a->cylinder_low = low;
        break;
    case 0x25: /* cylinder high */
        a->cylinder_high = low;
        break;
    case 0x26: /* device/head */
        a->device_head = low;
        break;
    case 0x27: /* command */
        ide64_command(low);
        break;
    case 0x2E: /* device control */
        ide64_device_control(low);
        break;
    case 0x30: /* latch low */
        ide64.latch = (WORD)((ide64.latch & 0xFF00) | value);
        break;
    case 0x31: /* latch high */
        ide64.latch = (WORD)((ide64.latch & 0x00FF) | (value << 8));
        break;
    case 0x32: case 0x33: case 0x34: case 0x35: /* ROM bank 0-3 */
        ide64.bank = reg - 0x32;
        ide64_apply();
        break;
    case 0x5F: /* clock data */
        ide64_clock_write(value);
        break;
    case 0xFB: /* control */
        ide64_control_store(value);
        break;
    case 0xFC: /* 16 KB mode */
        ide64.mode = CART_MODE_16K;
        ide64_apply();
        break;
    case 0xFD: /* 8 KB mode */
        ide64.mode = CART_MODE_8K;
        ide64_apply();
        break;
    case 0xFE: /* ultimax mode */
        ide64.mode = CART_MODE_ULTIMAX;
        ide64_apply();
        break;
    case 0xFF: /* port off */
        ide64.mode = CART_MODE_OFF;
        ide64_apply();
        break;
    default:
        break;
    }
}

/* ------------------------------------------------------------------------ */
/* Attach, detach, start configuration */

void ide64_config_init(void)
{
    /* seconds with the clock-halt bit, minutes, hours, date, month, day,
       year: 2003-08-15, a Friday */
    static const BYTE clock_reset[7] = {0x80, 0x00, 0x00, 0x15, 0x08, 0x06, 0x03};

    cart_config_change(CART_MODE_16K, CART_MODE_8K, 0);
    ide64.bank = 0;
    ide64.mode = CART_MODE_8K;
    ide64.control = 0;
    ide64.clock.shift = 0;
    ide64_ata_reset();
    memcpy(cart_ram + IDE64_CLOCK_REGS, clock_reset, sizeof clock_reset);
}

void ide64_config_setup(const BYTE *buffer)
{
    memcpy(cart_roml_data, buffer, IDE64_ROM_SIZE);
    memcpy(cart_romh_data, buffer, IDE64_ROM_SIZE);
    cart_config_change(CART_MODE_16K, CART_MODE_8K, 0);
}

int ide64_bin_attach(const char *name, BYTE *buffer)
{
    const int flags = UTIL_FILE_LOAD_SKIP_ADDRESS | UTIL_FILE_LOAD_FILL;
    if (load_file(name, buffer, IDE64_ROM_SIZE, flags) < 0)
        return -1;

    /* The ROM is in: now the old image goes and the new one opens. */
    ide64_image_close();
    const char *image = ide64_image_name != nullptr ? ide64_image_name : "";
    ide64.image = ide64_image_open_file(image);
    if (ide64.image == nullptr) {
        log_message(LOG_GENERAL, "IDE64: Cannot use image file `%s'. NO DRIVE EMULATION!", image);
        return 0;
    }
    log_message(LOG_GENERAL, "IDE64: Using imagefile `%s'.", image);
    if (ide64_autodetect)
        ide64_autodetect_geometry();
    return 0;
}

void ide64_detach(void)
{
    ide64_image_close();
}

/* ------------------------------------------------------------------------ */
/* Settings and options */

static int ide64_set_image_name(const char *value, void *param)
{
    util_set_string(&ide64_image_name, value != nullptr ? value : "");
    return cart_gate_toggle(IDE64_GATE_IMAGE);
}

/* The text is $40 characters, the value over their start. */
static int ide64_set_config(const char *value, void *param)
{
    char text[IDE64_CONFIG_CHARS + 1];
    memset(text, 0x40, IDE64_CONFIG_CHARS);
    text[IDE64_CONFIG_CHARS] = '\0';
    if (value != nullptr)
        memcpy(text, value, strnlen(value, IDE64_CONFIG_CHARS));
    memcpy(ide64_config_text, text, sizeof text);
    return cart_gate_toggle(IDE64_GATE_CONFIG);
}

/* The words are 16 bits: a negative value would reach wrong sectors. */
static int ide64_geometry_store(int *setting, int value, int limit)
{
    if (value < 0 || value > limit)
        return -1;
    *setting = value;
    ide64_current_geometry_set();
    return 0;
}

static int ide64_set_cylinders(int value, void *param)
{
    return ide64_geometry_store(&ide64_cylinders, value, IDE64_MAX_CYLINDERS);
}

static int ide64_set_heads(int value, void *param)
{
    return ide64_geometry_store(&ide64_heads, value, IDE64_MAX_HEADS);
}

static int ide64_set_sectors(int value, void *param)
{
    return ide64_geometry_store(&ide64_sectors, value, IDE64_MAX_SECTORS);
}

static int ide64_set_autodetect(int value, void *param)
{
    ide64_autodetect = value;
    return 0;
}

static const resource_t ide64_resources[] = {
    {"IDE64Image", RESOURCE_STRING, "ide.hdd", &ide64_image_name, ide64_set_image_name, nullptr},
    {"IDE64Config", RESOURCE_STRING, "", &ide64_config_value, ide64_set_config, nullptr},
    {"IDE64Cylinders", RESOURCE_INT, 256, &ide64_cylinders, ide64_set_cylinders, nullptr},
    {"IDE64Heads", RESOURCE_INT, 4, &ide64_heads, ide64_set_heads, nullptr},
    {"IDE64Sectors", RESOURCE_INT, 16, &ide64_sectors, ide64_set_sectors, nullptr},
    {"IDE64AutodetectSize", RESOURCE_INT, 1, &ide64_autodetect, ide64_set_autodetect, nullptr},
    RESOURCE_LIST_END};

int ide64_resources_init(void)
{
    ide64_ident_init();
    memset(ide64_config_text, 0x40, IDE64_CONFIG_CHARS);
    ide64_config_text[IDE64_CONFIG_CHARS] = '\0';
    return resources_register(ide64_resources) < 0 ? -1 : 0;
}

void ide64_resources_shutdown(void)
{
    lib_free(ide64_image_name);
    ide64_image_name = nullptr;
}

static const cmdline_option_t ide64_options[] = {
    {"-IDE64image", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "IDE64Image", 0, "<name>",
     "Specify name of IDE64 image file"},
    {"-IDE64cyl", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "IDE64Cylinders", 0, "<value>",
     "Set number of cylinders for the IDE64 emulation"},
    {"-IDE64hds", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "IDE64Heads", 0, "<value>",
     "Set number of heads for the IDE64 emulation"},
    {"-IDE64sec", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "IDE64Sectors", 0, "<value>",
     "Set number of sectors for the IDE64 emulation"},
    {"-IDE64autosize", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "IDE64AutodetectSize", 1, nullptr,
     "Autodetect geometry of formatted images"},
    {"+IDE64autosize", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "IDE64AutodetectSize", 0, nullptr,
     "Do not autoetect geometry of formatted images"},
    CMDLINE_LIST_END};

int ide64_cmdline_options_init(void)
{
    return cmdline_register_options(ide64_options) < 0 ? -1 : 0;
}
