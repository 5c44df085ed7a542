/* ieee488.cpp - the IEEE-488 bus: five open-collector handshake lines held
 * as sets of drivers, eight data lines as the AND of one byte per driver,
 * and the handshake state machine of the virtual devices.
 *
 * The computer's interface (c64tpi.cpp) and the hardware-level drives pull
 * and release the lines; the virtual devices answer through a seven-state
 * machine whose handlers run on the first pull and on the last release of
 * a line, inside the line operation that caused the event. A handler's own
 * line operations (always as driver 1) can therefore run further handlers
 * of the state still current before it sets its new state: `atn_lo` pulls
 * NDAC first, and in OldPet that pull runs OldPet's NDAC handler. The
 * machine hands whole bytes to the virtual devices (parallel.cpp).
 *
 * Every port read of the interface runs the drives first and then reads
 * this record, so the line operations stay small: no allocation, and the
 * handler is one table lookup. */
#include "drive/ieee488.h"

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/ieeedrive.h"
#include "drive/parallel.h"
#include "machine/maincpu.h"

/* ------------------------------------------------------------------------ */
/* State */

ieee488_bus_t ieee488_bus = {0, 0, 0, 0, 0, 0xFF, 0, IEEE488_STATE_WAITATN, 1, 0, 0};

/* Data bytes of the six drivers: virtual devices, computer, units 8 to 11. */
static BYTE ieee488_driver_bus[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

/* The handlers, below. */
static void ieee488_ignore(int event);
static void ieee488_atn_lo(int event);
static void ieee488_in1_atn_hi(int event);
static void ieee488_in1_dav_lo(int event);
static void ieee488_in2_atn_hi(int event);
static void ieee488_in2_dav_hi(int event);
static void ieee488_oldpet_ndac_lo(int event);
static void ieee488_oldpet_nrfd_lo(int event);
static void ieee488_out1_nrfd_hi(int event);
static void ieee488_out1a_nrfd_lo(int event);
static void ieee488_out1a_ndac_hi(int event);
static void ieee488_out2_ndac_hi(int event);

#define IEEE488_X ieee488_ignore

/* Rows in IEEE488_STATE_* order; slots: ATN low, ATN high, DAV low,
   DAV high, NDAC low, NDAC high, NRFD low, NRFD high. */
static const ieee488_state_t ieee488_states[IEEE488_STATES] = {
    {"WaitATN", {ieee488_atn_lo, IEEE488_X, IEEE488_X, IEEE488_X, IEEE488_X, IEEE488_X,
                 IEEE488_X, IEEE488_X}},
    {"In1", {ieee488_atn_lo, ieee488_in1_atn_hi, ieee488_in1_dav_lo, IEEE488_X, IEEE488_X,
             IEEE488_X, IEEE488_X, IEEE488_X}},
    {"In2", {ieee488_atn_lo, ieee488_in2_atn_hi, IEEE488_X, ieee488_in2_dav_hi, IEEE488_X,
             IEEE488_X, IEEE488_X, IEEE488_X}},
    {"OldPet", {ieee488_atn_lo, IEEE488_X, IEEE488_X, IEEE488_X, ieee488_oldpet_ndac_lo,
                IEEE488_X, ieee488_oldpet_nrfd_lo, IEEE488_X}},
    {"Out1", {ieee488_atn_lo, IEEE488_X, IEEE488_X, IEEE488_X, IEEE488_X, IEEE488_X,
              IEEE488_X, ieee488_out1_nrfd_hi}},
    {"Out1a", {ieee488_atn_lo, IEEE488_X, IEEE488_X, IEEE488_X, IEEE488_X,
               ieee488_out1a_ndac_hi, ieee488_out1a_nrfd_lo, IEEE488_X}},
    {"Out2", {ieee488_atn_lo, IEEE488_X, IEEE488_X, IEEE488_X, IEEE488_X, ieee488_out2_ndac_hi,
              IEEE488_X, IEEE488_X}},
};

#undef IEEE488_X

static const char *const ieee488_event_names[IEEE488_EVENTS] = {
    "ATN low", "ATN high", "DAV low", "DAV high", "NDAC low", "NDAC high", "NRFD low", "NRFD high",
};

/* The current state's handler for the event, while the virtual devices
   take part. */
static inline void ieee488_event(int event)
{
    if (ieee488_bus.emulation)
        ieee488_states[ieee488_bus.state].on[event](event);
}

/* ------------------------------------------------------------------------ */
/* Line operations */

/* line |= bits; the low event on the line's first pull. */
static inline void ieee488_pull(BYTE *line, BYTE bits, int event)
{
    BYTE old = *line;
    *line |= bits;
    if (old == 0 && *line != 0)
        ieee488_event(event);
}

/* line &= mask; the high event on the line's last release. */
static inline void ieee488_release(BYTE *line, BYTE mask, int event)
{
    BYTE old = *line;
    *line &= mask;
    if (old != 0 && *line == 0)
        ieee488_event(event);
}

void ieee488_set_eoi(BYTE bits)
{
    ieee488_bus.eoi |= bits;
}

void ieee488_clr_eoi(BYTE mask)
{
    ieee488_bus.eoi &= mask;
}

void ieee488_set_ndac(BYTE bits)
{
    ieee488_pull(&ieee488_bus.ndac, bits, IEEE488_EVENT_NDAC_LO);
}

void ieee488_clr_ndac(BYTE mask)
{
    ieee488_release(&ieee488_bus.ndac, mask, IEEE488_EVENT_NDAC_HI);
}

void ieee488_set_nrfd(BYTE bits)
{
    ieee488_pull(&ieee488_bus.nrfd, bits, IEEE488_EVENT_NRFD_LO);
}

void ieee488_clr_nrfd(BYTE mask)
{
    ieee488_release(&ieee488_bus.nrfd, mask, IEEE488_EVENT_NRFD_HI);
}

void ieee488_set_dav(BYTE bits)
{
    ieee488_pull(&ieee488_bus.dav, bits, IEEE488_EVENT_DAV_LO);
}

void ieee488_clr_dav(BYTE mask)
{
    ieee488_release(&ieee488_bus.dav, mask, IEEE488_EVENT_DAV_HI);
}

/* The enabled drives see every change of ATN. */
static void ieee488_tell_drives(int state)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        drive_context_t *drv = drive_contexts[i];
        if (drv != nullptr && drv->drive->enabled)
            ieeedrive_set_atn(state, drv);
    }
}

