/* t64builder.h - T64 archives made by the tests: any description,
 * maximum and used counts, entries of any type, addresses and offsets,
 * and the programs' bytes behind the directory. The layout (little-endian
 * numbers, 64-byte header, 32-byte entries) is written out here from the
 * format itself, so that the tests do not lean on the reader's own
 * definitions. */
#ifndef ZEMU_TESTS_T64BUILDER_H
#define ZEMU_TESTS_T64BUILDER_H

#include <string>
#include <vector>

#include "framework/types.h"

/* One directory entry. */
struct t64_entry_t {
    std::string name;        /* CBM name, padded with spaces to 16 */
    WORD start = 0x0801;     /* load address */
    std::string data;        /* the bytes in the archive */
    int entry_type = 1;      /* 1 a tape file, 0 free, others kept */
    BYTE file_type = 0x82;   /* the C64 file type byte (PRG) */
    long end = -1;           /* -1: start + size, at 16 bits */
    long offset = -1;        /* -1: behind the directory and the entries before */
};

/* A whole archive. */
struct t64_archive_t {
    std::string description = "C64S tape image file"; /* zero-padded to 32 */
    std::string tape_name = "ZEMU TEST TAPE";         /* space-padded to 24 */
    long max_entries = -1;  /* header field; -1: the number of entries */
    long used_entries = -1; /* header field; -1: the entries of type 1 */
    std::vector<t64_entry_t> entries;
};

/* The archive's bytes: header, as many directory slots as the maximum
   says (at least one, and at least the entries given; the rest free),
   then every entry's data. */
std::string t64_build(const t64_archive_t &archive);

#endif
