/* tapencoder.cpp - TAP files for the tests. See tapencoder.h. */
#include "support/tapencoder.h"

#include <algorithm>
#include <cstdio>

// Builds a tape recording in memory as a string of pulse lengths. Files are made of blocks, blocks
// of bytes and bytes of pulses, and each layer appends to the same string, so the order of the
// calls is the order on the tape and both encodings can be mixed. Output puts a header in front of
// a copy of that string, so it can be taken at any point and recording can go on.
TapEncoder::TapEncoder(int version, int system) : version_(version), system_(system) {}

/* ------------------------------------------------------------------------
 * Pulses
 * ------------------------------------------------------------------------ */

void TapEncoder::pulse(BYTE units, size_t count)
{
    pulses_.append(count, (char)units);
}

void TapEncoder::overflow(unsigned long cycles)
{
    pulses_.push_back('\0');
    if (version_ == 0)
        return;
    // The count goes low byte first: 100000 cycles (0x0186A0) are stored as 00 A0 86 01.
    pulses_.push_back((char)(cycles & 0xFF));
    pulses_.push_back((char)((cycles >> 8) & 0xFF));
    pulses_.push_back((char)((cycles >> 16) & 0xFF));
}

/* ------------------------------------------------------------------------
 * Standard encoding
 * ------------------------------------------------------------------------ */

void TapEncoder::cbm_byte(BYTE b, bool bad)
{
    pulse(LONG);
    pulse(MIDDLE);
    // Starting at 1 makes the ones of data and parity together odd: $03 has two ones, so its
    // parity bit ends as 1.
    unsigned int parity = 1;
    for (int i = 0; i < 8; i++) {
        unsigned int bit = (b >> i) & 1;
        parity ^= bit;
        pulse(bit ? MIDDLE : SHORT);
        pulse(bit ? SHORT : MIDDLE);
    }
    // Only the parity pair changes; the eight data bits are still written correctly.
    if (bad)
        parity ^= 1;
    pulse(parity ? MIDDLE : SHORT);
    pulse(parity ? SHORT : MIDDLE);
}

void TapEncoder::cbm_copy(const std::vector<BYTE> &block, bool repeat,
                          const std::vector<size_t> &bad)
{
    for (BYTE count = 9; count >= 1; count--)
        cbm_byte(repeat ? count : (BYTE)(0x80 | count));
    for (size_t i = 0; i < block.size(); i++)
        cbm_byte(block[i], std::find(bad.begin(), bad.end(), i) != bad.end());
    pulse(LONG);
    pulse(SHORT);
}

void TapEncoder::cbm_block(const std::vector<BYTE> &payload, const tapencoder_damage_t &damage)
{
    std::vector<BYTE> block = payload;
    BYTE x = 0;
    // The checksum covers the payload only and is added before either copy is written, so both
    // carry the same one: 01 02 04 gives 07.
    for (BYTE b : payload)
        x ^= b;
    block.push_back(x);
    cbm_copy(block, false, damage.first);
    pulse(SHORT, gap);
    cbm_copy(block, true, damage.repeat);
    pulse(SHORT, trailer);
}

std::vector<BYTE> TapEncoder::cbm_header(BYTE type, WORD start, WORD end, const std::string &name)
{
    std::vector<BYTE> h(192, 0x20);
    h[0] = type;
    h[1] = (BYTE)(start & 0xFF);
    h[2] = (BYTE)(start >> 8);
    h[3] = (BYTE)(end & 0xFF);
    h[4] = (BYTE)(end >> 8);
    // The name fills bytes 5 to 20; longer names are cut at 16 characters, and shorter ones keep
    // the spaces of the fill.
    for (size_t i = 0; i < name.size() && i < 16; i++)
        h[5 + i] = (BYTE)name[i];
    return h;
}

void TapEncoder::cbm_header_block(BYTE type, WORD start, WORD end, const std::string &name)
{
    pulse(SHORT, header_leader);
    cbm_block(cbm_header(type, start, end, name));
}

