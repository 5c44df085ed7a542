/* crtbuilder.h - CRT cartridge files made by the tests: a 64-byte header
 * with any hardware type and signature, CHIP packets with any bank, load
 * address and size fields, and the raw bytes of a file to write. The
 * layout is the format's own (big-endian numbers), written out here so
 * that the tests do not lean on the reader's definitions. */
#ifndef ZEMU_TESTS_CRTBUILDER_H
#define ZEMU_TESTS_CRTBUILDER_H

#include <string>
#include <vector>

#include "framework/types.h"

/* One CHIP packet. `size` -1 writes the data's length into the size
   field; another value writes that value (the data stays as given). */
struct crt_chip_t {
    int bank;
    unsigned int load;
    std::vector<BYTE> data;
    int size = -1;
    int chip_type = 0;
};

/* The 64-byte header: "C64 CARTRIDGE   " (or the given 16-byte
   signature), header length 64, version 1.0, the type, EXROM and GAME
   bytes, the name zero-padded to 32 bytes. */
std::vector<BYTE> crt_header(int type, const char *name = "ZEMU TEST CARTRIDGE",
                             const char *signature = "C64 CARTRIDGE   ", int exrom = 0,
                             int game = 1);

/* A packet: "CHIP", length 16 + data, chip type, bank, load, size, data. */
std::vector<BYTE> crt_packet(const crt_chip_t &chip);

/* A whole file: the header of `type` and the packets in order. */
std::vector<BYTE> crt_file(int type, const std::vector<crt_chip_t> &chips);

/* `size` bytes of `fill`. */
std::vector<BYTE> crt_fill(BYTE fill, size_t size = 0x2000);

/* Writes the bytes to a file; false when that fails. */
bool crt_write(const std::string &path, const std::vector<BYTE> &bytes);

#endif
