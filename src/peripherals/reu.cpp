/* reu.cpp - the RAM expansion unit: 128 KB to 16 MB of RAM and a DMA
 * controller that stashes blocks of the computer's memory into it, fetches
 * them back, swaps or verifies them while the CPU stands still. Its 16
 * registers repeat through I/O-2; a transfer starts when the command is
 * written or, when the command asks for it, at the next CPU store to
 * $FF00. The RAM can be kept in an image file between runs (raw contents,
 * exactly "REUsize" KB) and is saved in machine snapshots as "REU1764".
 *
 * Timing: a transfer runs to its end inside the CPU store that starts it,
 * where the main clock already stands at the end of the storing
 * instruction. Every byte costs one cycle (a swapped byte two): the clock
 * moves on by one and the video chip runs what fell due, so a bad line or
 * a sprite fetch stalls the transfer by the cycles the chip adds to the
 * clock, as it stalls the CPU, and a video register the transfer writes
 * changes at its own position on the line. Every byte goes through the
 * memory map's mem_read and mem_store with their side effects. The loops
 * allocate and log nothing: a transfer moves up to 65,536 bytes (131,072
 * cycles for a swap).
 *
 * Image files: an image that exists but cannot be read (another size, a
 * read error) is the user's data and is never written over; the unit then
 * works on empty RAM until it is given another file or the file becomes
 * readable. A new image is created only where no file of that name exists.
 *
 * Callers: see reu.h. */
#include "peripherals/reu.h"

#include <cerrno>
#include <cstring>

#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/safefile.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "peripherals/cart.h"

/* ------------------------------------------------------------------------ */
/* State */

/* Register numbers (address & $0F). */
#define REU_REG_STATUS 0
#define REU_REG_COMMAND 1
#define REU_REG_C64_ADDR_LO 2
#define REU_REG_C64_ADDR_HI 3
#define REU_REG_REU_ADDR_LO 4
#define REU_REG_REU_ADDR_HI 5
#define REU_REG_REU_BANK 6
#define REU_REG_LENGTH_LO 7
#define REU_REG_LENGTH_HI 8
#define REU_REG_INT_MASK 9
#define REU_REG_ADDR_CONTROL 10
#define REU_NUM_REGS 16

/* Status bits. */
#define REU_STATUS_INT 0x80   /* interrupt pending */
#define REU_STATUS_EOB 0x40   /* end of block */
#define REU_STATUS_FAULT 0x20 /* verify error */
#define REU_STATUS_SIZE 0x10  /* 256 KB or more */

/* Command bits. */
#define REU_CMD_EXECUTE 0x80
#define REU_CMD_AUTOLOAD 0x20  /* the registers keep the values written */
#define REU_CMD_IMMEDIATE 0x10 /* clear: wait for a CPU store to $FF00 */
#define REU_CMD_TYPE 0x03      /* 0 stash, 1 fetch, 2 swap, 3 verify */

/* Interrupt mask and address control bits. */
#define REU_MASK_ENABLE 0x80
#define REU_MASK_EOB 0x40
#define REU_MASK_FAULT 0x20
#define REU_CTRL_FIX_C64 0x80
#define REU_CTRL_FIX_REU 0x40

#define REU_SNAP_NAME "REU1764"
#define REU_SNAP_MAJOR 0
#define REU_SNAP_MINOR 0
#define REU_MAX_KB 16384

typedef struct reu_s {
    BYTE regs[REU_NUM_REGS];  /* the registers as stored (status, command, ...) */
    BYTE shadow_c64_lo;       /* last byte stored to register 2 */
    BYTE shadow_reu_lo;       /* last byte stored to register 4 */
    BYTE shadow_length_lo;    /* last byte stored to register 7 */
    unsigned int int_num;     /* the "REU" interrupt source */
    BYTE *ram;                /* ram_size bytes, NULL while off */
    DWORD ram_size;           /* bytes allocated: a power of two of 128 KB and up */
    log_t log;                /* "REU", LOG_INVALID until reu_init */
    int size_kb;              /* "REUsize" */
    char *file_name;          /* "REUfilename" */
    int armed;                /* 1: a transfer waits for a CPU store to $FF00 */
    int in_transfer;          /* 1 while a transfer runs: it starts no other */
    int image_kept;           /* 1: the existing image could not be read and
                                 is never written over */
} reu_t;