/* The drives run up to now first: a drive must see ATN at the cycle the
   computer changed it, not at the end of its next burst. */
void ieee488_cpu_set_atn(int state)
{
    drivecpu_execute_all(maincpu_clk);

    BYTE old = ieee488_bus.atn;
    if (state) {
        ieee488_bus.atn |= IEEE488_DRIVER_CPU;
        if (old == 0) {
            ieee488_event(IEEE488_EVENT_ATN_LO);
            ieee488_tell_drives(1);
        }
    } else {
        ieee488_bus.atn &= IEEE488_RELEASE_CPU;
        if (old != 0 && ieee488_bus.atn == 0) {
            ieee488_event(IEEE488_EVENT_ATN_HI);
            ieee488_tell_drives(0);
        }
    }
}

void ieee488_set_atn_silent(BYTE bits)
{
    ieee488_bus.atn |= bits;
}

void ieee488_clr_atn_silent(BYTE mask)
{
    ieee488_bus.atn &= mask;
}

static inline void ieee488_set_driver_bus(unsigned int driver, BYTE byte)
{
    ieee488_driver_bus[driver] = byte;
    ieee488_bus.bus = (BYTE)(ieee488_driver_bus[0] & ieee488_driver_bus[1]
                             & ieee488_driver_bus[2] & ieee488_driver_bus[3]
                             & ieee488_driver_bus[4] & ieee488_driver_bus[5]);
}

void ieee488_emu_set_bus(BYTE byte)
{
    ieee488_set_driver_bus(0, byte);
}

void ieee488_cpu_set_bus(BYTE byte)
{
    ieee488_set_driver_bus(1, byte);
}

void ieee488_drv0_set_bus(BYTE byte)
{
    ieee488_set_driver_bus(2, byte);
}

void ieee488_drv1_set_bus(BYTE byte)
{
    ieee488_set_driver_bus(3, byte);
}

void ieee488_drv2_set_bus(BYTE byte)
{
    ieee488_set_driver_bus(4, byte);
}

void ieee488_drv3_set_bus(BYTE byte)
{
    ieee488_set_driver_bus(5, byte);
}

void ieee488_set_emulation(int flag)
{
    ieee488_bus.emulation = flag;
}

/* ------------------------------------------------------------------------ */
/* Handlers of the virtual devices (driver 1 only) */

static void ieee488_go(int state)
{
    ieee488_bus.state = state;
}

/* Every line of the virtual devices released, the data lines idle, back
   to waiting for ATN. */
static void ieee488_release_all(void)
{
    ieee488_clr_dav(IEEE488_RELEASE_EMU);
    ieee488_clr_eoi(IEEE488_RELEASE_EMU);
    ieee488_clr_nrfd(IEEE488_RELEASE_EMU);
    ieee488_clr_ndac(IEEE488_RELEASE_EMU);
    ieee488_emu_set_bus(0xFF);
    ieee488_bus.status = 0;
    ieee488_go(IEEE488_STATE_WAITATN);
}

static void ieee488_ignore(int event)
{
}

/* Any state: every device listens under attention. NDAC is pulled first,
   while the old state is still current; NRFD free: ready for a byte. */
