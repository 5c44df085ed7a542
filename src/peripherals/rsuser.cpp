/* rsuser.cpp - the user-port RS232: the Kernal's software serial interface
 * on the user port, cut into 10-bit frames (start bit 0, eight data bits
 * least significant first, stop bit 1) going to a host serial device, and
 * bytes from the device presented bit by bit on the receive line.
 *
 * Timing: a character takes cycles per second x 10 / baud cycles, a bit a
 * tenth of that (both truncated). The transmit line is sampled in the
 * middle of each bit, from half a bit after the start bit's falling edge,
 * for one character time. The alarm "RSUser" polls the device every eighth
 * of a character time and presents a received byte for one character time,
 * announcing its start bit (CIA2's FLAG input) and the whole byte (CIA2's
 * serial register).
 *
 * This machine connects none of the line operations to CIA2, the alarm is
 * never set and the host devices never open (host/platform/rs232.h): what
 * acts is the settings, the timing and the reset. */
#include "peripherals/rsuser.h"

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "host/platform/rs232.h"
#include "machine/maincpu.h"

/* ------------------------------------------------------------------------ */
/* State */

/* Character time when the interface is off. */
#define RSUSER_OFF_CHAR_CLK 21111

typedef struct rsuser_state_s {
    int baud;                    /* "RsUser", 0 off */
    long cycles_per_second;      /* of the machine, from rsuser_init */
    int char_clk;                /* cycles per character (10 bits) */
    int bit_clk;                 /* cycles per bit */
    int fd;                      /* host device handle, -1 while closed */
    int device;                  /* "RsUserDev" */
    BYTE ctrl_bit2;              /* bit 2 of the last control write (4 or 0) */
    BYTE ctrl_bit1;              /* bit 1 of the last control write (2 or 0) */
    int rx_state;                /* 0 idle, 1 a byte being presented */
    BYTE rx_byte;                /* that byte */
    cycle_count_t rx_start_clk;  /* its start bit's clock, 0 when none */
    cycle_count_t tx_start_clk;  /* the sampler's start, 0 while idle */
    cycle_count_t tx_next_clk;   /* the next sample, 0 while idle */
    BYTE tx_bit;                 /* the transmit line */
    DWORD frame;                 /* sampled bits, the newest in bit 0 */
    int frame_bits;              /* how many of them count */
    alarm_t *alarm;              /* "RSUser" */
    void (*start_bit)(void);     /* CIA2's FLAG input */
    void (*byte_rx)(BYTE b);     /* CIA2's serial-register input */
    BYTE reverse[256];           /* i with its 8 bits in reverse order */
} rsuser_state_t;

static rsuser_state_t rs = {0, 0, RSUSER_OFF_CHAR_CLK, RSUSER_OFF_CHAR_CLK / 10, -1, 0, 4, 2,
                            0, 0, 0, 0, 0, 1, 0xFFFFFFFFu, 0, nullptr, nullptr, nullptr, {0}};

/* ------------------------------------------------------------------------ */
/* Timing, device and alarm */

static void rsuser_times_update(void)
{
    if (rs.baud == 0)
        rs.char_clk = RSUSER_OFF_CHAR_CLK;
    else
        rs.char_clk = (int)((double)rs.cycles_per_second * 10.0 / rs.baud);
    rs.bit_clk = (int)(rs.char_clk / 10.0);
}

int rsuser_get_char_clk(void)
{
    return rs.char_clk;
}

int rsuser_get_bit_clk(void)
{
    return rs.bit_clk;
}

static void rsuser_device_close(void)
{
    if (rs.fd >= 0)
        rs232_close(rs.fd);
    rs.fd = -1;
}

/* At least one cycle on: a baud too high for a whole cycle per eighth of
   a character must not make the alarm due again at once. */
static void rsuser_alarm_arm(cycle_count_t from, int cycles)
{
    if (rs.alarm != nullptr)
        alarm_set(rs.alarm, from + (cycle_count_t)(cycles > 0 ? cycles : 1));
}

