/* Temporary stand-in until the disk rotation module exists.
 *
 * rotation.cpp - no rotation model yet. */
#include "drive/rotation.h"

void rotation_init(int fast, unsigned int number) {}
void rotation_reset(drive_t *drive) {}
void rotation_rotate_disk(drive_t *drive) {}
void rotation_rebase_clock(cycle_count_t amount, unsigned int number) {}
