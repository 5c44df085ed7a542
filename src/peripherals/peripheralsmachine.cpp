/* Temporary stand-in until the ACIA, RS232 and printer modules exist.
 *
 * peripheralsmachine.cpp - none of these devices exists yet: every entry
 * does nothing and every registration succeeds. */
#include "peripherals/peripheralsmachine.h"

int acia_resources_init(void)
{
    return 0;
}

int acia_cmdline_options_init(void)
{
    return 0;
}

void acia_init(void) {}
void acia_reset(void) {}

int rs232_resources_init(void)
{
    return 0;
}

int rs232_cmdline_options_init(void)
{
    return 0;
}

void rs232_resources_shutdown(void) {}
void rs232_init(void) {}
void rs232_reset(void) {}

int rsuser_resources_init(void)
{
    return 0;
}

int rsuser_cmdline_options_init(void)
{
    return 0;
}

void rsuser_init(long cycles_per_second, void (*start_bit)(void), void (*byte_rx)(BYTE)) {}
void rsuser_reset(void) {}

int printer_resources_init(void)
{
    return 0;
}

int printer_cmdline_options_init(void)
{
    return 0;
}

void printer_resources_shutdown(void) {}
void printer_init(void) {}
void printer_reset(void) {}
void printer_userport_write_data(BYTE byte) {}
void printer_userport_write_strobe(int value) {}
