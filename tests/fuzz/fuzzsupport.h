/* fuzzsupport.h - what the fuzz targets share: the seed-writing mode of a
 * target, the input handed to a reader as a file, the whole machine
 * started headless on synthetic ROMs (no outside material needed), and a
 * printer output that checks every dot row a printer driver emits.
 *
 * Every target is one libFuzzer program. Run with "-zemu_seeds=DIR" it
 * writes its seed corpus into DIR with the program's own writers and ends;
 * the build does that once, and the smoke test runs the target over those
 * seeds and a few thousand mutations of them. */
#ifndef ZEMU_TESTS_FUZZSUPPORT_H
#define ZEMU_TESTS_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

struct drive_context_s;
struct snapshot_s;

/* What a target needs running before it reads anything. */
enum fuzz_start_e {
    FUZZ_START_NOTHING,  /* the reader stands alone */
    FUZZ_START_SETTINGS, /* every setting registered, as the start-up has it
                            when it reads the configuration file */
    FUZZ_START_MACHINE,  /* the whole machine, headless, on zero-filled ROMs */
    FUZZ_START_MONITOR   /* the machine standing still for monitor commands:
                            the page tables built as the CPU loop's first
                            reset builds them, and this process's scratch
                            folder as the working directory, so that what a
                            command writes lands there */
};

/* Called from LLVMFuzzerInitialize: quiets the log (it goes to /dev/null),
   reads standard input from /dev/null (so no input can make a reader wait
   on the terminal) and starts what `start` names. When the arguments hold
   "-zemu_seeds=DIR", it then creates DIR, calls write_seeds(DIR) and ends
   the program (status 0, or 1 when write_seeds returned nonzero). */
void fuzz_init(int *argc, char ***argv, fuzz_start_e start,
               int (*write_seeds)(const std::string &dir));

/* Makes this process's scratch folder the working directory again after an
   input that may have changed it (the monitor's "cd"), so that what later
   inputs write lands there. */
void fuzz_return_to_scratch(void);

/* Writes the input to this process's scratch file ending in `suffix` (the
   readers look at extensions, so a plain one keeps the decompression layer
   out of the way) and returns its name. */
const char *fuzz_input_file(const uint8_t *data, size_t size, const char *suffix);

/* A string literal's bytes, zero bytes included, for seeds written out
   byte by byte. */
template <size_t N> std::string fuzz_bytes(const char (&s)[N])
{
    return std::string(s, N - 1);
}

/* Writes bytes to dir/name; 0 or -1. */
int fuzz_write(const std::string &dir, const std::string &name, const std::string &bytes);

/* Seeds of the machine snapshot readers, written by the machine itself
   after fuzz_machine_start(1): snapshots with and without ROMs, and the
   start and end snapshots of an event recording with inputs of every
   kind. 0 or -1. */
int fuzz_write_machine_snapshots(const std::string &dir);

/* The drive contexts made and their schedulers started; a drive CPU in a
   JAM runs on (the question would wait for a user). Once, from
   LLVMFuzzerInitialize. */
void fuzz_drives_init(void);
/* Drive `number` as model `type` on its map. */
void fuzz_drive_start(unsigned int number, int type);
/* Opens the snapshot file `name` once for each of drives 0 to count - 1 and
   reads it into the drive with `read`; a drive that took its modules runs
   200 main cycles on, so that what the reader let in also runs. */
void fuzz_drive_read_modules(const char *name, unsigned int count,
                             int (*read)(drive_context_s *drv, snapshot_s *s));

/* Registers the printer output "fuzz", which ends the program (abort) on
   any row but an empty one or one of `columns` dots and paper ('*' and
   ' ') ended by a line feed, and on an open with another row width or
   without a palette; it writes nothing. Once, from LLVMFuzzerInitialize. */
void fuzz_printer_output_register(int columns);
/* The rows the printer output has received since the program started. */
long fuzz_printer_rows(void);

#endif
