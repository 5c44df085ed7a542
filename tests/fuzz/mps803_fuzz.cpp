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
 * An output that checks every row */

static int fuzz_column = 0; /* dots of the row so far */

static int fuzz_output_open(unsigned int prnr, output_params_t *params)
{
    fuzz_column = 0;
    return 0;
}

static void fuzz_output_close(unsigned int prnr) {}

static int fuzz_output_putc(unsigned int prnr, BYTE b)
{
    if (b == '\n') {
        if (fuzz_column != 0 && fuzz_column != MPS803_COLUMNS)
            abort();
        fuzz_column = 0;
    } else if ((b != '*' && b != ' ') || ++fuzz_column > MPS803_COLUMNS) {
        abort();
    }
    return 0;
}

static int fuzz_output_getc(unsigned int prnr, BYTE *b)
{
    return -1;
}

static int fuzz_output_flush(unsigned int prnr)
{
    return 0;
}

static const output_device_t fuzz_output = {
    "fuzz", fuzz_output_open, fuzz_output_close, fuzz_output_putc, fuzz_output_getc,
    fuzz_output_flush,
};

/* ------------------------------------------------------------------------
 * Seeds and inputs */

/* A literal's bytes, zero bytes included. */
template <size_t N> static std::string seed_bytes(const char (&s)[N])
{
    return std::string(s, N - 1);
}

static int write_seeds(const std::string &dir)
{
    const struct {
        const char *name;
        std::string bytes;
    } seeds[] = {
        {"text", seed_bytes("\x04" "HELLO\r")},
        {"modes", seed_bytes("\x07" "A\x11" "A\x12" "B\x92\x0e" "C\x0f\x91" "D\r")},
        {"tabs", seed_bytes("\x04\x10" "10A\x1b\x10\x01\x00" "B\x10\x00\x00" "C\r")},
        {"bitimage", seed_bytes("\x04\x08\x1a\x03\x81\xc1\x0f\r\x08\xff\x81\r")},
        {"repeat", seed_bytes("\x04\x1b\x10\x01\xd6\x08\x1a\xff\xff\x0e\n")},
    };
    int rc = 0;
    for (const auto &s : seeds)
        rc |= fuzz_write(dir, s.name, s.bytes);
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_SETTINGS, write_seeds);
    output_device_register(&fuzz_output);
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
