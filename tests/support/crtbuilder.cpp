/* crtbuilder.cpp - CRT cartridge files for the tests. See crtbuilder.h. */
#include "support/crtbuilder.h"

#include <cstdio>
#include <cstring>

// Builds cartridge files in memory as byte vectors, each number stored high byte first, and writes
// them out on request. The header and packet builders append their fields in file order, and
// crt_file joins one header with the packets. Nothing checks the fields against each other, so a
// test can make a file that contradicts itself.
static void crt_put16(std::vector<BYTE> &out, unsigned int v)
{
    out.push_back((BYTE)(v >> 8));
    out.push_back((BYTE)v);
}

static void crt_put32(std::vector<BYTE> &out, unsigned long v)
{
    crt_put16(out, (unsigned int)(v >> 16));
    crt_put16(out, (unsigned int)(v & 0xFFFF));
}

std::vector<BYTE> crt_header(int type, const char *name, const char *signature, int exrom, int game)
{
    std::vector<BYTE> out(signature, signature + 16);
    crt_put32(out, 64);
    crt_put16(out, 0x0100);
    crt_put16(out, (unsigned int)type & 0xFFFF);
    out.push_back((BYTE)exrom);
    out.push_back((BYTE)game);
    // The fields so far take 26 bytes; 6 zeros bring them to 32, and the name fills the header to
    // 64.
    out.resize(out.size() + 6, 0);
    std::vector<BYTE> n(32, 0);
    memcpy(n.data(), name, strnlen(name, 32));
    out.insert(out.end(), n.begin(), n.end());
    return out;
}

std::vector<BYTE> crt_packet(const crt_chip_t &chip)
{
    std::vector<BYTE> out = {'C', 'H', 'I', 'P'};
    crt_put32(out, 16 + chip.data.size());
    crt_put16(out, (unsigned int)chip.chip_type);
    crt_put16(out, (unsigned int)chip.bank & 0xFFFF);
    crt_put16(out, chip.load & 0xFFFF);
    // Only this field can differ from the data: $2000 bytes with `size` $1000 still give a packet
    // length of $2010.
    crt_put16(out, chip.size >= 0 ? (unsigned int)chip.size : (unsigned int)chip.data.size());
    out.insert(out.end(), chip.data.begin(), chip.data.end());
    return out;
}

std::vector<BYTE> crt_file(int type, const std::vector<crt_chip_t> &chips)
{
    std::vector<BYTE> out = crt_header(type);
    for (const crt_chip_t &c : chips) {
        std::vector<BYTE> p = crt_packet(c);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<BYTE> crt_fill(BYTE fill, size_t size)
{
    return std::vector<BYTE>(size, fill);
}

bool crt_write(const std::string &path, const std::vector<BYTE> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it can also fail
    // itself when flushing buffered bytes.
    return fclose(f) == 0 && ok;
}
