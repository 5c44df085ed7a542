/* tape_fuzz.cpp - any bytes as a tape image: opened as a T64 archive
 * (every entry found by the next-file search and read to its end, the
 * last slot sought and read, the tape name), as a TAP image (every file the
 * decoder finds, listed and decoded, the n-th file sought again, the
 * header), and attached to the cassette port of a machine standing still,
 * where the two Kernal tape traps run on it with the buffer pointer and
 * the load range taken from the input's first bytes. Seeds: archives from
 * the tests' T64 builder, tapes from the tests' TAP encoder (standard and
 * turbo files, both versions) and the empty tape the program creates. */
#include "fuzzsupport.h"

#include <string>
#include <vector>

#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/imagecontents.h"
#include "storage/t64.h"
#include "storage/tap.h"
#include "storage/tape.h"
#include "support/t64builder.h"
#include "support/tapencoder.h"

#define TAPE_FUZZ_MAX_FILES 16      /* files walked on one tape */
#define TAPE_FUZZ_MAX_READ (1 << 20) /* bytes read from one file */

/* ------------------------------------------------------------------------
 * Seeds */

static std::string tape_fuzz_text(const std::vector<BYTE> &v)
{
    return std::string(v.begin(), v.end());
}

static int write_seeds(const std::string &dir)
{
    int rc = 0;

    t64_archive_t three;
    three.entries = {{"FIRST", 0x0801, tape_fuzz_text(tapencoder_pattern(300, 1))},
                     {"FREE", 0x1000, "free", 0},
                     {"OTHER TYPE", 0x2000, "other", 3},
                     {"TOP", 0xFFF0, tape_fuzz_text(tapencoder_pattern(100, 2))}};
    three.max_entries = 6;
    rc |= fuzz_write(dir, "three.t64", t64_build(three));
    t64_archive_t short_file;
    short_file.description = "C64 tape image file";
    short_file.max_entries = 0;
    short_file.entries = {{"SHORT", 0x0801, "a file shorter than its entry"}};
    short_file.entries[0].end = 0x0901;
    rc |= fuzz_write(dir, "short.t64", t64_build(short_file));

    /* Short leaders keep the seeds small; they still exceed what the
       decoder needs. */
    TapEncoder standard(1);
    standard.header_leader = 1100;
    standard.data_leader = 100;
    standard.cbm_program("PROGRAM", 0x0801, tapencoder_pattern(60, 3), 3, {{3}, {}}, {{7}, {9}});
    standard.cbm_data_file("DATA", tapencoder_pattern(200, 5));
    standard.cbm_header_block(2);
    standard.cbm_header_block(5);
    rc |= fuzz_write(dir, "standard.tap", standard.file());

    TapEncoder turbo(0);
    turbo.header_leader = 1100;
    turbo.data_leader = 100;
    turbo.turbo_header_pilot = 210;
    turbo.turbo_program("TURBO", 0xC000, tapencoder_pattern(50, 4));
    turbo.overflow(100000);
    turbo.turbo_file("BACKWARDS", 0x2000, 0x1000, tapencoder_pattern(8, 6));
    turbo.cbm_program("RELOCATABLE", 0x1000, tapencoder_pattern(20, 7), 1);
    rc |= fuzz_write(dir, "turbo.tap", turbo.file());
    rc |= tape_image_create((dir + "/empty.tap").c_str());
    return rc != 0 ? 1 : 0;
}

/* ------------------------------------------------------------------------
 * One input */

static void tape_fuzz_t64(const char *path)
{
    int read_only = 0;
    t64_t *t64 = t64_open(path, &read_only);
    if (t64 == NULL)
        return;
    imagecontents_t *contents = imagecontents_new();
    t64_get_header(t64, contents);
    imagecontents_destroy(contents);
    BYTE buf[4096];
    for (int n = 0; n < TAPE_FUZZ_MAX_FILES && t64_seek_to_next_file(t64, n == 0) >= 0; n++) {
        int total = 0, got;
        while (total < TAPE_FUZZ_MAX_READ && (got = t64_read(t64, buf, sizeof buf)) > 0)
            total += got;
    }
    if (t64_seek_to_file(t64, t64->header.max_entries - 1) == 0) {
        while (t64_read_byte(t64) >= 0) {
        }
    }
    t64_close(t64);
}

static void tape_fuzz_tap(const char *path)
{
    int read_only = 1;
    tap_t *tap = tap_open(path, &read_only);
    if (tap == NULL)
        return;
    imagecontents_t *contents = imagecontents_new();
    tap_get_header(tap, contents);
    imagecontents_destroy(contents);
    BYTE buf[4096];
    for (int n = 0; n < TAPE_FUZZ_MAX_FILES && tap_seek_to_next_file(tap, n == 0) >= 0; n++) {
        tap_get_current_file_record(tap);
        int total = 0, got;
        while (total < TAPE_FUZZ_MAX_READ && (got = tap_read(tap, buf, sizeof buf)) > 0)
            total += got;
    }
    if (tap_seek_to_file(tap, 2) == 0)
        tap_read(tap, buf, sizeof buf);
    tap_close(tap);
}

/* The traps on unit 1: the cassette buffer pointer and the load range from
   the input, so that both run at every corner of the address space. */
static void tape_fuzz_traps(const char *path, const uint8_t *data, size_t size)
{
    if (tape_image_attach(1, path) < 0)
        return;
    static const WORD cells[] = {0xB2, 0xB3, 0xC1, 0xC2, 0xAE, 0xAF, 0xC6};
    for (size_t i = 0; i < sizeof cells / sizeof cells[0]; i++)
        c64_ram[cells[i]] = i < size ? data[i] : 0;
    tape_find_header_trap();
    maincpu_regs.x = 14;
    tape_receive_trap();
    tape_image_detach(1);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MONITOR, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz_input_file(data, size, ".tap");
    tape_fuzz_t64(path);
    tape_fuzz_tap(path);
    tape_fuzz_traps(path, data, size);
    return 0;
}
