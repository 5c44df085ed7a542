/* c64keyboard.cpp - the RESTORE key, wired to the CPU's NMI line, and the
 * light pen input, which shares matrix column 4 (CIA1 PB4) with the
 * keyboard: a key of that column going down triggers the light pen once.
 * Set up by the machine start-up; the keyboard calls the hook after every
 * latch. */
#include "machine/c64keyboard.h"

#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

/* ------------------------------------------------------------------------ */
/* State */

static unsigned int c64_restore_int_num = 0; /* source "RestoreKEY" */
static int c64_restore_ready = 0;            /* 1 once the source exists */
static int c64_column4_up = 1;               /* 1 = no key of column 4 down */

/* ------------------------------------------------------------------------ */
/* RESTORE and light pen */

void c64_restore_key_nmi(int pressed)
{
    if (!c64_restore_ready)
        return;
    interrupt_set_nmi(maincpu_int_status, c64_restore_int_num, pressed ? 1 : 0, maincpu_clk);
}

void c64_keyboard_matrix_hook(const int32_t *latched_rows)
{
    int up = 1;

    for (int r = 0; r < 8; r++)
        if (latched_rows[r] & 0x10)
            up = 0;
    if (c64_column4_up && !up)
        vicii_trigger_light_pen(maincpu_clk);
    c64_column4_up = up;
}

/* ------------------------------------------------------------------------ */
/* Init */

void c64_restore_key_init(void)
{
    c64_restore_int_num = interrupt_add_source(maincpu_int_status, "RestoreKEY");
    c64_restore_ready = 1;
    kbd_register_machine(c64_keyboard_matrix_hook);
}
