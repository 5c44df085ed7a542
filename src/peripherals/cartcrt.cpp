/* cartcrt.cpp - reading CRT cartridge files into the attach work buffer and
 * writing the Expert cartridge's RAM back as one.
 *
 * The reader takes the hardware type from the header and hands the packets
 * to the rule of that type: how many packets the cartridge has, what each
 * packet header must say and where its data goes in the buffer, so that
 * the attach routines find bank n of 8 KB at offset n * 8 KB (16 KB types:
 * bank n at n * 16 KB). Packets are read one after another; how much data
 * follows each packet header is the rule's, not the packet length's. CRT
 * files are outside data: every packet is checked against its rule, and
 * every placement against the buffer, before a byte is stored.
 *
 * Callers: cart_attach_image (cartattach.cpp) and cart_save_image
 * (cart.cpp). */
#include "peripherals/cartcrt.h"

#include <cstring>

#include "framework/safefile.h"
#include "peripherals/cart.h"

static_assert(sizeof(cart_crt_header_t) == 64, "CRT header layout");
static_assert(sizeof(cart_crt_chip_t) == 16, "CHIP packet header layout");

const BYTE cart_crt_signature[16] = {'C', '6', '4', ' ', 'C', 'A', 'R', 'T',
                                     'R', 'I', 'D', 'G', 'E', ' ', ' ', ' '};

/* ------------------------------------------------------------------------ */
/* Chip rules */

/* Where a packet's data goes. */
typedef enum cart_crt_place_e {
    CART_CRT_AT_BANK,    /* bank * data size */
    CART_CRT_AT_LOAD,    /* load address - $8000: $8000 chips at 0, $A000 at 8 KB */
    CART_CRT_AT_ZERO,    /* offset 0 */
    CART_CRT_AT_FUNPLAY  /* the bank's bits 0, 3, 4, 5 make the 8 KB bank */
} cart_crt_place_t;

/* Load pages a rule accepts. */
#define CART_CRT_LOAD_ANY 0
#define CART_CRT_LOAD_8000 1    /* $80xx */
#define CART_CRT_LOAD_8000_A000 2 /* $80xx or $A0xx */

/* What the packets of one hardware type must be. */
typedef struct cart_crt_rule_s {
    int type;               /* hardware type */
    int packets;            /* exactly this many; 0: until the file ends */
    int max_bank;           /* highest bank accepted; -1 none checked */
    int load;               /* CART_CRT_LOAD_* */
    int size_page;          /* high byte the size must have; -1 none checked */
    unsigned int data_size; /* bytes read behind each packet header */
    cart_crt_place_t place;
} cart_crt_rule_t;

#define KB8 0x2000u
#define KB16 0x4000u

static const cart_crt_rule_t cart_crt_rules[] = {
    {CARTRIDGE_ACTION_REPLAY, 4, 3, CART_CRT_LOAD_ANY, -1, KB8, CART_CRT_AT_BANK},
    {CARTRIDGE_ATOMIC_POWER, 4, 3, CART_CRT_LOAD_ANY, -1, KB8, CART_CRT_AT_BANK},
    {CARTRIDGE_KCS_POWER, 2, -1, CART_CRT_LOAD_8000_A000, -1, KB8, CART_CRT_AT_LOAD},
    {CARTRIDGE_SIMONS_BASIC, 2, -1, CART_CRT_LOAD_8000_A000, -1, KB8, CART_CRT_AT_LOAD},
    {CARTRIDGE_FINAL_III, 4, 3, CART_CRT_LOAD_ANY, -1, KB16, CART_CRT_AT_BANK},
    {CARTRIDGE_OCEAN, 0, 63, CART_CRT_LOAD_8000_A000, -1, KB8, CART_CRT_AT_BANK},
    {CARTRIDGE_GS, 0, 63, CART_CRT_LOAD_8000_A000, -1, KB8, CART_CRT_AT_BANK},
    {CARTRIDGE_DINAMIC, 0, 63, CART_CRT_LOAD_8000_A000, -1, KB8, CART_CRT_AT_BANK},
    {CARTRIDGE_MAGIC_DESK, 0, 63, CART_CRT_LOAD_8000_A000, -1, KB8, CART_CRT_AT_BANK},
    {CARTRIDGE_EXPERT, 1, -1, CART_CRT_LOAD_ANY, -1, KB8, CART_CRT_AT_ZERO},
    {CARTRIDGE_FUNPLAY, 0, -1, CART_CRT_LOAD_8000_A000, -1, KB8, CART_CRT_AT_FUNPLAY},
    {CARTRIDGE_SUPER_GAMES, 0, 3, CART_CRT_LOAD_ANY, -1, KB16, CART_CRT_AT_BANK},
    {CARTRIDGE_EPYX_FASTLOAD, 1, -1, CART_CRT_LOAD_ANY, -1, KB8, CART_CRT_AT_ZERO},
    {CARTRIDGE_REX, 1, -1, CART_CRT_LOAD_ANY, -1, KB8, CART_CRT_AT_ZERO},
    {CARTRIDGE_WESTERMANN, 1, -1, CART_CRT_LOAD_8000, 0x40, KB16, CART_CRT_AT_ZERO},
    {CARTRIDGE_FINAL_I, 1, -1, CART_CRT_LOAD_8000, 0x40, KB16, CART_CRT_AT_ZERO},
    {CARTRIDGE_WARPSPEED, 1, -1, CART_CRT_LOAD_8000, 0x40, KB16, CART_CRT_AT_ZERO},
    {CARTRIDGE_SUPER_SNAPSHOT_V5, 4, 3, CART_CRT_LOAD_8000, 0x40, KB16, CART_CRT_AT_BANK},
};

