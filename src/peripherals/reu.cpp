/* Temporary stand-in until the RAM expansion unit module exists.
 *
 * reu.cpp - the unit is always off. */
#include "peripherals/reu.h"

int reu_enabled_flag = 0;

int reu_resources_init(void)
{
    return 0;
}

int reu_cmdline_options_init(void)
{
    return 0;
}

void reu_resources_shutdown(void) {}
void reu_init(void) {}
void reu_reset(void) {}
void reu_shutdown(void) {}

/* The unit is never on: its registers float high, no transfer is armed and
   there is never a module to write or read. */
BYTE reu_register_read(WORD reg)
{
    return 0xFF;
}

void reu_register_store(WORD reg, BYTE value) {}

void reu_transfer_request(int arg) {}

int reu_snapshot_write(struct snapshot_s *s)
{
    return 0;
}

int reu_snapshot_read(struct snapshot_s *s)
{
    return -1;
}