int reu_enabled_flag = 0;

static reu_t reu = {{0}, 0, 0, 0, (unsigned int)-1, nullptr, 0, LOG_INVALID,
                    0, nullptr, 0, 0, 0};

/* ------------------------------------------------------------------------ */
/* Registers */

static void reu_registers_reset(void)
{
    memset(reu.regs, 0, sizeof reu.regs);
    reu.shadow_c64_lo = reu.shadow_reu_lo = reu.shadow_length_lo = 0;
    /* The end-of-block bit is set at power-up; bit 4 tells the size. */
    reu.regs[REU_REG_STATUS] = reu.size_kb >= 256 ? REU_STATUS_EOB | REU_STATUS_SIZE : REU_STATUS_EOB;
    reu.regs[REU_REG_COMMAND] = 0x4A;
    reu.armed = 0;
}

static void reu_raise_int(void)
{
    reu.regs[REU_REG_STATUS] |= REU_STATUS_INT;
    interrupt_set_irq(maincpu_int_status, reu.int_num, 1, maincpu_clk);
}

BYTE reu_register_read(WORD reg)
{
    switch (reg & 0x0F) {
    case REU_REG_STATUS: { /* read once: interrupt, end and error bits clear */
        BYTE value = reu.regs[REU_REG_STATUS];
        reu.regs[REU_REG_STATUS] &= (BYTE)~(REU_STATUS_INT | REU_STATUS_EOB | REU_STATUS_FAULT);
        interrupt_set_irq(maincpu_int_status, reu.int_num, 0, maincpu_clk);
        return value;
    }
    case REU_REG_REU_BANK: /* bits 7..3 are not there */
        return (BYTE)(reu.regs[REU_REG_REU_BANK] | 0xF8);
    case REU_REG_INT_MASK:
        return (BYTE)(reu.regs[REU_REG_INT_MASK] | 0x1F);
    case REU_REG_ADDR_CONTROL:
        return (BYTE)(reu.regs[REU_REG_ADDR_CONTROL] | 0x3F);
    case 11: case 12: case 13: case 14: case 15:
        return 0xFF;
    default:
        return reu.regs[reg & 0x0F];
    }
}

/* A store to the high byte of an address or of the length first brings the
   low byte back to the value last stored there, undoing what a transfer
   wrote into it. */
void reu_register_store(WORD reg, BYTE value)
{
    switch (reg & 0x0F) {
    case REU_REG_STATUS: /* read only */
        break;
    case REU_REG_COMMAND:
        reu.regs[REU_REG_COMMAND] = value;
        if (value & REU_CMD_EXECUTE)
            reu_transfer_request(value & REU_CMD_IMMEDIATE);
        break;
    case REU_REG_C64_ADDR_LO:
        reu.regs[REU_REG_C64_ADDR_LO] = reu.shadow_c64_lo = value;
        break;
    case REU_REG_C64_ADDR_HI:
        reu.regs[REU_REG_C64_ADDR_LO] = reu.shadow_c64_lo;
        reu.regs[REU_REG_C64_ADDR_HI] = value;
        break;
    case REU_REG_REU_ADDR_LO:
        reu.regs[REU_REG_REU_ADDR_LO] = reu.shadow_reu_lo = value;
        break;
    case REU_REG_REU_ADDR_HI:
        reu.regs[REU_REG_REU_ADDR_LO] = reu.shadow_reu_lo;
        reu.regs[REU_REG_REU_ADDR_HI] = value;
        break;
    case REU_REG_LENGTH_LO:
        reu.regs[REU_REG_LENGTH_LO] = reu.shadow_length_lo = value;
        break;
    case REU_REG_LENGTH_HI:
        reu.regs[REU_REG_LENGTH_LO] = reu.shadow_length_lo;
        reu.regs[REU_REG_LENGTH_HI] = value;
        break;
    default:
        reu.regs[reg & 0x0F] = value;
        break;
    }
}

/* ------------------------------------------------------------------------ */
/* Transfers */

/* The working values of one transfer, taken from the registers when it
   starts; stores the transfer makes into the registers do not change them. */
