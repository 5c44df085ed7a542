/* rotation.cpp - the disk turning under the head of a GCR drive (1541,
 * 1541-II, 1570, 1571, 1571CR, 2031). The disk is a ring of GCR bytes, the
 * current track of the drive's raw disk; the head sits on one byte of it.
 * Bits pass at the rate of the speed zone that VIA2 selects, and like the
 * drive CPU the disk is lazy: nothing moves until VIA2 or the CPU's SO
 * input looks, and then every cycle since the last step is converted into
 * bits at once, the whole bytes among them read over (only the last one is
 * seen) or written with the drive's output byte. Byte ready rises after
 * every byte except inside a sync mark; sync marks are found across byte
 * boundaries; for a while after a disk change the read data is 0.
 *
 * Bit timing, by drive clock and zone (bits per second; the 2 MHz drive
 * passes half the bits per cycle, so the disk turns at the same speed):
 *
 *   zone     0        1        2        3
 *   1 MHz  250,000  266,667  285,714  307,692
 *   2 MHz  125,000  133,333  142,857  153,846
 *
 * Five revolutions per second make tracks of 6,250, 6,666, 7,142 and 7,692
 * bytes. The tables of both clock speeds are computed once, at compile
 * time; a drive only points at the set of its clock speed. */
#include "drive/rotation.h"

#include <array>
#include <cstdint>
#include <cstring>

/* ------------------------------------------------------------------------ */
/* Tables */

/* The four zones of one clock speed. */
typedef struct rotation_zone_set_s {
    DWORD zone[ROTATION_ZONES][ROTATION_TABLE_SIZE];
} rotation_zone_set_t;

/* Entry n of a zone: x = n x rate / 1,000,000 in double precision, the
   whole bits truncated and the fraction (x - whole) x 65,536 truncated. */
static constexpr rotation_zone_set_t rotation_make_tables(const double (&rates)[ROTATION_ZONES])
{
    rotation_zone_set_t set{};
    for (unsigned int z = 0; z < ROTATION_ZONES; z++)
        for (unsigned int n = 0; n < ROTATION_TABLE_SIZE; n++) {
            double x = (double)n * rates[z] / 1000000.0;
            DWORD whole = (DWORD)x;
            DWORD fraction = (DWORD)((x - (double)whole) * 65536.0);
            set.zone[z][n] = (whole << 16) | fraction;
        }
    return set;
}

static constexpr double rotation_rates_1mhz[ROTATION_ZONES] = {250000.0, 266667.0, 285714.0,
                                                               307692.0};
static constexpr double rotation_rates_2mhz[ROTATION_ZONES] = {125000.0, 133333.0, 142857.0,
                                                               153846.0};

static constexpr rotation_zone_set_t rotation_tables[2] = {
    rotation_make_tables(rotation_rates_1mhz), rotation_make_tables(rotation_rates_2mhz)};

static const DWORD (*rotation_tables_of(int fast))[ROTATION_TABLE_SIZE]
{
    return rotation_tables[fast ? 1 : 0].zone;
}

/* ------------------------------------------------------------------------ */
/* State */

/* Every drive starts at 1 MHz in zone 0, read mode: valid before its
   start-up sets it. */
#define ROTATION_START {rotation_tables[0].zone[0], rotation_tables[0].zone, 0, 0, 0, 0, 0, 1, 0}
rotation_t rotation[DRIVE_NUM] = {ROTATION_START, ROTATION_START, ROTATION_START, ROTATION_START};

static void rotation_select(rotation_t *rot, const DWORD (*tables)[ROTATION_TABLE_SIZE],
                            unsigned int zone)
{
    rot->tables = tables;
    rot->zone = zone & (ROTATION_ZONES - 1);
    rot->speed_table = tables[rot->zone];
}

/* ------------------------------------------------------------------------ */
/* Set-up */

void rotation_init_table(int fast, unsigned int number)
{
    if (number < DRIVE_NUM)
        rotation_select(&rotation[number], rotation_tables_of(fast), rotation[number].zone);
}

void rotation_init(int fast, unsigned int number)
{
    if (number >= DRIVE_NUM)
        return;
    rotation_init_table(fast, number);
    rotation[number].bits = 0;
    rotation[number].fraction = 0;
}

void rotation_reset(drive_t *drive)
{
    rotation_t *rot = &rotation[drive->number];
    rotation_select(rot, rot->tables, 0);
    rot->bits = 0;
    rot->fraction = 0;
    rot->bits_in_byte = 0;
    rot->finish_byte = 0;
    rot->last_mode = 1;
    rot->last_clock = *drive->clock;
}

