/* ide64_fuzz.cpp - the IDE64's reader of outside data: any bytes as its
 * hard-disk image. The cartridge is attached with the image (its header
 * read for the geometry), and the drive then runs an identify, a read of
 * the first sectors, a read at the last cylinder, head and sector the
 * geometry names, an initialize-parameters command with values from the
 * image and a read with them, and a write of sector 0; no geometry may
 * take an access outside the sector buffer or the identification block.
 * Seeds: images whose first sectors the drive itself wrote through its
 * registers, with each kind of header its formatters leave and without
 * one. */
#include "fuzzsupport.h"

#include <string>
#include <vector>

#include "framework/resources.h"
#include "peripherals/cart.h"

/* The registers behind the latch. */
#define FUZZ_DATA 0xDE20
#define FUZZ_COUNT 0xDE22
#define FUZZ_NUMBER 0xDE23
#define FUZZ_CYL_LOW 0xDE24
#define FUZZ_CYL_HIGH 0xDE25
#define FUZZ_DEVHEAD 0xDE26
#define FUZZ_COMMAND 0xDE27
#define FUZZ_LATCH_LOW 0xDE30
#define FUZZ_LATCH_HIGH 0xDE31

static std::string ide64_fuzz_rom;

static void ide64_fuzz_set(WORD reg, BYTE value)
{
    cart_io1_store(FUZZ_LATCH_LOW, value);
    cart_io1_store(reg, 0);
}

static BYTE ide64_fuzz_status(void)
{
    cart_io1_read(FUZZ_COMMAND);
    return cart_io1_read(FUZZ_LATCH_LOW);
}

static void ide64_fuzz_address(BYTE count, BYTE number, WORD cylinder, BYTE device_head)
{
    ide64_fuzz_set(FUZZ_COUNT, count);
    ide64_fuzz_set(FUZZ_NUMBER, number);
    ide64_fuzz_set(FUZZ_CYL_LOW, (BYTE)cylinder);
    ide64_fuzz_set(FUZZ_CYL_HIGH, (BYTE)(cylinder >> 8));
    ide64_fuzz_set(FUZZ_DEVHEAD, device_head);
}

/* Data words read while the drive has one ready, at most `limit`; the
   words are returned. */
static std::vector<WORD> ide64_fuzz_read(size_t limit)
{
    std::vector<WORD> words;
    while (words.size() < limit && (ide64_fuzz_status() & 0x08)) {
        cart_io1_read(FUZZ_DATA);
        words.push_back((WORD)(cart_io1_read(FUZZ_LATCH_LOW) | (cart_io1_read(FUZZ_LATCH_HIGH) << 8)));
    }
    return words;
}

/* `sectors` sectors from LBA 0 with the bytes. */
static void ide64_fuzz_write(const std::vector<BYTE> &bytes, int sectors)
{
    ide64_fuzz_address((BYTE)sectors, 0, 0, 0xE0);
    ide64_fuzz_set(FUZZ_COMMAND, 0x30);
    for (size_t i = 0; i < (size_t)sectors * 512 && (ide64_fuzz_status() & 0x08); i += 2) {
        cart_io1_store(FUZZ_LATCH_LOW, i < bytes.size() ? bytes[i] : 0);
        cart_io1_store(FUZZ_LATCH_HIGH, i + 1 < bytes.size() ? bytes[i + 1] : 0);
        cart_io1_store(FUZZ_DATA, 0);
    }
}

static int ide64_fuzz_attach(const std::string &image)
{
    if (resources_set_value("IDE64Image", image.c_str()) != 0)
        return -1;
    return cart_attach_image(CARTRIDGE_IDE64, ide64_fuzz_rom.c_str());
}

/* ------------------------------------------------------------------------
 * Seeds */

/* A first sector with a formatter's mark at `at` and its four geometry
   bytes at 16 ("C64-IDE V") or 4 ("C64 CFS V"). */