/* One packet header as the rules read it. */
typedef struct cart_crt_packet_s {
    int bank;      /* low byte of the bank number */
    int load_page; /* high byte of the load address */
    int size_page; /* high byte of the data size */
} cart_crt_packet_t;

/* The next packet header; -1 when it cannot be read in full. */
static int cart_crt_read_packet(FILE *f, cart_crt_packet_t *packet)
{
    cart_crt_chip_t chip;
    if (fread(&chip, 1, sizeof chip, f) != sizeof chip)
        return -1;
    packet->bank = chip.bank[1];
    packet->load_page = chip.load[0];
    packet->size_page = chip.size[0];
    return 0;
}

/* `size` bytes of data to buffer + offset; -1 on a short read or a
   placement outside the buffer. */
static int cart_crt_read_data(FILE *f, BYTE *buffer, size_t offset, size_t size)
{
    if (offset > CART_WORK_BUFFER_SIZE || size > CART_WORK_BUFFER_SIZE - offset)
        return -1;
    return fread(buffer + offset, 1, size, f) == size ? 0 : -1;
}

static int cart_crt_load_ok(int load, int page)
{
    switch (load) {
    case CART_CRT_LOAD_8000: return page == 0x80;
    case CART_CRT_LOAD_8000_A000: return page == 0x80 || page == 0xA0;
    default: return 1;
    }
}

/* One packet of a table rule: checks, then its data. */
static int cart_crt_read_rule_packet(FILE *f, BYTE *buffer, const cart_crt_rule_t *rule,
                                     const cart_crt_packet_t *p)
{
    if ((rule->max_bank >= 0 && p->bank > rule->max_bank) || !cart_crt_load_ok(rule->load, p->load_page)
        || (rule->size_page >= 0 && p->size_page != rule->size_page))
        return -1;

    size_t offset;
    switch (rule->place) {
    case CART_CRT_AT_BANK: offset = (size_t)p->bank * rule->data_size; break;
    case CART_CRT_AT_LOAD: offset = ((size_t)p->load_page << 8) - 0x8000; break;
    case CART_CRT_AT_FUNPLAY: offset = (size_t)(((p->bank >> 2) | (p->bank & 1)) & 0x0F) * KB8; break;
    default: offset = 0; break;
    }
    return cart_crt_read_data(f, buffer, offset, rule->data_size);
}

static int cart_crt_read_rule(FILE *f, BYTE *buffer, const cart_crt_rule_t *rule)
{
    cart_crt_packet_t p;
    if (rule->packets == 0) {
        /* Until a packet header can no longer be read in full. */
        while (cart_crt_read_packet(f, &p) == 0)
            if (cart_crt_read_rule_packet(f, buffer, rule, &p) < 0)
                return -1;
        return 0;
    }
    /* Exactly n; anything behind them is ignored. */
    for (int i = 0; i < rule->packets; i++)
        if (cart_crt_read_packet(f, &p) < 0 || cart_crt_read_rule_packet(f, buffer, rule, &p) < 0)
            return -1;
    return 0;
}

/* Hardware type 0: a chip at $8000 of 1 to 64 pages (8 KB or less makes
   the generic 8 KB type, more the 16 KB type), and/or a chip that ends at
   $FFFF (the generic ultimax type, its data at load address AND $3FFF so
   that an $E000 chip is the ROMH half). A second chip at $A000 fails. */
static int cart_crt_read_generic(FILE *f, BYTE *buffer, int *crt_type)
{
    cart_crt_packet_t p;
    if (cart_crt_read_packet(f, &p) < 0)
        return -1;

    if (p.load_page == 0x80 && p.size_page >= 1 && p.size_page <= 0x40) {
        if (cart_crt_read_data(f, buffer, 0, (size_t)p.size_page << 8) < 0)
            return -1;
        *crt_type = p.size_page > 0x20 ? CARTRIDGE_GENERIC_16KB : CARTRIDGE_GENERIC_8KB;
        if (cart_crt_read_packet(f, &p) < 0)
            return 0;
    }

    if (p.load_page >= 0xE0 && p.size_page != 0 && p.load_page + p.size_page == 0x100) {
        if (cart_crt_read_data(f, buffer, ((size_t)p.load_page << 8) & 0x3FFF, (size_t)p.size_page << 8) < 0)
            return -1;
        *crt_type = CARTRIDGE_ULTIMAX;
        return 0;
    }
    return -1;
}