void rotation_speed_zone_set(unsigned int zone, unsigned int number)
{
    if (number >= DRIVE_NUM)
        return;
    rotation_t *rot = &rotation[number];
    rotation_select(rot, rot->tables, zone);
}

void rotation_rebase_clock(cycle_count_t amount, unsigned int number)
{
    if (number < DRIVE_NUM)
        rotation[number].last_clock -= amount;
}

void rotation_mode_changed(unsigned int number)
{
    if (number < DRIVE_NUM)
        rotation[number].finish_byte = 1;
}

/* ------------------------------------------------------------------------ */
/* Sync marks */

/* One bits in a row from bit 7 downwards and from bit 0 upwards. */
static constexpr std::array<BYTE, 256> rotation_make_ones(bool from_top)
{
    std::array<BYTE, 256> ones{};
    for (unsigned int b = 0; b < 256; b++) {
        BYTE n = 0;
        while (n < 8 && (b & (from_top ? 0x80u >> n : 1u << n)))
            n++;
        ones[b] = n;
    }
    return ones;
}

static constexpr std::array<BYTE, 256> rotation_ones_high = rotation_make_ones(true);
static constexpr std::array<BYTE, 256> rotation_ones_low = rotation_make_ones(false);

/* A sync mark is ten or more one bits in a row as they pass the head: the
   tail of the byte before the head's and the top of the head's byte, or
   the head's byte's tail and the bits of the next byte that have passed
   already. No sync is seen while writing, while a disk was just put in or
   where the head finds no surface. */
BYTE rotation_sync_found(drive_t *drive)
{
    const rotation_t *rot = &rotation[drive->number];
    unsigned int size = drive->track_size;
    if (rot->last_mode == 0 || drive->attach_time != 0 || size == 0)
        return 0x80;

    const BYTE *data = drive->track_data;
    unsigned int at = drive->head_offset < size ? drive->head_offset : drive->head_offset % size;
    BYTE cur = data[at];
    BYTE prev = data[at == 0 ? size - 1 : at - 1];
    BYTE next = data[at + 1 == size ? 0 : at + 1];

    unsigned int run = rotation_ones_low[prev] + rotation_ones_high[cur];
    if (run > 9)
        return 0;
    unsigned int tail = cur == 0xFF ? run : rotation_ones_low[cur];
    unsigned int ahead = rotation_ones_high[next];
    if (ahead > rot->bits_in_byte)
        ahead = rot->bits_in_byte;
    return tail + ahead > 9 ? 0 : 0x80;
}

/* ------------------------------------------------------------------------ */
/* Turning */

/* Writes `count` bytes of the value from `at` on around the ring; the new
   head position. A count of a revolution or more writes the whole ring. */
static unsigned int rotation_write_bytes(BYTE *data, unsigned int size, unsigned int at,
                                         uint64_t count, BYTE value)
{
    if (count >= size) {
        memset(data, value, size);
        return (unsigned int)((at + count) % size);
    }
    for (; count > 0; count--) {
        data[at] = value;
        if (++at == size)
            at = 0;
    }
    return at;
}

/* Steps 1 to 9 of a rotation, in full (the inline short exit of
   rotation_rotate_disk is step 4). Elapsed time is taken in chunks of at
   most 4,095 cycles, each one table entry. */
