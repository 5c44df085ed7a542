/* channel_fixture.h - what the drive tests share of the serial bus's
 * channel layer: names in PETSCII, and a channel read byte by byte until
 * the unit's end answer. */
#ifndef ZEMU_TESTS_STORAGE_CHANNEL_FIXTURE_H
#define ZEMU_TESTS_STORAGE_CHANNEL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/types.h"

typedef std::vector<BYTE> bytes_t;

/* PETSCII bytes of a text given in upper case ASCII (the two agree there). */
inline bytes_t pet(const std::string &s)
{
    return bytes_t(s.begin(), s.end());
}

/* Every byte `read(&byte, secondary)` gives up to the end answer; `last`
   gets the answer that ended the read (0x40 at the end, with the byte
   0xC7; 2 for an error). */
template <typename Read>
bytes_t channel_read_all(Read read, unsigned int secondary, int *last = nullptr)
{
    bytes_t out;
    for (int i = 0; i < 1 << 20; i++) {
        BYTE b = 0;
        int rc = read(&b, secondary);
        if (rc != 0) {
            if (last != nullptr)
                *last = rc;
            if (rc == 0x40) {
                EXPECT_EQ(b, 0xC7);
            }
            return out;
        }
        out.push_back(b);
    }
    ADD_FAILURE() << "channel " << secondary << " never ends";
    return out;
}

#endif
