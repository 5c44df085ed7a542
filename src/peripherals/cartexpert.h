/* cartexpert.h - the Expert cartridge: 8 KB of RAM behind a three-way
 * switch ("CartridgeMode"). See cartexpert.cpp. */
#ifndef ZEMU_PERIPHERALS_CARTEXPERT_H
#define ZEMU_PERIPHERALS_CARTEXPERT_H

#include "framework/types.h"

/* "CartridgeMode" values. */
#define CART_EXPERT_MODE_OFF 0
#define CART_EXPERT_MODE_PRG 1 /* the RAM at $8000 in 8 KB mode */
#define CART_EXPERT_MODE_ON 2  /* hidden until an NMI or a reset */

/* I/O-1: in ON mode any access switches the port off; reads give 0. */
BYTE cart_expert_io1_read(WORD addr);
void cart_expert_io1_store(WORD addr, BYTE value);
/* The RAM, at ROML and at ROMH alike. */
BYTE cart_expert_roml_read(WORD addr);
void cart_expert_roml_store(WORD addr, BYTE value);

/* The switch moved (the "CartridgeMode" setter while the Expert is in
   force): off and ON switch the port off, PRG gives 8 KB mode. */
void cart_expert_apply_mode(int mode);
/* The start configuration: ultimax mode after a reset taken in ON mode,
   else the switch's mode. */
void cart_expert_config_init(void);
/* The RAM from a CRT file's packet; NULL (the attach without a file)
   keeps what the RAM holds. No configuration change. */
void cart_expert_config_setup(const BYTE *buffer);
/* The attach without a file: "CartridgeMode" := PRG through its setter. */
int cart_expert_attach(void);
/* Detached: no reset is pending any more. */
void cart_expert_detach(void);

/* The main CPU's hooks while the Expert is in force: the NMI being taken
   switches ON mode to ultimax before the vector is read; a reset
   acknowledged in ON mode makes the next start ultimax. */
void cart_expert_nmi(void);
void cart_expert_reset_ack(void);

#endif
