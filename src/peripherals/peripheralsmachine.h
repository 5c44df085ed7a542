/* Temporary stand-in until the ACIA, RS232 and printer modules exist.
 *
 * peripheralsmachine.h - the entries of the ACIA, the RS232 device layer,
 * the user-port RS232 and the printer interfaces that the machine calls. */
#ifndef ZEMU_PERIPHERALS_PERIPHERALSMACHINE_H
#define ZEMU_PERIPHERALS_PERIPHERALSMACHINE_H

#include "framework/types.h"

int acia_resources_init(void);
int acia_cmdline_options_init(void);
void acia_init(void);
void acia_reset(void);

int rs232_resources_init(void);
int rs232_cmdline_options_init(void);
void rs232_resources_shutdown(void);
void rs232_init(void);
void rs232_reset(void);

int rsuser_resources_init(void);
int rsuser_cmdline_options_init(void);
/* Start-up with the machine's rate and CIA2's FLAG and serial-byte
   inputs. */
void rsuser_init(long cycles_per_second, void (*start_bit)(void), void (*byte_rx)(BYTE));
void rsuser_reset(void);

int printer_resources_init(void);
int printer_cmdline_options_init(void);
void printer_resources_shutdown(void);
void printer_init(void);
void printer_reset(void);
/* User-port printer: data byte latched from CIA2 port B; strobe from
   PA2. */
void printer_userport_write_data(BYTE byte);
void printer_userport_write_strobe(int value);

#endif
