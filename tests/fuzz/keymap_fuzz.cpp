/* keymap_fuzz.cpp - keymap files: key lines, keyword lines ("!CLEAR",
 * "!INCLUDE", the shift keys, "!UNDEF") and the table they build, read into
 * the machine's keyboard as the keymap settings do. Seeds: the keymaps
 * installed with the program, and the keymap writer's dumps of them. */
#include "fuzzsupport.h"

#include "machine/kbd.h"

static int write_seeds(const std::string &dir)
{
    int rc = 0;
    for (const char *name : {"dos_pos.zkm", "dos_sym.zkm"}) {
        std::string installed = std::string(ZEMU_SOURCE_DIR) + "/data/C64/" + name;
        rc |= kbd_keymap_load(installed.c_str());
        rc |= kbd_keymap_dump((dir + "/" + name).c_str());
    }
    /* A patch that includes another file and undoes a key. */
    rc |= fuzz_write(dir, "patch.zkm",
                     "# patch\n!INCLUDE " + dir + "/dos_pos.zkm\n!UNDEF 30\n!VSHIFT LSHIFT\n"
                     "!LSHIFT 1,7\n30 1 2 8\n30 1 3 0\n72 -1 0\n91 -3 0\n93 -4 1\n");
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MACHINE, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kbd_keymap_load(fuzz_input_file(data, size, ".zkm"));
    return 0;
}
