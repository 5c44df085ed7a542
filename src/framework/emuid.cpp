/* emuid.cpp - the emulator-identification area: a 96-byte block that the I/O
 * area shows at $DFA0-$DFFF while the machine's "EmuID" setting is on, so
 * that C64 programs can tell they run in an emulator. It holds an upper-case
 * name and version text, two 0x01 bytes, an identification letter and a last
 * byte that toggles between 0xAA and 0x55 on every read - a value no real
 * open I/O-2 area answers twice in a row. */
#include "framework/emuid.h"

#include <array>
#include <cstddef>

/* ------------------------------------------------------------------------ */
/* State */

#define EMUID_TEXT "ZEMU 0.1" /* upper-case name and version */
#define EMUID_LETTER 'Z'       /* identification letter */

static constexpr std::array<BYTE, EMUID_SIZE> emuid_make_block(void)
{
    std::array<BYTE, EMUID_SIZE> block{}; /* bytes 0-91: text, zero-filled */
    const char text[] = EMUID_TEXT;
    for (size_t i = 0; i + 1 < sizeof(text); i++)
        block[i] = (BYTE)text[i];
    block[92] = 0x01;
    block[93] = 0x01;
    block[94] = EMUID_LETTER;
    block[95] = 0x55; /* inverted before every read */
    return block;
}

static std::array<BYTE, EMUID_SIZE> emuid_block = emuid_make_block();

/* ------------------------------------------------------------------------ */
/* Register access */

BYTE emuid_read(WORD addr)
{
    unsigned int offset = addr % EMUID_SIZE;

    if (offset == EMUID_SIZE - 1)
        emuid_block[offset] ^= 0xFF;
    return emuid_block[offset];
}