static void ieee488_atn_lo(int event)
{
    ieee488_set_ndac(IEEE488_DRIVER_EMU);
    ieee488_clr_dav(IEEE488_RELEASE_EMU);
    ieee488_clr_eoi(IEEE488_RELEASE_EMU);
    ieee488_emu_set_bus(0xFF);
    ieee488_clr_nrfd(IEEE488_RELEASE_EMU);
    ieee488_go(IEEE488_STATE_IN1);
}

/* A byte is on the lines: not ready for another, take it, accept it. */
static void ieee488_in1_dav_lo(int event)
{
    ieee488_set_nrfd(IEEE488_DRIVER_EMU);
    BYTE b = (BYTE)~ieee488_bus.bus;
    ieee488_clr_ndac(IEEE488_RELEASE_EMU);
    if (ieee488_bus.atn)
        ieee488_bus.status = parallel_attention(b);
    else
        ieee488_bus.status = parallel_send_byte(b);
    ieee488_go(IEEE488_STATE_IN2);
}

/* The talker took DAV away: not accepted yet, ready for the next byte. */
static void ieee488_in2_dav_hi(int event)
{
    ieee488_set_ndac(IEEE488_DRIVER_EMU);
    ieee488_clr_nrfd(IEEE488_RELEASE_EMU);
    ieee488_go(IEEE488_STATE_IN1);
}

static void ieee488_in2_atn_hi(int event)
{
    ieee488_release_all();
}

/* A listener holds NDAC: offer the first byte as soon as it is ready. */
static void ieee488_oldpet_ndac_lo(int event)
{
    if (ieee488_bus.nrfd == 0)
        ieee488_out1_nrfd_hi(event);
    else
        ieee488_go(IEEE488_STATE_OUT1);
}

static void ieee488_oldpet_nrfd_lo(int event)
{
    ieee488_out1_nrfd_hi(event);
}

/* Attention ended: the address byte says whether a virtual device now
   listens (stay for the data bytes) or talks (turn around). A listener
   that already holds NDAC gets the first byte at once; the talker leaves
   In1 for OldPet before that, so that its own DAV pull is not taken for
   a byte to listen to. */
static void ieee488_in1_atn_hi(int event)
{
    if (ieee488_bus.status & 0xFF) {
        ieee488_release_all();
        return;
    }
    switch (ieee488_bus.status & 0xF000) {
    case 0x2000: /* listening */
        ieee488_go(IEEE488_STATE_IN1);
        break;
    case 0x4000: /* talking */
        ieee488_clr_dav(IEEE488_RELEASE_EMU);
        ieee488_clr_eoi(IEEE488_RELEASE_EMU);
        ieee488_clr_nrfd(IEEE488_RELEASE_EMU);
        ieee488_clr_ndac(IEEE488_RELEASE_EMU);
        ieee488_emu_set_bus(0xFF);
        ieee488_bus.status = 0;
        ieee488_go(IEEE488_STATE_OLDPET);
        if (ieee488_bus.ndac != 0)
            ieee488_oldpet_ndac_lo(event);
        break;
    default:
        ieee488_release_all();
        break;
    }
}

/* The listeners are ready: offer the next byte, EOI with the last one. */
static void ieee488_out1_nrfd_hi(int event)
{
    ieee488_bus.status = parallel_receive_byte(&ieee488_bus.send_byte, PARALLEL_PEEK);
    ieee488_emu_set_bus((BYTE)~ieee488_bus.send_byte);
    if (ieee488_bus.status & 0x40)
        ieee488_set_eoi(IEEE488_DRIVER_EMU);
    else
        ieee488_clr_eoi(IEEE488_RELEASE_EMU);
    ieee488_set_dav(IEEE488_DRIVER_EMU);
    ieee488_go(IEEE488_STATE_OUT1A);
}

static void ieee488_out1a_nrfd_lo(int event)
{
    ieee488_go(IEEE488_STATE_OUT2);
}

/* NDAC went high before NRFD went low: nobody listens. */
static void ieee488_out1a_ndac_hi(int event)
{
    ieee488_release_all();
}

/* The byte was accepted: take it; end of file or an error ends the talk. */
static void ieee488_out2_ndac_hi(int event)
{
    ieee488_clr_dav(IEEE488_RELEASE_EMU);
    ieee488_clr_eoi(IEEE488_RELEASE_EMU);
    ieee488_emu_set_bus(0xFF);
    ieee488_bus.status = parallel_receive_byte(&ieee488_bus.taken_byte, PARALLEL_TAKE);
    if (ieee488_bus.status & 0xFF)
        ieee488_release_all();
    else
        ieee488_go(IEEE488_STATE_OUT1);
}


const char *ieee488_state_name(int state)
{
    return state >= 0 && state < IEEE488_STATES ? ieee488_states[state].name : "?";
}

const char *ieee488_event_name(int event)
{
    return event >= 0 && event < IEEE488_EVENTS ? ieee488_event_names[event] : "?";
}