/* Zaxxon: a 4 or 8 KB chip at $8000 (a 4 KB chip appears twice in ROML
   bank 0), then exactly two 8 KB chips at $A000, banks 0 and 1. */
static int cart_crt_read_zaxxon(FILE *f, BYTE *buffer)
{
    cart_crt_packet_t p;
    if (cart_crt_read_packet(f, &p) < 0 || p.load_page != 0x80
        || (p.size_page != 0x10 && p.size_page != 0x20))
        return -1;
    if (cart_crt_read_data(f, buffer, 0, (size_t)p.size_page << 8) < 0)
        return -1;
    if (p.size_page == 0x10)
        memcpy(buffer + 0x1000, buffer, 0x1000);

    for (int i = 0; i < 2; i++) {
        if (cart_crt_read_packet(f, &p) < 0 || p.load_page != 0xA0 || p.size_page != 0x20
            || p.bank > 1)
            return -1;
        if (cart_crt_read_data(f, buffer, KB8 + (size_t)p.bank * KB8, KB8) < 0)
            return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Reading */

int cart_crt_read_stream(FILE *f, BYTE *buffer, int *crt_type)
{
    cart_crt_header_t header;
    if (fread(&header, 1, sizeof header, f) != sizeof header
        || memcmp(header.signature, cart_crt_signature, sizeof header.signature) != 0)
        return -1;

    int type = header.hardware_type[0] * 256 + header.hardware_type[1];
    *crt_type = type;
    if (type > CART_CRT_TYPE_MAX)
        return -1;

    switch (type) {
    case CARTRIDGE_CRT:
        return cart_crt_read_generic(f, buffer, crt_type);
    case CARTRIDGE_ZAXXON:
        return cart_crt_read_zaxxon(f, buffer);
    case CARTRIDGE_MAGIC_FORMEL:
        return -1;
    default:
        break;
    }

    for (const cart_crt_rule_t &rule : cart_crt_rules) {
        if (rule.type != type)
            continue;
        if (cart_crt_read_rule(f, buffer, &rule) < 0)
            return -1;
        /* The Expert's image is its RAM, run in the mode that takes it. */
        if (type == CARTRIDGE_EXPERT)
            cart_store_mode(2);
        return 0;
    }
    return -1;
}

int cart_crt_read(const char *name, BYTE *buffer, int *crt_type)
{
    if (name == nullptr)
        return -1;
    FILE *f = fopen(name, "rb");
    if (f == nullptr)
        return -1;
    int rc = cart_crt_read_stream(f, buffer, crt_type);
    fclose(f);
    return rc;
}

/* ------------------------------------------------------------------------ */
/* Writing */

static void cart_crt_put_be16(BYTE *p, unsigned int value)
{
    p[0] = (BYTE)(value >> 8);
    p[1] = (BYTE)value;
}

static void cart_crt_put_be32(BYTE *p, unsigned long value)
{
    cart_crt_put_be16(p, (unsigned int)(value >> 16));
    cart_crt_put_be16(p + 2, (unsigned int)(value & 0xFFFF));
}

int cart_crt_write_expert(const char *name)
{
    static const char cart_crt_expert_name[] = "Expert Cartridge";
    struct {
        cart_crt_header_t header;
        cart_crt_chip_t chip;
        BYTE ram[KB8];
    } image;
    static_assert(sizeof image == 64 + 16 + KB8, "Expert CRT file layout");

    if (name == nullptr || *name == '\0')
        return -1;

    memset(&image, 0, sizeof image);
    memcpy(image.header.signature, cart_crt_signature, sizeof image.header.signature);
    cart_crt_put_be32(image.header.header_length, sizeof image.header);
    cart_crt_put_be16(image.header.version, 0x0100);
    cart_crt_put_be16(image.header.hardware_type, CARTRIDGE_EXPERT);
    image.header.exrom = 1;
    image.header.game = 1;
    memcpy(image.header.name, cart_crt_expert_name, sizeof cart_crt_expert_name - 1);

    memcpy(image.chip.magic, "CHIP", 4);
    cart_crt_put_be32(image.chip.length, sizeof image.chip + KB8);
    cart_crt_put_be16(image.chip.chip_type, 2);
    cart_crt_put_be16(image.chip.bank, 0);
    cart_crt_put_be16(image.chip.load, 0x8000);
    cart_crt_put_be16(image.chip.size, KB8);

    memcpy(image.ram, cart_roml_data, KB8);
    return safefile_write(name, &image, sizeof image, 0, nullptr) == 0 ? 0 : -1;
}