typedef struct reu_transfer_s {
    BYTE command;        /* the command that started it */
    WORD c64_addr;       /* wraps at 64 KB */
    DWORD reu_addr;      /* 24 bits and the carries beyond; RAM is addressed modulo its size */
    DWORD length;        /* bytes, 1 to 65536 */
    WORD c64_step;       /* 0 when the computer address is fixed, else 1 */
    DWORD reu_step;      /* 0 when the REU address is fixed, else 1 */
    DWORD ram_mask;      /* RAM size - 1 */
} reu_transfer_t;

static void reu_transfer_setup(reu_transfer_t *t)
{
    const BYTE *r = reu.regs;
    DWORD banks = reu.ram_size >> 16;

    t->command = r[REU_REG_COMMAND];
    t->c64_addr = (WORD)(r[REU_REG_C64_ADDR_LO] | (r[REU_REG_C64_ADDR_HI] << 8));
    /* Bank bits the unit does not have are ignored. */
    t->reu_addr = (DWORD)r[REU_REG_REU_ADDR_LO] | ((DWORD)r[REU_REG_REU_ADDR_HI] << 8)
                  | ((DWORD)(r[REU_REG_REU_BANK] & (banks - 1)) << 16);
    t->length = (DWORD)(r[REU_REG_LENGTH_LO] | (r[REU_REG_LENGTH_HI] << 8));
    if (t->length == 0)
        t->length = 0x10000;
    t->c64_step = (r[REU_REG_ADDR_CONTROL] & REU_CTRL_FIX_C64) ? 0 : 1;
    t->reu_step = (r[REU_REG_ADDR_CONTROL] & REU_CTRL_FIX_REU) ? 0 : 1;
    t->ram_mask = reu.ram_size - 1;
}

/* One cycle of the transfer: the video chip runs what fell due up to the
   new clock (a bad line stalls the transfer here). */
static inline void reu_dma_cycle(void)
{
    maincpu_clk++;
    c64_handle_pending_alarms(0);
}

static inline void reu_transfer_step(reu_transfer_t *t)
{
    t->c64_addr = (WORD)(t->c64_addr + t->c64_step);
    t->reu_addr += t->reu_step;
}

static void reu_stash(reu_transfer_t *t)
{
    BYTE *ram = reu.ram;
    for (DWORD n = t->length; n > 0; n--) {
        reu_dma_cycle();
        ram[t->reu_addr & t->ram_mask] = mem_read(t->c64_addr);
        reu_transfer_step(t);
    }
}

static void reu_fetch(reu_transfer_t *t)
{
    BYTE *ram = reu.ram;
    for (DWORD n = t->length; n > 0; n--) {
        maincpu_clk++;
        mem_store(t->c64_addr, ram[t->reu_addr & t->ram_mask]);
        c64_handle_pending_alarms(0);
        reu_transfer_step(t);
    }
}

/* A read cycle and a write cycle per byte. */
static void reu_swap(reu_transfer_t *t)
{
    BYTE *ram = reu.ram;
    for (DWORD n = t->length; n > 0; n--) {
        DWORD e = t->reu_addr & t->ram_mask;
        BYTE from_reu = ram[e];
        reu_dma_cycle();
        ram[e] = mem_read(t->c64_addr);
        mem_store(t->c64_addr, from_reu);
        reu_dma_cycle();
        reu_transfer_step(t);
    }
}

/* Compares until the first difference; the bytes not yet compared, or 1
   when all matched. */
static DWORD reu_verify(reu_transfer_t *t)
{
    BYTE *ram = reu.ram;
    reu.regs[REU_REG_STATUS] &= (BYTE)~(REU_STATUS_EOB | REU_STATUS_FAULT);
    for (DWORD n = t->length; n > 0; n--) {
        reu_dma_cycle();
        BYTE from_reu = ram[t->reu_addr & t->ram_mask];
        BYTE from_c64 = mem_read(t->c64_addr);
        reu_transfer_step(t);
        if (from_reu != from_c64) {
            reu.regs[REU_REG_STATUS] |= REU_STATUS_FAULT;
            if ((reu.regs[REU_REG_INT_MASK] & (REU_MASK_ENABLE | REU_MASK_FAULT))
                == (REU_MASK_ENABLE | REU_MASK_FAULT))
                reu_raise_int();
            return n - 1;
        }
    }
    reu.regs[REU_REG_STATUS] |= REU_STATUS_EOB;
    return 1;
}

