/* event_fuzz.cpp - the event list of a recording, as playback and "return
 * to mark" read it from the "EVENT" module of a snapshot: entry types,
 * clocks, sizes and data, each checked before use. Seeds: the start and
 * end snapshots of a recording the machine makes. */
#include "fuzzsupport.h"

#include "framework/event.h"
#include "framework/snapshot.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MACHINE, fuzz_write_machine_snapshots);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BYTE major = 0, minor = 0;
    snapshot_t *s = snapshot_open(fuzz_input_file(data, size, ".zsf"), &major, &minor, "C64");
    if (s == nullptr)
        return 0;
    event_snapshot_read_module(s, 1);
    snapshot_close(s);
    return 0;
}