static void rsuser_alarm_stop(void)
{
    if (rs.alarm != nullptr)
        alarm_unset(rs.alarm);
}

static void rsuser_clk_overflow(cycle_count_t amount, void *data)
{
    if (rs.tx_start_clk != 0)
        rs.tx_start_clk -= amount;
    if (rs.rx_start_clk != 0)
        rs.rx_start_clk -= amount;
    if (rs.tx_next_clk != 0)
        rs.tx_next_clk -= amount;
}

/* ------------------------------------------------------------------------ */
/* Transmit frames */

/* Cuts whole frames off the oldest end of the sampled bits: 1 bits before
   a start bit are the idle line; a frame whose stop bit is 0 is an error;
   the data bits of a good one go to the device. */
static void rsuser_frames_cut(void)
{
    while (rs.frame_bits >= 10) {
        if ((rs.frame >> (rs.frame_bits - 1)) & 1) {
            rs.frame_bits--;
            continue;
        }
        DWORD f = (rs.frame >> (rs.frame_bits - 10)) & 0x3FF;
        if (!(f & 1))
            log_error(LOG_GENERAL, "Frame error!");
        else if (rs.fd >= 0)
            rs232_putc(rs.fd, rs.reverse[(f >> 1) & 0xFF]);
        rs.frame_bits -= 10;
    }
    rs.frame &= (1u << rs.frame_bits) - 1;
}

void rsuser_sample_tx(void)
{
    if (rs.tx_start_clk == 0)
        return;
    if (rs.bit_clk <= 0) {
        rs.tx_start_clk = rs.tx_next_clk = 0;
        return;
    }
    cycle_count_t end = rs.tx_start_clk + (cycle_count_t)rs.char_clk;
    while (maincpu_clk >= rs.tx_next_clk && rs.tx_next_clk < end) {
        rs.frame = (rs.frame << 1) | (rs.tx_bit & 1u);
        rs.frame_bits++;
        rsuser_frames_cut();
        rs.tx_next_clk += (cycle_count_t)rs.bit_clk;
    }
    if (maincpu_clk >= end)
        rs.tx_start_clk = rs.tx_next_clk = 0;
}

void rsuser_decode_byte(BYTE b)
{
    rs.frame = (rs.frame << 8) | b;
    rs.frame_bits += 8;
    rsuser_frames_cut();
}

/* Above 2400 baud the Kernal sends through the CIA's serial register
   (rsuser_decode_byte); the line is not sampled. */
void rsuser_write_tx_bit(BYTE b)
{
    if (rs.fd < 0 || rs.baud > 2400) {
        rs.tx_start_clk = rs.tx_next_clk = 0;
        return;
    }
    rsuser_sample_tx();
    rs.tx_bit = b & 1;
    if (rs.tx_bit == 0 && rs.tx_start_clk == 0) {
        rs.tx_start_clk = rs.tx_next_clk = maincpu_clk + (cycle_count_t)(rs.bit_clk / 2);
        rs.frame = 0;
        rs.frame_bits = 0;
    }
}

/* ------------------------------------------------------------------------ */
/* Receive and control lines */

static void rsuser_alarm(cycle_count_t offset, void *data)
{
    cycle_count_t due = maincpu_clk - offset;
    rsuser_sample_tx();
    if (rs.rx_state == 0) {
        BYTE b;
        if (rs.fd >= 0 && rs232_getc(rs.fd, &b)) {
            rs.rx_byte = b;
            rs.rx_state = 1;
            if (rs.start_bit != nullptr)
                rs.start_bit();
            rs.rx_start_clk = due;
            rsuser_alarm_arm(due, rs.char_clk);
        } else {
            rsuser_alarm_arm(due, rs.char_clk / 8);
        }
        return;
    }
    if (rs.byte_rx != nullptr)
        rs.byte_rx(rs.reverse[rs.rx_byte]);
    rs.rx_state = 0;
    rsuser_alarm_arm(due, rs.char_clk / 8);
}

