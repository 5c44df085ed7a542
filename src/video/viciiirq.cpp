/* viciiirq.cpp - the VIC-II interrupt logic: the latch $D019 with its four
 * sources, the mask $D01A, the line to the main CPU, the raster-compare
 * alarm and the immediate matches of $D011/$D012 writes, and the light-pen
 * latch.
 *
 * The compare of line 0 happens at cycle 1, every other line's at cycle 0.
 * The register file calls the store and read helpers; the draw alarm sets
 * the collision bits; CIA1 and the keyboard trigger the light pen. */
#include "video/vicii.h"

#include "app/machine.h"
#include "framework/interrupt.h"
#include "machine/maincpu.h"
#include "video/viciitypes.h"

/* ------------------------------------------------------------------------
 * The line */

static void vicii_irq_update_line_at(cycle_count_t clk)
{
    if (vicii.irq_status & vicii.regs[0x1A] & 0x0F) {
        vicii.irq_status |= 0x80;
        interrupt_set_irq(maincpu_int_status, vicii.int_num, 1, clk);
    } else {
        vicii.irq_status &= 0x7F;
        interrupt_set_irq(maincpu_int_status, vicii.int_num, 0, clk);
    }
}

void vicii_irq_update_line(void)
{
    vicii_irq_update_line_at(maincpu_clk);
}

void vicii_irq_raster_set(cycle_count_t clk)
{
    vicii.irq_status |= 0x01;
    vicii_irq_update_line_at(clk);
}

void vicii_irq_raster_clear(cycle_count_t clk)
{
    vicii.irq_status &= ~0x01;
    vicii_irq_update_line_at(clk);
}

void vicii_irq_sbcoll_set(void)
{
    vicii.irq_status |= 0x02;
    vicii_irq_update_line();
}

void vicii_irq_sbcoll_clear(void)
{
    vicii.irq_status &= ~0x02;
    vicii_irq_update_line();
}

void vicii_irq_sscoll_set(void)
{
    vicii.irq_status |= 0x04;
    vicii_irq_update_line();
}

void vicii_irq_sscoll_clear(void)
{
    vicii.irq_status &= ~0x04;
    vicii_irq_update_line();
}

void vicii_irq_lightpen_set(cycle_count_t clk)
{
    vicii.irq_status |= 0x08;
    vicii_irq_update_line_at(clk);
}

void vicii_irq_lightpen_clear(cycle_count_t clk)
{
    vicii.irq_status &= ~0x08;
    vicii_irq_update_line_at(clk);
}

/* ------------------------------------------------------------------------
 * Raster compare */

static cycle_count_t vicii_frame_cycles(void)
{
    return (cycle_count_t)vicii.screen_height * (cycle_count_t)vicii.cycles_per_line;
}

void vicii_irq_set_raster_line(int line)
{
    if (line == vicii.raster_irq_line && vicii.raster_irq_clk != VICII_CLK_NONE)
        return;

    if (line < vicii.screen_height) {
        cycle_count_t cpl = (cycle_count_t)vicii.cycles_per_line;
        int current = vicii_raster_line(maincpu_clk);
        /* Start of that line in the current frame. */
        cycle_count_t clk = (cycle_count_t)((int64_t)(maincpu_clk / cpl) + line - current) * cpl;
        if (line == 0)
            clk++;
        if (line <= current)
            clk += vicii_frame_cycles();
        vicii.raster_irq_clk = clk;
        alarm_set(vicii.raster_irq_alarm, clk);
    } else {
        vicii.raster_irq_clk = VICII_CLK_NONE;
        alarm_unset(vicii.raster_irq_alarm);
    }
    vicii.raster_irq_line = line;
}

void vicii_raster_irq_alarm_handler(cycle_count_t offset, void *data)
{
    /* Timed at the compare clock even when the alarm runs late. */
    vicii_irq_raster_set(vicii.raster_irq_clk);
    vicii.raster_irq_clk += vicii_frame_cycles();
    alarm_set(vicii.raster_irq_alarm, vicii.raster_irq_clk);
}

