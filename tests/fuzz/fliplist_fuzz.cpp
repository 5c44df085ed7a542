/* fliplist_fuzz.cpp - any bytes as a fliplist file, read for all units and
 * for one; the rings are then logged, walked and an entry removed. (The
 * file is not written back here: the safe write syncs every file, which
 * costs more than all the rest.) Seeds: fliplist files the module writes
 * from rings of every unit. */
#include "fuzzsupport.h"

#include <string>

#include "storage/fliplist.h"

/* ------------------------------------------------------------------------
 * Seeds */

static int write_seeds(const std::string &dir)
{
    static const struct {
        unsigned int unit;
        const char *name;
    } adds[] = {
        {8, "disk1.d64"}, {8, "disk2.d64"}, {8, "/images/game side b.d64"},
        {9, "  leading blanks.d81"}, {11, "x.g64"},
    };
    int rc = 0;
    fliplist_set_current(8, "only.d64");
    fliplist_add_current();
    rc |= fliplist_save_file(8, (dir + "/one.zfl").c_str());
    fliplist_clear(FLIPLIST_ALL_UNITS);
    for (const auto &a : adds) {
        fliplist_set_current(a.unit, a.name);
        fliplist_add_current();
    }
    rc |= fliplist_save_file(FLIPLIST_ALL_UNITS, (dir + "/all.zfl").c_str());
    rc |= fliplist_save_file(9, (dir + "/unit9.zfl").c_str());
    fliplist_clear(FLIPLIST_ALL_UNITS);
    return rc;
}

/* ------------------------------------------------------------------------
 * One input */

static void fliplist_fuzz_walk(int unit)
{
    int n = 0;
    for (fliplist_entry_t *e = fliplist_iterate_first(unit); e != nullptr && n < 100000;
         e = fliplist_iterate_next(unit), n++)
        (void)fliplist_entry_name(e);
    (void)fliplist_current_name(unit);
    (void)fliplist_next_name(unit);
    (void)fliplist_prev_name(unit);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_file(data, size, ".zfl");
    if (fliplist_load_file(FLIPLIST_ALL_UNITS, name, 0) == 0) {
        fliplist_log_contents(FLIPLIST_ALL_UNITS);
        for (int unit = 8; unit <= 11; unit++)
            fliplist_fuzz_walk(unit);
        fliplist_remove(8, nullptr);
        fliplist_remove(9, "disk1.d64");
    }
    fliplist_load_file(10, name, 0);
    fliplist_fuzz_walk(10);
    fliplist_clear(FLIPLIST_ALL_UNITS);
    return 0;
}