static std::vector<BYTE> ide64_fuzz_header(const char *magic, size_t at,
                                           const std::vector<BYTE> &geometry)
{
    std::vector<BYTE> h(512, 0);
    for (size_t i = 0; magic[i] != '\0'; i++)
        h[at + i] = (BYTE)magic[i];
    for (size_t i = 0; i < geometry.size(); i++)
        h[(at == 0 ? 16 : 4) + i] = geometry[i];
    return h;
}

/* No reset after an attach; the geometry read from every image. */
static void ide64_fuzz_settings(void)
{
    resources_set_value("CartridgeReset", 0);
    resources_set_value("IDE64AutodetectSize", 1);
}

static int write_seeds(const std::string &dir)
{
    ide64_fuzz_settings();
    struct seed_s {
        const char *name;
        std::vector<BYTE> first;
        int sectors;
    };
    const std::vector<seed_s> seeds = {
        /* cylinders - 1 (big-endian), heads - 1, sectors */
        {"ide.hdd", ide64_fuzz_header("C64-IDE V", 0, {0x01, 0x2B, 0x07, 0x20}), 3},
        /* heads - 1, cylinders - 1 (big-endian), sectors */
        {"cfs-chs.hdd", ide64_fuzz_header("C64 CFS V", 8, {0x0F, 0x03, 0xE7, 0x3F}), 2},
        /* bit 6 LBA, the size in 28 bits */
        {"cfs-lba.hdd", ide64_fuzz_header("C64 CFS V", 8, {0x40, 0x00, 0x40, 0x00}), 1},
        {"blank.hdd", std::vector<BYTE>(512, 0), 1},
    };
    for (const seed_s &s : seeds) {
        std::string path = dir + "/" + s.name;
        if (ide64_fuzz_attach(path) != 0)
            return 1;
        ide64_fuzz_write(s.first, s.sectors);
        if (ide64_fuzz_status() != 0x50)
            return 1;
        cart_detach_image();
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    /* Any 64 KB do as the ROM: nothing runs on the CPU. */
    std::vector<uint8_t> rom(0x10000, 0x60);
    ide64_fuzz_rom = fuzz_input_file(rom.data(), rom.size(), ".rom");
    fuzz_init(argc, argv, FUZZ_START_MACHINE, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool settings_done = false;
    if (!settings_done) {
        ide64_fuzz_settings();
        settings_done = true;
    }
    std::string image = fuzz_input_file(data, size, ".hdd");
    if (ide64_fuzz_attach(image) != 0)
        return 0;

    ide64_fuzz_set(FUZZ_COMMAND, 0xEC);
    std::vector<WORD> ident = ide64_fuzz_read(256);
    if (ident.size() == 256) {
        /* The last sector of the geometry, then one past each limit. */
        WORD cylinders = ident[54], heads = ident[55], sectors = ident[56];
        ide64_fuzz_address(1, (BYTE)sectors, (WORD)(cylinders - 1),
                           (BYTE)(0xA0 | ((heads - 1) & 0x0F)));
        ide64_fuzz_set(FUZZ_COMMAND, 0x20);
        ide64_fuzz_read(256);
        ide64_fuzz_address(1, (BYTE)(sectors + 1), cylinders, (BYTE)(0xA0 | (heads & 0x0F)));
        ide64_fuzz_set(FUZZ_COMMAND, 0x20);
        ide64_fuzz_read(256);
    }
    ide64_fuzz_address(2, 0, 0, 0xE0);
    ide64_fuzz_set(FUZZ_COMMAND, 0x20);
    ide64_fuzz_read(512);

    /* Initialize device parameters with the image's own bytes, then a
       read through the new geometry. */
    BYTE count = size > 24 ? data[24] : 0, device_head = size > 25 ? data[25] : 0;
    ide64_fuzz_address(count, 1, 0, (BYTE)(0xA0 | (device_head & 0x0F)));
    ide64_fuzz_set(FUZZ_COMMAND, 0x91);
    ide64_fuzz_address(1, count, 0, (BYTE)(0xA0 | (device_head & 0x0F)));
    ide64_fuzz_set(FUZZ_COMMAND, 0x20);
    ide64_fuzz_read(256);

    ide64_fuzz_write(std::vector<BYTE>(data, data + (size < 512 ? size : 512)), 1);
    cart_detach_image();
    return 0;
}
