/* crt_seeds.cpp - writes the seed files of the CRT reader's fuzz target
 * into the folder named by its argument: one accepted file of every chip
 * rule (the test tree's CRT builder) and the Expert file the program
 * itself writes. Exit status 0, or 1 when a file cannot be written. */
#include <cstdio>
#include <string>
#include <vector>

#include "peripherals/cart.h"
#include "peripherals/cartcrt.h"
#include "support/crtbuilder.h"

namespace
{

// Builds the packet list for cartridges whose banks run 0 to count - 1 without gaps, all with the
// same load address and size. chips(4, 0x8000, 0x2000) gives banks 0, 1, 2 and 3, each 0x2000
// bytes at 0x8000.
std::vector<crt_chip_t> chips(int count, unsigned int load, size_t size)
{
    std::vector<crt_chip_t> c;
    // The bank number is also the argument to crt_fill, cut to a BYTE, so it would repeat from
    // bank 256 on; the largest count used below is 8.
    for (int b = 0; b < count; b++)
        c.push_back({b, load, crt_fill((BYTE)b, size)});
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    // argc counts the program name too, so 2 means exactly one argument.
    if (argc != 2) {
        fprintf(stderr, "usage: crt_seeds <folder>\n");
        return 1;
    }
    const std::string dir = argv[1];
    // A new row is enough to add a seed, since the loop below takes its bounds from the array.
    // Rows spell out their packets where chips() cannot: two load addresses in one bank (ultimax,
    // 0x8000 and 0xE000), a gap in the bank numbers (funplay, 0 then 9) or mixed sizes (zaxxon).
    struct {
        const char *name;
        std::vector<BYTE> file;
    } seeds[] = {
        {"generic8k.crt", crt_file(CARTRIDGE_CRT, chips(1, 0x8000, 0x2000))},
        {"generic16k.crt", crt_file(CARTRIDGE_CRT, chips(1, 0x8000, 0x4000))},
        {"ultimax.crt", crt_file(CARTRIDGE_CRT, {{0, 0x8000, crt_fill(1)}, {0, 0xE000, crt_fill(2)}})},
        {"actionreplay.crt", crt_file(CARTRIDGE_ACTION_REPLAY, chips(4, 0x8000, 0x2000))},
        {"atomicpower.crt", crt_file(CARTRIDGE_ATOMIC_POWER, chips(4, 0x8000, 0x2000))},
        {"kcs.crt", crt_file(CARTRIDGE_KCS_POWER, {{0, 0x8000, crt_fill(1)}, {0, 0xA000, crt_fill(2)}})},
        {"finali.crt", crt_file(CARTRIDGE_FINAL_I, chips(1, 0x8000, 0x4000))},
        {"simons.crt", crt_file(CARTRIDGE_SIMONS_BASIC, {{0, 0x8000, crt_fill(1)}, {0, 0xA000, crt_fill(2)}})},
        {"finaliii.crt", crt_file(CARTRIDGE_FINAL_III, chips(4, 0x8000, 0x4000))},
        {"ocean.crt", crt_file(CARTRIDGE_OCEAN, chips(8, 0x8000, 0x2000))},
        {"funplay.crt", crt_file(CARTRIDGE_FUNPLAY, {{0, 0x8000, crt_fill(0)}, {9, 0x8000, crt_fill(3)}})},
        {"supergames.crt", crt_file(CARTRIDGE_SUPER_GAMES, chips(4, 0x8000, 0x4000))},
        {"epyx.crt", crt_file(CARTRIDGE_EPYX_FASTLOAD, chips(1, 0x8000, 0x2000))},
        {"warpspeed.crt", crt_file(CARTRIDGE_WARPSPEED, chips(1, 0x8000, 0x4000))},
        {"zaxxon.crt", crt_file(CARTRIDGE_ZAXXON, {{0, 0x8000, crt_fill(1, 0x1000)}, {0, 0xA000, crt_fill(2)},
                                                   {1, 0xA000, crt_fill(3)}})},
        {"ss5.crt", crt_file(CARTRIDGE_SUPER_SNAPSHOT_V5, chips(4, 0x8000, 0x4000))},
    };
    int rc = 0;
    // A failed write is reported and remembered in rc, but the remaining seeds are still tried.
    for (auto &s : seeds)
        if (!crt_write(dir + "/" + s.name, s.file)) {
            fprintf(stderr, "crt_seeds: cannot write %s/%s\n", dir.c_str(), s.name);
            rc = 1;
        }
    // Success is 0 here, whereas crt_write returns true for it.
    if (cart_crt_write_expert((dir + "/expert.crt").c_str()) != 0) {
        fprintf(stderr, "crt_seeds: cannot write %s/expert.crt\n", dir.c_str());
        rc = 1;
    }
    return rc;
}
