/* Temporary stand-in until the SID-player module exists.
 *
 * psid.h - what start-up calls of the SID player. */
#ifndef ZEMU_MACHINE_PSID_H
#define ZEMU_MACHINE_PSID_H

/* Registers "-zsid" (SID-player mode only). 0 or -1. */
int psid_cmdline_options_init(void);

/* Loads a PSID/RSID file for SID-player mode: 0, or -1 when it cannot be
   loaded (the stand-in loads nothing). */
int c64_load_psid(const char *name);

#endif
