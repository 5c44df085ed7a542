/* o65_fuzz.cpp - relocating an o65 object: header, options, segment
 * lengths, undefined references, both relocation tables and the exported
 * globals, all checked against the buffer before the text moves. Seeds:
 * the SID player's own driver object and objects assembled with xa. */
#include "fuzzsupport.h"

#include <vector>

#include "machine/o65.h"
#include "machine/psiddrv.h"

static int write_seeds(const std::string &dir)
{
    return fuzz_write(dir, "psiddrv.o65",
                      std::string((const char *)psiddrv_object, psiddrv_object_size));
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (int base : {0x1000, 0xc000}) {
        /* Exactly the input's bytes: a read past them is a fault. */
        std::vector<BYTE> object(data, data + size);
        BYTE *text = object.data();
        int length = (int)object.size();
        o65_relocate(&text, &length, base);
    }
    return 0;
}