/* The registers after a transfer, unless the command asked for autoload:
   the addresses where the transfer stopped (a fixed one stays) and the
   length left. */
static void reu_write_back(const reu_transfer_t *t, DWORD length)
{
    if (t->command & REU_CMD_AUTOLOAD)
        return;
    BYTE *r = reu.regs;
    if (t->c64_step) {
        r[REU_REG_C64_ADDR_LO] = (BYTE)(t->c64_addr & 0xFF);
        r[REU_REG_C64_ADDR_HI] = (BYTE)(t->c64_addr >> 8);
    }
    if (t->reu_step) {
        r[REU_REG_REU_ADDR_LO] = (BYTE)(t->reu_addr & 0xFF);
        r[REU_REG_REU_ADDR_HI] = (BYTE)((t->reu_addr >> 8) & 0xFF);
        r[REU_REG_REU_BANK] = (BYTE)((t->reu_addr >> 16) & 0xFF);
    }
    r[REU_REG_LENGTH_LO] = (BYTE)(length & 0xFF);
    r[REU_REG_LENGTH_HI] = (BYTE)((length >> 8) & 0xFF);
}

static void reu_transfer_run(void)
{
    reu_transfer_t t;
    reu_transfer_setup(&t);

    /* The bytes are plain DMA accesses: a read-modify-write instruction
       whose store started the transfer must not make the chips replay
       them. */
    int rmw = maincpu_rmw_flag;
    maincpu_rmw_flag = 0;
    reu.in_transfer = 1;

    DWORD left = 1;
    switch (t.command & REU_CMD_TYPE) {
    case 0:
        reu_stash(&t);
        break;
    case 1:
        reu_fetch(&t);
        break;
    case 2:
        reu_swap(&t);
        break;
    default:
        left = reu_verify(&t);
        break;
    }
    if ((t.command & REU_CMD_TYPE) != 3)
        reu.regs[REU_REG_STATUS] |= REU_STATUS_EOB;
    reu_write_back(&t, left);

    reu.regs[REU_REG_COMMAND] &= (BYTE)~REU_CMD_EXECUTE;
    if ((reu.regs[REU_REG_INT_MASK] & (REU_MASK_ENABLE | REU_MASK_EOB))
        == (REU_MASK_ENABLE | REU_MASK_EOB))
        reu_raise_int();

    reu.in_transfer = 0;
    maincpu_rmw_flag = rmw;
}

/* A transfer in progress ignores every request: a fetch or swap whose bytes
   land on the command register or on $FF00 starts nothing. */
void reu_transfer_request(int how)
{
    if (!reu_enabled_flag || reu.ram == nullptr || reu.in_transfer)
        return;
    if (how == 0) {
        reu.armed = 1;
        return;
    }
    if (how < 0 && !reu.armed)
        return;
    reu.armed = 0;
    reu_transfer_run();
}

/* ------------------------------------------------------------------------ */
/* RAM and image file */

static int reu_image_named(void)
{
    return util_string_empty(reu.file_name) == 0;
}

/* After a failed read: a new image of the RAM where no file of that name
   exists; an existing file is left as it is and the unit starts empty. */
static int reu_image_create(void)
{
    if (safefile_write(reu.file_name, reu.ram, reu.ram_size, SAFEFILE_EXCLUSIVE, nullptr) == 0) {
        reu.image_kept = 0;
        log_message(reu.log, "Creating REU image %s.", reu.file_name);
        return 0;
    }
    if (errno != EEXIST) {
        log_message(reu.log, "Creating REU image %s failed.", reu.file_name);
        return -1;
    }
    memset(reu.ram, 0, reu.ram_size);
    reu.image_kept = 1;
    log_message(reu.log, "REU image %s is not written over; the unit starts empty.",
                reu.file_name);
    reu_registers_reset();
    return 0;
}

