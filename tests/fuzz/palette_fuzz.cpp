/* palette_fuzz.cpp - palette files, read into a VIC-II palette (16
 * colours) and a printer palette (2). Seeds: palettes written by the
 * palette writer. */
#include "fuzzsupport.h"

#include "video/palette.h"

// Seeds are one saved palette of each size; each input then goes into a single scratch file that
// is loaded twice, so a file written for one size is also tried against the other.
static int write_seeds(const std::string &dir)
{
    static const char *const names[16] = {"Black",  "White",  "Red",        "Cyan",
                                          "Purple", "Green",  "Blue",       "Yellow",
                                          "Orange", "Brown",  "Light Red",  "Dark Grey",
                                          "Grey",   "Light Green", "Light Blue", "Light Grey"};
    int rc = 0;
    for (unsigned int n : {16u, 2u}) {
        palette_t *p = palette_create(n, n == 16 ? names : nullptr);
        for (unsigned int i = 0; i < n; i++) {
            // Red climbs from 0 to 255 and green falls from 255 to 60 over 16 entries; blue wraps
            // in its byte, so entry 3 gets 273 - 256 = 17.
            p->entries[i].red = (BYTE)(i * 17);
            p->entries[i].green = (BYTE)(255 - i * 13);
            p->entries[i].blue = (BYTE)(i * 91);
            p->entries[i].dither = (BYTE)(i & 15);
        }
        rc |= palette_save((dir + "/palette" + std::to_string(n) + ".zpl").c_str(), p);
        palette_free(p);
    }
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_file(data, size, ".zpl");
    for (unsigned int n : {16u, 2u}) {
        palette_t *p = palette_create(n, nullptr);
        // The result is ignored because a failed load is an ordinary outcome here; the palette is
        // freed either way.
        palette_load(name, p);
        palette_free(p);
    }
    return 0;
}
