/* snapshot_fuzz.cpp - restoring a machine snapshot: the container (header,
 * module headers, typed reads) and every module reader behind it (main
 * CPU, memory and ROMs, both CIAs, SID, drives, VIC-II, event list, tape),
 * in the order and with the checks the menu's "load snapshot" runs.
 * Seeds: snapshots the machine writes of itself. */
#include "fuzzsupport.h"

#include "machine/c64.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MACHINE, fuzz_write_machine_snapshots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    c64_read_snapshot(fuzz_input_file(data, size, ".zsn"), 1);
    return 0;
}
