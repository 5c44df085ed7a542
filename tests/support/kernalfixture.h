/* kernalfixture.h - the synthetic Kernal of the ROM-trap tests
 * (kernalfixture.a65, assembled by the build): the original Kernal's
 * bytes at every serial and tape trap address, an RTS at each resume
 * address, a counted path of the Kernal's own where a trap declines, an
 * idle loop after reset. Tests start the machine on a ROM folder holding
 * it as "kernal" beside the free replacement BASIC and character ROMs,
 * then take the machine over with a program in RAM that calls the traps
 * as the Kernal's routines would. A test may put bytes of its own into
 * the image at given addresses (code a trap path goes on to, a changed
 * check byte). */
#ifndef ZEMU_TESTS_KERNALFIXTURE_H
#define ZEMU_TESTS_KERNALFIXTURE_H

#include <string>
#include <vector>

#include "framework/types.h"

class TestTempDir;

/* The trap addresses the fixture holds the check bytes for, and where a
   served trap goes on. */
#define KERNALFIXTURE_SERIAL_LISTEN 0xED24
#define KERNALFIXTURE_SERIAL_SALISTEN 0xED36
#define KERNALFIXTURE_SERIAL_SEND 0xED40
#define KERNALFIXTURE_SERIAL_RECEIVE 0xEE13
#define KERNALFIXTURE_SERIAL_READY 0xEEA9
#define KERNALFIXTURE_SERIAL_RESUME 0xEDAB
#define KERNALFIXTURE_TAPE_FIND_HEADER 0xF72F
#define KERNALFIXTURE_TAPE_FIND_HEADER_RESUME 0xF732
#define KERNALFIXTURE_TAPE_RECEIVE 0xF8A1
#define KERNALFIXTURE_TAPE_RECEIVE_RESUME 0xFC93

/* Mark bytes in RAM, one per trap in the order above (the five serial
   traps at KERNALFIXTURE_MARK + 0 to 4, the two tape traps at + 5 and
   + 6): each counts the runs of the Kernal's own path behind a declined
   trap. The reset sets them to 0. */
#define KERNALFIXTURE_MARK 0x02F0
#define KERNALFIXTURE_MARKS 7

/* Bytes a test puts into the image, from a Kernal address ($E000-$FFFF)
   on. */
struct kernalfixture_bytes_t {
    WORD address;
    std::vector<BYTE> bytes;
};

/* The 8192 bytes of the ROM with the extra bytes laid over it in order.
   A run that leaves $E000-$FFFF throws std::out_of_range. */
std::string kernalfixture_image(const std::vector<kernalfixture_bytes_t> &extra = {});

/* Writes "kernal" (the fixture with the extra bytes), "basic" and
   "chargen" (copies of the free replacement ROMs) into the folder; the
   folder's path, or "" when the free ROMs are absent (the caller skips). */
std::string kernalfixture_rom_dir(const TestTempDir &dir,
                                  const std::vector<kernalfixture_bytes_t> &extra = {});

#endif
