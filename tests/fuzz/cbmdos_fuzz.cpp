/* Fuzz target: any bytes as the file name of an OPEN; the first byte is the
 * secondary address. Seeds: names of every form the parser knows
 * (diskimage_seeds.cpp). */
#include <cstdint>

#include "framework/lib.h"
#include "storage/cbmdos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    cbmdos_cmd_parse_t parse = {};
    parse.secondary = data[0] & 15;
    parse.cmd = data + 1;
    parse.cmdlength = (unsigned int)(size - 1);
    cbmdos_parse_name(&parse);
    if (parse.parsecmd != NULL) {
        BYTE *slot = cbmdos_dir_slot_name((const BYTE *)parse.parsecmd, parse.parselength);
        cbmdos_has_wildcards(slot, 16);
        cbmdos_match_pattern(slot, slot);
        lib_free(slot);
    }
    lib_free(parse.parsecmd);
    return 0;
}
