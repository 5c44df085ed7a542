/* nl10_fuzz.cpp - the NL-10's interpreter fed what a program on the
 * emulated machine sends to the printer, with the printer's ROM read from
 * a file that the input may damage in a few places (quote-mode tables and
 * sequences, glyph attributes, the identification).
 *
 * Input: byte 0 the OPEN's secondary address (low four bits); byte 1 the
 * number of ROM patches (low three bits), each three bytes: the offset,
 * high byte first (15 bits), and the value; the rest is the byte stream.
 * The ROM is the tests' synthetic one (tests/peripherals/nl10_fixture.h).
 *
 * Whatever comes, every row the printer emits is 2432 dots wide and only
 * dots and paper, nothing is stored outside the band, the tables or the
 * glyphs (the sanitizers watch), and with the ROM as it is no input byte
 * makes more than two pages, or two for each byte of the macro it
 * replays. An input stops being read once a page is out: a page is 7.7
 * million output bytes. */
#include "fuzzsupport.h"

#include <cstdlib>
#include <string>

#include "framework/resources.h"
#include "peripherals/nl10.h"
#include "peripherals/nl10_fixture.h"
#include "peripherals/printer.h"
#include "support/tempdir.h"

using nl10_fixture::PAGE;

/* ------------------------------------------------------------------------
 * Seeds and inputs */

static TestTempDir fuzz_sys; /* the system files "nl10-cbm" and "mps803.zpl" */
static const std::string fuzz_rom = nl10_fixture::rom();
static bool fuzz_rom_patched = true; /* the file differs from fuzz_rom */

static int write_seeds(const std::string &dir)
{
    const struct {
        const char *name;
        std::string bytes;
    } seeds[] = {
        {"text", fuzz_bytes("\x04\x00" "HELLO\r\x1b]1Hello\r")},
        {"styles", fuzz_bytes("\x07\x00\x1b!\xbf" "A\x1bx1\x1bS0B\x1bh\x04" "C\x12" "D\x0e" "E\r")},
        {"tabs", fuzz_bytes("\x04\x00\x1b]1\x1b" "D\x03\x05\x05\x09|\x1b" "B\x03\x00\x0b\x10" "12|\r")},
        {"bitimage", fuzz_bytes("\x04\x00\x1b*\x05\x04\x00\xa5\xff\x81\x5a\x08\xff\x1a\x03\xc1\x0f"
                                "\x09\x81\x1b\x12\x81\x0e\r")},
        {"define", fuzz_bytes("\x04\x00\x1b&\x00" "AA\x8b\x81\x83\x10\x00\x3c\x00\x42\x00\x81\x00"
                              "\x7e\x1b%1\x00" "A\x1b:\x00\x00\x00\r")},
        {"macro", fuzz_bytes("\x04\x00\x1b+A\x1b+\x01y\x1e\x1b+\x01x\r")},
        {"quote", fuzz_bytes("\x04\x00\"\x05\x06\x07\x85\r")},
        {"margins", fuzz_bytes("\x04\x00\x1br\x64\x1bN\x46\x1b" "B\xc8\x00\x0b\x1bl\xff" "ABC\r")},
        {"page", fuzz_bytes("\x04\x00" "A\x0c" "B\x1b" "3\x00\x1bN\x05\r\x0b")},
        /* The carriage return's table entry pointed at a sequence, and the
           identification damaged. */
        {"rom", fuzz_bytes("\x04\x03\x42\xa6\x50\x42\xa7\x00\x3c\x7c\x00\"\x0d\x05")},
    };
    int rc = 0;
    for (const auto &s : seeds)
        rc |= fuzz_write(dir, s.name, s.bytes);
    return rc != 0 ? 1 : 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_SETTINGS, write_seeds);
    fuzz_printer_output_register(nl10_fixture::COLUMNS);
    fuzz_sys.write("mps803.zpl", TestTempDir::read(ZEMU_SOURCE_DIR "/data/PRINTER/mps803.zpl"));
    if (!fuzz_sys.ok() || resources_set_value("Directory", fuzz_sys.path().c_str()) != 0
        || resources_set_value("Printer4Driver", "nl10") != 0
        || resources_set_value("Printer4Output", "fuzz") != 0)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    unsigned int secondary = data[0] & 0x0F;
    size_t patches = data[1] & 0x07;
    size_t at = 2;
    std::string rom = fuzz_rom;
    for (size_t i = 0; i < patches && at + 3 <= size; i++, at += 3)
        rom[(size_t)((data[at] & 0x7F) << 8 | data[at + 1])] = (char)data[at + 2];
    bool patched = rom != fuzz_rom;
    if (patched || fuzz_rom_patched) {
        fuzz_sys.write("nl10-cbm", rom);
        fuzz_rom_patched = patched;
    }

    /* A printer just switched on. */
    nl10_shutdown();
    nl10_init();
    long start = fuzz_printer_rows();
    if (printer_driver_open(PRINTER_DEVICE_4, secondary) < 0)
        abort();
    for (; at < size && fuzz_printer_rows() - start < PAGE; at++) {
        long before = fuzz_printer_rows();
        printer_driver_putc(PRINTER_DEVICE_4, secondary, data[at]);
        if (!patched && fuzz_printer_rows() - before > 2 * PAGE * (1 + nl10_fixture::MACRO))
            abort();
    }
    printer_driver_close(PRINTER_DEVICE_4, secondary);
    return 0;
}
