/* reu.h - the RAM expansion unit: 128 KB to 16 MB of RAM behind a DMA
 * controller in I/O-2. See reu.cpp.
 *
 * Who calls what:
 * - the memory map: reu_register_read and reu_register_store for
 *   $DF00-$DFFF while no cartridge is attached and reu_enabled_flag is set,
 *   reu_transfer_request(-1) after every CPU store to $FF00, and the
 *   snapshot module through reu_snapshot_write and reu_snapshot_read;
 * - cartridges that pass I/O-2 on to the unit (the Retro Replay in its
 *   REU mapping, the Super Snapshot 5, the Expert): the same two register
 *   functions with (address & $0F), and only while reu_enabled_flag is set;
 *   what the window shows while it is clear is the cartridge's choice;
 * - the machine: settings, options, init, reset and shutdown. */
#ifndef ZEMU_PERIPHERALS_REU_H
#define ZEMU_PERIPHERALS_REU_H

#include "framework/types.h"

struct snapshot_s;

/* The setting "REU": 1 while the unit is on. The memory snapshot reader
   writes it directly (1 when "REU1764" was read, else 0). */
extern int reu_enabled_flag;

int reu_resources_init(void);
int reu_cmdline_options_init(void);
void reu_resources_shutdown(void);
/* Opens the "REU" log and registers the "REU" interrupt source. Settings
   applied before it (configuration file, command line) log nothing. */
void reu_init(void);
/* Part of the machine reset: registers to their power-up values, no
   transfer waiting for $FF00. */
void reu_reset(void);
/* At machine shutdown: the RAM is saved to the image file and freed (kept
   when the write fails). */
void reu_shutdown(void);

/* ------------------------------------------------------------------------ */
/* I/O-2 entry points (register = address & $0F) */

/* A register as the CPU reads it: reading the status (0) clears its bits
   7..5 and releases the interrupt. */
BYTE reu_register_read(WORD reg);
/* A register store; a command (1) with bit 7 set arms the unit or runs the
   transfer at once, inside this call, with the main clock advancing one
   cycle per byte moved (two per byte swapped). */
void reu_register_store(WORD reg, BYTE value);
/* how = 0 arms the unit for the next CPU store to $FF00, how < 0 is that
   store (a transfer waiting for it starts), how > 0 starts at once. */
void reu_transfer_request(int how);

/* ------------------------------------------------------------------------ */
/* Switching, image and snapshot: 0 or -1 */

/* The RAM sized and loaded from the image file, or the image created. */
int reu_activate(void);
/* The RAM saved to the image file and freed. */
int reu_deactivate(void);
/* Module "REU1764" 0.0: size in KB, the 16 registers, the RAM. */
int reu_snapshot_write(struct snapshot_s *s);
/* -1 without a module, for a refused one (nothing is taken from it) and
   when the unit cannot be switched on. */
int reu_snapshot_read(struct snapshot_s *s);

#endif