void rotation_advance(drive_t *drive)
{
    rotation_t *rot = &rotation[drive->number];
    cycle_count_t clk = *drive->clock;
    unsigned int size = drive->track_size;

    /* A track the disk has no size for (the second side of a 1571 without
       a two-sided disk, the rows a G64 does not fill) is no surface:
       nothing passes the head and no byte is ever ready there. */
    if (size == 0) {
        rot->last_clock = clk;
        rot->bits = 0;
        rot->bits_in_byte = 0;
        rot->finish_byte = 0;
        rot->last_mode = drive->read_mode != 0;
        return;
    }

    /* A drive reset restarts the clock before the rotation's own reset
       follows: until then no time has passed. */
    cycle_count_t elapsed = clk >= rot->last_clock ? clk - rot->last_clock : 0;
    const DWORD *table = rot->speed_table;
    uint64_t sum = rot->fraction + (uint64_t)(elapsed / ROTATION_CHUNK) * table[ROTATION_CHUNK]
                   + table[elapsed % ROTATION_CHUNK];
    uint64_t total = rot->bits + (sum >> 16);
    if (total <= 7) {
        /* Not a byte yet: the interval is measured again from the same
           clock and fraction next time. Keeping the fraction it added
           would count it twice and let the disk turn as fast as the DOS
           looks. */
        rot->bits_in_byte = (DWORD)total;
        return;
    }
    rot->fraction = (DWORD)(sum & 0xFFFF);
    rot->last_clock = clk;

    BYTE *data = drive->track_data;
    unsigned int at = drive->head_offset < size ? drive->head_offset : drive->head_offset % size;

    /* The byte that was under the head when the mode changed is finished
       in the old mode. */
    if (rot->finish_byte) {
        if (rot->last_mode) {
            if (++at == size)
                at = 0;
            drive->head_byte = data[at];
        } else {
            drive->track_dirty = 1;
            at = rotation_write_bytes(data, size, at, 1, drive->write_value);
        }
        total -= 8;
        rot->finish_byte = 0;
        rot->last_mode = drive->read_mode != 0;
    }

    if (rot->last_mode) {
        /* Only the byte the head ends on is read. */
        at = (unsigned int)((at + total / 8) % size);
        drive->head_byte = data[at];
    } else {
        drive->track_dirty = 1;
        at = rotation_write_bytes(data, size, at, total / 8, drive->write_value);
    }
    drive->head_offset = at;
    rot->bits = (DWORD)(total & 7);
    rot->bits_in_byte = rot->bits;

    if (rotation_sync_found(drive) == 0x80) {
        drive->byte_ready_line = 1;
        drive->byte_ready_pending = 1;
    }
}

/* The wait after a disk change at `*since` (0 none), `delay` cycles long:
   1 while it lasts, the byte reading 0; the read that finds it over only
   ends it, and answers 1 too. */
static int rotation_disk_settling(drive_t *drive, cycle_count_t *since, cycle_count_t delay)
{
    if (*since == 0)
        return 0;
    if (*drive->clock - *since >= delay)
        *since = 0;
    else
        drive->head_byte = 0;
    return 1;
}

/* The read amplifier settles only after a disk change: the byte reads 0
   until the attach (or the reattach) is long enough ago. */
void rotation_byte_read(drive_t *drive)
{
    if (rotation_disk_settling(drive, &drive->attach_time, DRIVE_ATTACH_DELAY)
        || rotation_disk_settling(drive, &drive->reattach_time, DRIVE_REATTACH_DELAY))
        return;
    rotation_rotate_spinning(drive);
}

/* ------------------------------------------------------------------------ */
/* Snapshots */

void rotation_table_get(DWORD *positions)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        const rotation_t *rot = &rotation[i];
        positions[i] = rot->zone * ROTATION_TABLE_SIZE;
        if (drive_contexts[i] == nullptr)
            continue;
        drive_t *drive = drive_contexts[i]->drive;
        drive->saved_bits = rot->bits;
        drive->saved_fraction = rot->fraction;
        drive->saved_finish_byte = (DWORD)rot->finish_byte;
        drive->saved_mode = (DWORD)rot->last_mode;
        drive->saved_rotation_clock = rot->last_clock;
    }
}

/* The saved fields come from a snapshot file: a zone outside the tables,
   a fraction of a whole bit or a whole byte still unconsumed cannot be
   the state of a rotation. */
int rotation_table_set(const DWORD *positions)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        if (positions[i] % ROTATION_TABLE_SIZE != 0
            || positions[i] / ROTATION_TABLE_SIZE >= ROTATION_ZONES)
            return -1;
        const drive_t *drive = drive_contexts[i] != nullptr ? drive_contexts[i]->drive : nullptr;
        if (drive != nullptr && (drive->saved_fraction > 0xFFFF || drive->saved_bits > 7))
            return -1;
    }
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        rotation_t *rot = &rotation[i];
        rotation_speed_zone_set(positions[i] / ROTATION_TABLE_SIZE, i);
        if (drive_contexts[i] == nullptr)
            continue;
        const drive_t *drive = drive_contexts[i]->drive;
        rot->bits = drive->saved_bits;
        rot->fraction = drive->saved_fraction;
        rot->finish_byte = drive->saved_finish_byte != 0;
        rot->last_mode = drive->saved_mode != 0;
        rot->last_clock = drive->saved_rotation_clock;
        rot->bits_in_byte = rot->bits;
    }
    return 0;
}
