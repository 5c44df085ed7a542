/* acia.h - the 6551 ACIA "Acia1" of the serial cartridge. See acia.cpp.
 *
 * Nothing in this machine maps the chip's registers or saves its snapshot
 * module: the machine calls only the settings, options, init and reset.
 * The register and snapshot functions are there for the glue that maps
 * the chip (address & 3 selects the register). */
#ifndef ZEMU_PERIPHERALS_ACIA_H
#define ZEMU_PERIPHERALS_ACIA_H

#include "framework/types.h"

struct snapshot_s;

/* Interrupt kinds of acia_set_int. */
#define ACIA_INT_NONE 0
#define ACIA_INT_NMI 1
#define ACIA_INT_IRQ 2

/* "Acia1Dev", "Acia1Irq"; the option "-myaciadev". */
int acia_resources_init(void);
int acia_cmdline_options_init(void);
/* The "Acia1" interrupt source, alarm, clock-guard callback and log. */
void acia_init(void);
/* Command and control 0 (10 baud), status $10, transmitter idle, device
   closed, alarm stopped, interrupt released. */
void acia_reset(void);

/* Raises (value 1) or releases the source's line of the kind at the main
   clock; ACIA_INT_NONE does nothing. */
void acia_set_int(int kind, unsigned int source, int value);

void acia_store(WORD addr, BYTE value);
BYTE acia_read(WORD addr);
/* As acia_read, without its side effects. */
BYTE acia_peek(WORD addr);

/* Module "Acia1" 1.0; 0 or -1. */
int acia_snapshot_write(struct snapshot_s *s);
int acia_snapshot_read(struct snapshot_s *s);

#endif
