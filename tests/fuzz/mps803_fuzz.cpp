/* mps803_fuzz.cpp - the MPS-803's interpreter fed what a program on the
 * emulated machine sends to the printer: text, tabs, bit-image columns and
 * repeats in any order. The first byte is the OPEN's secondary address.
 * Whatever comes, every dot row the printer emits is 480 dots wide and
 * only dots and paper, and nothing is stored outside its line (the
 * sanitizers watch). Seeds: the printer's control sequences. */
#include "fuzzsupport.h"

#include <cstdlib>

#include "framework/resources.h"
#include "peripherals/mps803.h"
#include "peripherals/printer.h"

/* ------------------------------------------------------------------------
 * Seeds and inputs */

static int write_seeds(const std::string &dir)
{
    const struct {
        const char *name;
        std::string bytes;
    } seeds[] = {
        {"text", fuzz_bytes("\x04" "HELLO\r")},
        {"modes", fuzz_bytes("\x07" "A\x11" "A\x12" "B\x92\x0e" "C\x0f\x91" "D\r")},
        {"tabs", fuzz_bytes("\x04\x10" "10A\x1b\x10\x01\x00" "B\x10\x00\x00" "C\r")},
        {"bitimage", fuzz_bytes("\x04\x08\x1a\x03\x81\xc1\x0f\r\x08\xff\x81\r")},
        {"repeat", fuzz_bytes("\x04\x1b\x10\x01\xd6\x08\x1a\xff\xff\x0e\n")},
    };
    int rc = 0;
    for (const auto &s : seeds)
        rc |= fuzz_write(dir, s.name, s.bytes);
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_SETTINGS, write_seeds);
    fuzz_printer_output_register(MPS803_COLUMNS);
    if (resources_set_value("Printer4Driver", "mps803") != 0
        || resources_set_value("Printer4Output", "fuzz") != 0)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    /* A printer just switched on. */
    mps803_init();
    if (printer_driver_open(PRINTER_DEVICE_4, data[0] & 0x0F) < 0)
        abort();
    for (size_t i = 1; i < size; i++)
        printer_driver_putc(PRINTER_DEVICE_4, data[0] & 0x0F, data[i]);
    printer_driver_close(PRINTER_DEVICE_4, data[0] & 0x0F);
    return 0;
}
