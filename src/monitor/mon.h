/* Temporary stand-in until the monitor module exists.
 *
 * mon.h - what start-up and shutdown call of the monitor's start-up and shutdown. */
#ifndef ZEMU_MONITOR_MON_H
#define ZEMU_MONITOR_MON_H

void mon_shutdown(void);

#endif