void TapEncoder::cbm_program(const std::string &name, WORD start, const std::vector<BYTE> &data,
                             BYTE type, const tapencoder_damage_t &header_damage,
                             const tapencoder_damage_t &data_damage)
{
    pulse(SHORT, header_leader);
    // The end is the address after the last byte: 10 bytes at $0801 give $080B. The cast wraps it
    // at 16 bits.
    cbm_block(cbm_header(type, start, (WORD)(start + data.size()), name), header_damage);
    pulse(SHORT, data_leader);
    cbm_block(data, data_damage);
}

void TapEncoder::cbm_data_file(const std::string &name, const std::vector<BYTE> &data)
{
    /* The Kernal's own header of a data file: the cassette buffer's
       bounds. */
    cbm_header_block(4, 0x033C, 0x03FC, name);
    // Each block is the type byte 2 plus up to 191 data bytes. 200 bytes make two blocks, the
    // second with 9 bytes and 182 zeros; empty data leaves just the header.
    for (size_t at = 0; at < data.size(); at += 191) {
        std::vector<BYTE> block(192, 0);
        block[0] = 2;
        std::copy(data.begin() + (long)at, data.begin() + (long)std::min(at + 191, data.size()),
                  block.begin() + 1);
        pulse(SHORT, data_leader);
        cbm_block(block);
    }
}

/* ------------------------------------------------------------------------
 * Turbo encoding
 * ------------------------------------------------------------------------ */

void TapEncoder::turbo_byte(BYTE b)
{
    // Bits go out from the top down, the reverse of cbm_byte(), with one pulse each and no parity.
    for (int i = 7; i >= 0; i--)
        pulse(((b >> i) & 1) ? TURBO1 : TURBO0);
}

void TapEncoder::turbo_block(size_t pilot, BYTE flag, const std::vector<BYTE> &data, bool checksum)
{
    for (size_t i = 0; i < pilot; i++)
        turbo_byte(2);
    for (BYTE sync = 9; sync >= 1; sync--)
        turbo_byte(sync);
    turbo_byte(flag);
    // Pilot, sync and flag stay out of the checksum; it covers the data bytes alone.
    BYTE x = 0;
    for (BYTE b : data) {
        turbo_byte(b);
        x ^= b;
    }
    if (checksum)
        turbo_byte(x);
}

void TapEncoder::turbo_file(const std::string &name, WORD start, WORD end,
                            const std::vector<BYTE> &data)
{
    std::vector<BYTE> h(193, 0x20);
    h[0] = (BYTE)(start & 0xFF);
    h[1] = (BYTE)(start >> 8);
    h[2] = (BYTE)(end & 0xFF);
    h[3] = (BYTE)(end >> 8);
    h[4] = 0;
    for (size_t i = 0; i < name.size() && i < 16; i++)
        h[5 + i] = (BYTE)name[i];
    turbo_block(turbo_header_pilot, 1, h, false);
    turbo_block(turbo_data_pilot, 0, data, true);
}

void TapEncoder::turbo_program(const std::string &name, WORD start, const std::vector<BYTE> &data)
{
    // The end here is the last byte itself, one less than in cbm_program(): 10 bytes at $0801 give
    // $080A.
    turbo_file(name, start, (WORD)(start + data.size() - 1), data);
}

/* ------------------------------------------------------------------------
 * Output
 * ------------------------------------------------------------------------ */

std::string TapEncoder::file() const
{
    std::string out = "C64-TAPE-RAW";
    out.push_back((char)version_);
    out.push_back((char)system_);
    out.append(2, '\0');
    // This counts stored bytes, so a version 1 overflow entry adds 4.
    size_t n = pulses_.size();
    for (int i = 0; i < 4; i++)
        out.push_back((char)((n >> (8 * i)) & 0xFF));
    return out + pulses_;
}

bool TapEncoder::write(const std::string &path) const
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::string bytes = file();
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose() stands first so that the file is closed even after a short write; a failure to
    // flush at that point also returns false.
    return fclose(f) == 0 && ok;
}

std::vector<BYTE> tapencoder_pattern(size_t size, unsigned int seed)
{
    std::vector<BYTE> v(size);
    // i * 7 alone repeats every 256 bytes; adding i >> 8 makes each 256-byte page differ from the
    // one before. With seed 1, byte 0 is 31 and byte 256 is 32.
    for (size_t i = 0; i < size; i++)
        v[i] = (BYTE)((i * 7 + seed * 31 + (i >> 8)) & 0xFF);
    return v;
}
