/* acia_fuzz.cpp - the ACIA's snapshot module "Acia1": any bytes as a
 * snapshot whose module the chip reads (registers, transmitter phase, the
 * alarm's offset). A refused module leaves the registers as they were.
 * Seeds: modules the chip wrote of itself, idle and with DTR, the
 * transmit interrupt and a byte waiting. */
#include "fuzzsupport.h"

#include "framework/snapshot.h"
#include "peripherals/acia.h"

static int acia_fuzz_module_file(const std::string &path)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    if (s == nullptr)
        return -1;
    if (acia_snapshot_write(s) != 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

static int write_seeds(const std::string &dir)
{
    acia_reset();
    int rc = acia_fuzz_module_file(dir + "/idle.zsn");
    acia_store(3, 0x1E); /* 9600 baud */
    acia_store(2, 0x05); /* DTR, transmit interrupt on */
    acia_store(0, 0x41);
    rc |= acia_fuzz_module_file(dir + "/busy.zsn");
    acia_reset();
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MACHINE, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *file = fuzz_input_file(data, size, ".zsn");
    BYTE major = 0, minor = 0;
    snapshot_t *s = snapshot_open(file, &major, &minor, "C64");
    if (s != nullptr) {
        acia_snapshot_read(s);
        snapshot_close(s);
    }
    acia_reset();
    return 0;
}