void vicii_irq_check_state(BYTE value, int is_d011)
{
    int old = vicii.raster_irq_line;
    int line;

    if (is_d011)
        line = ((value & 0x80) << 1) | (old & 0xFF);
    else
        line = value | (old & 0x100);
    if (line == old)
        return;

    int cur = vicii_raster_line(maincpu_clk);
    vicii_irq_set_raster_line(line);

    if (!(vicii.regs[0x1A] & 0x01))
        return;

    int trigger = 0;
    if (line == cur && old != cur)
        trigger = 1;

    if (!trigger && maincpu_rmw_flag) {
        /* The first write of a read-modify-write instruction leaves the
           old value for one cycle: a compare of that cycle still counts. */
        int cmp = cur;
        int ok = 1;
        if (vicii_raster_cycle(maincpu_clk) == 0) {
            cmp = cur == 0 ? vicii.screen_height - 1 : cur - 1;
            if (is_d011 && (cur & 0xFF) != 0)
                ok = 0;
        }
        if (ok && old != cmp) {
            if (is_d011 && (old & 0xFF) == (cmp & 0xFF))
                trigger = 1;
            if (!is_d011 && (old & 0x100) == (cmp & 0x100))
                trigger = 1;
        }
    }

    if (trigger)
        vicii_irq_raster_set(maincpu_clk);
}

/* ------------------------------------------------------------------------
 * Registers */

int vicii_irq_read_status(void)
{
    int v = vicii.irq_status | 0x70;
    if (vicii.raster_irq_clk != VICII_CLK_NONE && maincpu_clk >= vicii.raster_irq_clk
        && vicii_raster_line(maincpu_clk) == vicii.raster_irq_line) {
        v |= 0x01;
        if (vicii.regs[0x1A] & 0x01)
            v |= 0x80;
    }
    return v;
}

/* The compare of the current frame counts as served. */
static void vicii_irq_skip_compare(cycle_count_t clk)
{
    if (vicii.raster_irq_clk != VICII_CLK_NONE && clk > vicii.raster_irq_clk
        && vicii.raster_irq_line < vicii.screen_height) {
        vicii.raster_irq_clk += vicii_frame_cycles();
        alarm_set(vicii.raster_irq_alarm, vicii.raster_irq_clk);
    }
}

void vicii_irq_store_ack(BYTE value)
{
    if (maincpu_rmw_flag > 0) {
        /* The first write of a read-modify-write acknowledges what was read. */
        vicii.irq_status &= ~((vicii.last_read & 0x0F) | 0x80);
        vicii_irq_skip_compare(maincpu_clk - 1);
    }
    if (value & 0x01)
        vicii_irq_skip_compare(maincpu_clk);
    vicii.irq_status &= ~((value & 0x0F) | 0x80);
    vicii_irq_update_line();
}

void vicii_irq_store_mask(BYTE value)
{
    vicii.regs[0x1A] = value & 0x0F;
    vicii_irq_update_line();
}

/* ------------------------------------------------------------------------
 * Light pen */

void vicii_trigger_light_pen(cycle_count_t clk)
{
    if (!vicii.initialized || vicii.light_pen[0])
        return;
    vicii.light_pen[0] = 1;
    int x = vicii_raster_cycle(clk) * 8 - 104;
    if (x < 0)
        x += vicii.sprite_wrap_x;
    vicii.light_pen[1] = x / 2 + 2;
    vicii.light_pen[2] = vicii_raster_line(clk);
    vicii_irq_lightpen_set(clk);
}

/* ------------------------------------------------------------------------
 * Init */

void vicii_irq_init(void)
{
    vicii.int_num = interrupt_add_source(maincpu_int_status, "VICII");
    vicii.raster_irq_alarm = alarm_new(maincpu_alarm_context, "VicIIRasterIrq",
                                       vicii_raster_irq_alarm_handler, nullptr);
}