int reu_activate(void)
{
    DWORD size = (DWORD)reu.size_kb * 1024;
    if (size == 0)
        return 0;

    reu.ram = (BYTE *)lib_realloc(reu.ram, size);
    if (size > reu.ram_size)
        memset(reu.ram + reu.ram_size, 0, size - reu.ram_size);
    reu.ram_size = size;
    log_message(reu.log, "%dKB unit installed.", reu.size_kb);

    if (reu_image_named()) {
        if (load_file(reu.file_name, reu.ram, size, 0) < 0) {
            log_message(reu.log, "Reading REU image %s failed.", reu.file_name);
            /* The registers keep their values after a new image. */
            return reu_image_create();
        }
        reu.image_kept = 0;
        log_message(reu.log, "Reading REU image %s.", reu.file_name);
    }
    reu_registers_reset();
    return 0;
}

int reu_deactivate(void)
{
    if (reu.ram == nullptr)
        return 0;
    if (reu_image_named() && !reu.image_kept) {
        if (safefile_write(reu.file_name, reu.ram, reu.ram_size, 0, nullptr) < 0) {
            /* The RAM stays, so nothing is lost. */
            log_message(reu.log, "Writing REU image %s failed.", reu.file_name);
            return -1;
        }
        log_message(reu.log, "Writing REU image %s.", reu.file_name);
    }
    lib_free(reu.ram);
    reu.ram = nullptr;
    reu.ram_size = 0;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Settings */

static int reu_size_valid(long kb)
{
    switch (kb) {
    case 128: case 256: case 512: case 1024: case 2048: case 4096: case 8192: case 16384:
        return 1;
    default:
        return 0;
    }
}

/* The unit can be on beside no cartridge and beside those that leave I/O-2
   or part of it to the unit. */
static int reu_cart_allows(void)
{
    switch (cart_current_type) {
    case CARTRIDGE_NONE:
    case CARTRIDGE_EXPERT:
    case CARTRIDGE_SUPER_SNAPSHOT_V5:
    case CARTRIDGE_IDE64:
    case CARTRIDGE_RETRO_REPLAY:
        return 1;
    default:
        return 0;
    }
}

static int reu_set_enabled(int value, void *param)
{
    if (value) {
        if (!reu_cart_allows())
            return -1;
        if (!reu_enabled_flag && reu_activate() < 0)
            return -1;
        reu_enabled_flag = 1;
        return 0;
    }
    if (reu_deactivate() < 0)
        return -1;
    reu_enabled_flag = 0;
    return 0;
}

static int reu_set_size(int value, void *param)
{
    if (!reu_size_valid(value)) {
        log_message(reu.log, "Unknown REU size %ld.", (long)value);
        return -1;
    }
    if (value == reu.size_kb)
        return 0;
    if (!reu_enabled_flag) {
        reu.size_kb = value;
        return 0;
    }
    reu_deactivate();
    reu.size_kb = value;
    reu_activate();
    return 0;
}

static int reu_set_file_name(const char *value, void *param)
{
    const char *name = value != nullptr ? value : "";
    if (reu.file_name != nullptr && strcmp(reu.file_name, name) == 0)
        return 0;
    /* A running unit saves under the old name and loads the new one. */
    int running = reu_enabled_flag;
    if (running)
        reu_deactivate();
    util_set_string(&reu.file_name, name);
    reu.image_kept = 0;
    if (running)
        reu_activate();
    return 0;
}

static const resource_t reu_resources[] = {
    {"REU", RESOURCE_INT, 0, &reu_enabled_flag, reu_set_enabled, nullptr},
    {"REUsize", RESOURCE_INT, 512, &reu.size_kb, reu_set_size, nullptr},
    {"REUfilename", RESOURCE_STRING, "", &reu.file_name, reu_set_file_name, nullptr},
    RESOURCE_LIST_END};

int reu_resources_init(void)
{
    return resources_register(reu_resources);
}

void reu_resources_shutdown(void)
{
    lib_free(reu.file_name);
    reu.file_name = nullptr;
}

static const cmdline_option_t reu_cmdline_options[] = {
    {"-reu", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "REU", 1, nullptr,
     "Enable the RAM expansion unit"},
    {"+reu", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "REU", 0, nullptr,
     "Disable the RAM expansion unit"},
    {"-reuimage", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "REUfilename", 0, "<name>",
     "Specify name of REU image"},
    {"-reusize", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "REUsize", 0, "<size in KB>",
     "Size of the RAM expansion unit"},
    CMDLINE_LIST_END};

int reu_cmdline_options_init(void)
{
    return cmdline_register_options(reu_cmdline_options);
}

/* ------------------------------------------------------------------------ */
/* Snapshot */

int reu_snapshot_write(snapshot_t *s)
{
    if (reu.ram == nullptr)
        return -1;
    snapshot_module_t *m = snapshot_module_create(s, REU_SNAP_NAME, REU_SNAP_MAJOR, REU_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    if (snapshot_module_write_dword(m, reu.ram_size / 1024) < 0
        || snapshot_module_write_byte_array(m, reu.regs, REU_NUM_REGS) < 0
        || snapshot_module_write_byte_array(m, reu.ram, reu.ram_size) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

/* The module's RAM into a new block, which grows as the data comes, so a
   module shorter than its size claims costs no more memory than it holds.
   NULL when the module ends first. */
static BYTE *reu_snapshot_read_ram(snapshot_module_t *m, DWORD size)
{
    BYTE *ram = nullptr;
    DWORD have = 0;
    while (have < size) {
        DWORD want = have == 0 ? 0x10000 : have * 2;
        if (want > size)
            want = size;
        ram = (BYTE *)lib_realloc(ram, want);
        if (snapshot_module_read_byte_array(m, ram + have, want - have) < 0) {
            lib_free(ram);
            return nullptr;
        }
        have = want;
    }
    return ram;
}

/* The whole module is read before anything changes: a refused or short
   module leaves registers, RAM and size as they were. */
int reu_snapshot_read(snapshot_t *s)
{
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, REU_SNAP_NAME, &major, &minor);
    if (m == nullptr)
        return -1;
    if (major != REU_SNAP_MAJOR) {
        log_error(reu.log, "Major version %d not valid; should be %d.", major, REU_SNAP_MAJOR);
        snapshot_module_close(m);
        return -1;
    }

    DWORD kb = 0;
    if (snapshot_module_read_dword(m, &kb) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    if (kb > REU_MAX_KB) {
        log_error(reu.log, "Size %ld in snapshot not supported.", (long)kb);
        snapshot_module_close(m);
        return -1;
    }
    if (!reu_size_valid((long)kb)) {
        log_message(reu.log, "Unknown REU size %ld.", (long)kb);
        snapshot_module_close(m);
        return -1;
    }

    BYTE regs[REU_NUM_REGS];
    BYTE *ram = nullptr;
    if (snapshot_module_read_byte_array(m, regs, REU_NUM_REGS) < 0
        || (ram = reu_snapshot_read_ram(m, kb * 1024)) == nullptr) {
        snapshot_module_close(m);
        return -1;
    }
    snapshot_module_close(m);

    /* The unit takes the module's size (a running one is saved, resized and
       loaded again) and is switched on where it may be. */
    if ((!reu_enabled_flag && !reu_cart_allows())
        || ((int)kb != reu.size_kb && resources_set_value("REUsize", (int)kb) != 0)
        || (!reu_enabled_flag && reu_activate() < 0)) {
        lib_free(ram);
        return -1;
    }
    lib_free(reu.ram);
    reu.ram = ram;
    reu.ram_size = kb * 1024;

    memcpy(reu.regs, regs, sizeof reu.regs);
    /* A command that waits for $FF00 still has its execute bit. */
    reu.armed = (regs[REU_REG_COMMAND] & (REU_CMD_EXECUTE | REU_CMD_IMMEDIATE)) == REU_CMD_EXECUTE;
    interrupt_restore_irq(maincpu_int_status, reu.int_num, regs[REU_REG_STATUS] & REU_STATUS_INT);
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Init, reset, shutdown */

void reu_init(void)
{
    if (reu.log == LOG_INVALID)
        reu.log = log_open("REU");
    reu.int_num = interrupt_add_source(maincpu_int_status, "REU");
}

void reu_reset(void)
{
    reu_registers_reset();
}

void reu_shutdown(void)
{
    reu_deactivate();
}
