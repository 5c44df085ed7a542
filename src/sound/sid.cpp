/* Temporary stand-in until the SID glue module exists.
 *
 * sid.cpp - keeps the last byte written to each of the 32 registers and
 * reads it back; makes no sound and writes no snapshot module. */
#include "sound/sid.h"

#include "machine/c64.h"

sid_stereo_window_t sid_stereo_window = {0, 0xDE00, 0xDE20};

static BYTE sid_regs[2][32]; /* register shadows of both chips */

BYTE sid_read(WORD addr)
{
    return sid_regs[0][addr & 0x1F];
}

void sid_store(WORD addr, BYTE byte)
{
    sid_regs[0][addr & 0x1F] = byte;
}

BYTE sid2_read(WORD addr)
{
    return sid_regs[1][addr & 0x1F];
}

void sid2_store(WORD addr, BYTE byte)
{
    sid_regs[1][addr & 0x1F] = byte;
}

void sid_reset(void)
{
    for (auto &chip : sid_regs)
        for (auto &r : chip)
            r = 0;
}

void sid_set_machine_parameter(int cycles_per_second) {}

int sid_set_stereo_address(int value, void *param)
{
    if (c64_sid_address_valid((WORD)value) < 0 || value < 0 || value > 0xFFFF)
        return -1;
    sid_stereo_window.start = value;
    sid_stereo_window.end = value + 32;
    return 0;
}

int sid_resources_init(void)
{
    return 0;
}

int sid_cmdline_options_init(void)
{
    return 0;
}

int sid_snapshot_write_module(struct snapshot_s *s)
{
    return 0;
}

int sid_snapshot_read_module(struct snapshot_s *s)
{
    return 0;
}
