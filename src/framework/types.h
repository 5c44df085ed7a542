/* types.h - the few integer types every module shares. */
#ifndef ZEMU_TYPES_H
#define ZEMU_TYPES_H

#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int8_t SIGNED_CHAR;

/* A count of machine cycles: every CPU clock, alarm time and stored
   interrupt time is one. Wraps at 2^32; the clock guard keeps clocks below
   0xFFF00000. */
typedef uint32_t cycle_count_t;

#endif
