/* kernalfixture.cpp - the synthetic Kernal's image and the ROM folder
 * around it. See kernalfixture.h. */
#include "support/kernalfixture.h"

#include <stdexcept>

#include "support/tempdir.h"
#include "support/testdata.h"

// Patches a copy of a linked-in byte array and stores the result as one ROM of a folder, beside
// two ROMs read from elsewhere. The inputs are checked and the image built before the first write,
// so a failure at those steps leaves the folder untouched.
extern const unsigned char support_kernalfixture[];
extern const size_t support_kernalfixture_size;

#define KERNALFIXTURE_BASE 0xE000u

std::string kernalfixture_image(const std::vector<kernalfixture_bytes_t> &extra)
{
    std::string image((const char *)support_kernalfixture, support_kernalfixture_size);
    for (const kernalfixture_bytes_t &run : extra) {
        // The subtraction wraps below $E000, so the address itself is tested too. With an
        // 8192-byte image, two bytes at $FFFF give 0x1FFF + 2 = 0x2001 and throw.
        size_t at = run.address - KERNALFIXTURE_BASE;
        if (run.address < KERNALFIXTURE_BASE || at + run.bytes.size() > image.size())
            throw std::out_of_range("bytes outside the Kernal ROM");
        for (size_t i = 0; i < run.bytes.size(); i++)
            image[at + i] = (char)run.bytes[i];
    }
    return image;
}

std::string kernalfixture_rom_dir(const TestTempDir &dir,
                                  const std::vector<kernalfixture_bytes_t> &extra)
{
    std::string free_roms = testdata_free_roms();
    if (free_roms.empty() || !dir.ok())
        return "";
    std::string basic = TestTempDir::read(free_roms + "/basic");
    std::string chargen = TestTempDir::read(free_roms + "/chargen");
    // An unreadable file fails here too, as read() then returns the short text "<missing>".
    if (basic.size() != 8192 || chargen.size() != 4096)
        return "";
    dir.write("kernal", kernalfixture_image(extra));
    dir.write("basic", basic);
    dir.write("chargen", chargen);
    return dir.path();
}
