/* rsuser.h - the user-port RS232 of the Kernal's software serial routines.
 * See rsuser.cpp.
 *
 * The machine calls the settings, options, rsuser_init and rsuser_reset.
 * The line operations below are for the CIA2 glue that would connect the
 * interface (control lines, the receive line on FLAG and port B bit 0, the
 * transmit line on port B bit 2); this machine does not connect them. */
#ifndef ZEMU_PERIPHERALS_RSUSER_H
#define ZEMU_PERIPHERALS_RSUSER_H

#include "framework/types.h"

/* "RsUser" (baud, 0 off), "RsUserDev"; the options "-rsuser" and
   "-rsuserdev". */
int rsuser_resources_init(void);
int rsuser_cmdline_options_init(void);
/* Start-up with the machine's rate and CIA2's FLAG and serial-byte
   inputs: the alarm "RSUser", the clock-guard callback, the bit times. */
void rsuser_init(long cycles_per_second, void (*start_bit)(void), void (*byte_rx)(BYTE));
/* Receiver and transmit sampler idle, device closed, alarm stopped. */
void rsuser_reset(void);

/* The interface's character and bit times in cycles at the current baud. */
int rsuser_get_char_clk(void);
int rsuser_get_bit_clk(void);

/* ------------------------------------------------------------------------ */
/* Line operations */

/* Opens the device and starts polling it for bytes to receive. */
void rsuser_start(void);
/* A control write: bit 2 (clearing it starts the interface), bit 1. */
void rsuser_write_ctrl(BYTE b);
/* The receive line in bit 0, and $40 above 2400 baud, else $50. */
BYTE rsuser_read_ctrl(void);
/* The receive line: 1 idle, else the start, data and stop bits of the byte
   being presented. */
BYTE rsuser_read_rx_bit(void);
/* The transmit line; a 0 while the sampler is idle starts a frame. */
void rsuser_write_tx_bit(BYTE b);
/* Samples the transmit line up to the main clock and sends complete
   frames to the device. */
void rsuser_sample_tx(void);
/* Eight transmitted bits at once, the oldest in bit 7 (the CIA serial
   register path of the high rates). */
void rsuser_decode_byte(BYTE b);

#endif
