/* tapencoder.h - TAP files made by the tests, pulse by pulse, in the two
 * recording methods the decoder reads: the Kernal's own (standard)
 * encoding, with its leaders, countdowns, both copies of every block,
 * checksums and the end-of-tape header, and the turbo encoding (one pulse
 * per bit behind a pilot of bytes 2). Damage is asked for by position: a
 * byte of a block copy written with the wrong parity. The layout is
 * written out here from the formats themselves, so that the tests do not
 * lean on the decoder's own definitions.
 *
 * Pulse lengths are in 8-cycle units, as the file stores them. The
 * standard lengths lie in the middle of the C64's classes (short 288-432,
 * middle 440-584, long 592-800 cycles), as a real Kernal recording does. */
#ifndef ZEMU_TESTS_TAPENCODER_H
#define ZEMU_TESTS_TAPENCODER_H

#include <cstddef>
#include <string>
#include <vector>

#include "framework/types.h"

/* Positions of a block (its checksum byte included) written bad, in the
   first copy and in the repeat. */
struct tapencoder_damage_t {
    std::vector<size_t> first;
    std::vector<size_t> repeat;
};

class TapEncoder
{
  public:
    /* Standard pulses: 384, 528 and 688 cycles. */
    static const BYTE SHORT = 0x30;
    static const BYTE MIDDLE = 0x42;
    static const BYTE LONG = 0x56;
    /* Turbo bits: 208 and 336 cycles. */
    static const BYTE TURBO0 = 0x1A;
    static const BYTE TURBO1 = 0x2A;

    /* Version 0 or 1 (what an overflow entry looks like), system 0. */
    explicit TapEncoder(int version = 1, int system = 0);

    /* Leader lengths in pulses; the defaults are a real recording's: a
       ten-second leader before a header, two seconds before data, the
       gap between the two copies of a block and the trailer behind the
       repeat. */
    size_t header_leader = 0x6A00;
    size_t data_leader = 0x1A00;
    size_t gap = 79;
    size_t trailer = 78;
    /* Pilot bytes 2 in front of a turbo header and its data block. */
    size_t turbo_header_pilot = 256;
    size_t turbo_data_pilot = 32;

    /* ---- pulses ---- */
    void pulse(BYTE units, size_t count = 1);
    /* A pause too long for one byte: a single 0 in version 0, else 0 and
       the 24-bit cycle count. */
    void overflow(unsigned long cycles);

    /* ---- standard encoding ---- */
    /* A byte: the long-middle marker, eight bits from bit 0 up (0 short-
       middle, 1 middle-short), the odd parity bit; `bad` flips the parity. */
    void cbm_byte(BYTE b, bool bad = false);
    /* One copy: the countdown ($89..$81, or $09..$01 for the repeat), the
       bytes, the end-of-data marker (long, short). */
    void cbm_copy(const std::vector<BYTE> &block, bool repeat, const std::vector<size_t> &bad = {});
    /* The payload with its XOR checksum appended, twice: first copy, gap,
       repeat, trailer. */
    void cbm_block(const std::vector<BYTE> &payload, const tapencoder_damage_t &damage = {});
    /* The 192-byte header payload: type, start, end (low bytes first), the
       name padded with spaces to 16, spaces. */
    static std::vector<BYTE> cbm_header(BYTE type, WORD start, WORD end, const std::string &name);
    /* A program: header leader and header block (type 3 unless given, end
       = start + size), data leader and the data block. */
    void cbm_program(const std::string &name, WORD start, const std::vector<BYTE> &data,
                     BYTE type = 3, const tapencoder_damage_t &header_damage = {},
                     const tapencoder_damage_t &data_damage = {});
    /* A data file: header of type 4, then one block of type 2 per 191
       bytes (the last one padded with zeros), each behind a data leader. */
    void cbm_data_file(const std::string &name, const std::vector<BYTE> &data);
    /* A header leader and a header block of any type (5: end of tape). */
    void cbm_header_block(BYTE type, WORD start = 0, WORD end = 0, const std::string &name = "");

    /* ---- turbo encoding ---- */
    /* Eight pulses, most significant bit first. */
    void turbo_byte(BYTE b);
    /* A block: `pilot` bytes 2, sync bytes 9..1, the flag, the bytes and,
       when asked, their XOR checksum. */
    void turbo_block(size_t pilot, BYTE flag, const std::vector<BYTE> &data, bool checksum);
    /* A file with an explicit (inclusive) end: the 193-byte header block
       (flag 1: start, end, 0, name padded to 16, spaces) and the data block
       (flag 0, with its checksum). */
    void turbo_file(const std::string &name, WORD start, WORD end, const std::vector<BYTE> &data);
    /* A program whose end is start + size - 1. */
    void turbo_program(const std::string &name, WORD start, const std::vector<BYTE> &data);

    /* ---- output ---- */
    /* The pulse bytes so far. */
    const std::string &pulses() const { return pulses_; }
    /* The whole file: "C64-TAPE-RAW", version, system, 2 zero bytes, the
       pulse count (32 bits, little-endian), the pulses. */
    std::string file() const;
    /* Writes file() to `path`; false when that fails. */
    bool write(const std::string &path) const;

  private:
    int version_;
    int system_;
    std::string pulses_;
};

/* Test data: `size` bytes of a pattern that starts at `seed`. */
std::vector<BYTE> tapencoder_pattern(size_t size, unsigned int seed = 0);

#endif