void rsuser_start(void)
{
    rs.rx_state = 0;
    rs.rx_start_clk = rs.tx_start_clk = rs.tx_next_clk = 0;
    if (rs.fd < 0)
        rs.fd = rs232_open(rs.device);
    rsuser_alarm_arm(maincpu_clk, rs.char_clk / 8);
}

BYTE rsuser_read_rx_bit(void)
{
    if (rs.rx_state == 0 || rs.bit_clk <= 0)
        return 1;
    DWORD n = (DWORD)(maincpu_clk - rs.rx_start_clk) / (DWORD)rs.bit_clk;
    if (n == 0)
        return 0; /* start bit */
    if (n <= 8)
        return (BYTE)((rs.rx_byte >> (n - 1)) & 1);
    return 1; /* stop bit and idle line */
}

BYTE rsuser_read_ctrl(void)
{
    return (BYTE)(rsuser_read_rx_bit() | (rs.baud > 2400 ? 0x40 : 0x50));
}

void rsuser_write_ctrl(BYTE b)
{
    if (rs.baud != 0 && rs.ctrl_bit2 && !(b & 4))
        rsuser_start();
    rs.ctrl_bit2 = b & 4;
    rs.ctrl_bit1 = b & 2;
}

/* ------------------------------------------------------------------------ */
/* Settings */

static int rsuser_set_baud(int value, void *param)
{
    if (value != 0 && rs.baud == 0) {
        rs.ctrl_bit2 = 4;
        rs.ctrl_bit1 = 2;
        rs.fd = -1;
    } else if (value == 0 && rs.baud != 0) {
        rsuser_device_close();
        rsuser_alarm_stop();
    }
    rs.baud = value;
    rsuser_times_update();
    return 0;
}

/* An open device is reopened under the new number. */
static int rsuser_set_device(int value, void *param)
{
    rs.device = value;
    if (rs.fd >= 0) {
        rs232_close(rs.fd);
        rs.fd = rs232_open(rs.device);
    }
    return 0;
}

static const resource_t rsuser_resources[] = {
    {"RsUser", RESOURCE_INT, 0, &rs.baud, rsuser_set_baud, nullptr},
    {"RsUserDev", RESOURCE_INT, 0, &rs.device, rsuser_set_device, nullptr},
    RESOURCE_LIST_END};

int rsuser_resources_init(void)
{
    return resources_register(rsuser_resources);
}

static const cmdline_option_t rsuser_cmdline_options[] = {
    {"-rsuser", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "RsUser", 0, "<baud>",
     "Enable the userport RS232 emulation baud=0: off; baud=9600: CIA interface."},
    {"-rsuserdev", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "RsUserDev", 0, "<0-2>",
     "Specify ZEMU RS232 device for userport"},
    CMDLINE_LIST_END};

int rsuser_cmdline_options_init(void)
{
    return cmdline_register_options(rsuser_cmdline_options);
}

/* ------------------------------------------------------------------------ */
/* Init, reset */

void rsuser_init(long cycles_per_second, void (*start_bit)(void), void (*byte_rx)(BYTE))
{
    rs.cycles_per_second = cycles_per_second;
    rs.alarm = alarm_new(maincpu_alarm_context, "RSUser", rsuser_alarm, nullptr);
    clkguard_add_callback(maincpu_clk_guard, rsuser_clk_overflow, nullptr);
    rsuser_times_update();
    rs.start_bit = start_bit;
    rs.byte_rx = byte_rx;
    for (int i = 0; i < 256; i++) {
        BYTE r = 0;
        for (int b = 0; b < 8; b++)
            if (i & (1 << b))
                r |= (BYTE)(0x80 >> b);
        rs.reverse[i] = r;
    }
    rs.ctrl_bit2 = 4;
    rs.ctrl_bit1 = 2;
    rsuser_device_close();
    rs.frame = 0xFFFFFFFFu;
    rs.frame_bits = 0;
}

void rsuser_reset(void)
{
    rs.rx_state = 0;
    rs.rx_start_clk = rs.tx_start_clk = rs.tx_next_clk = 0;
    rsuser_device_close();
    rsuser_alarm_stop();
}
