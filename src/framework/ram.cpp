/* ram.cpp - the RAM power-up pattern.
 *
 * Real C64 RAM chips come up holding alternating blocks of 0x00 and 0xFF
 * bytes, and some programs depend on it. The memory map calls ram_init at
 * every power-up (start and hard reset); three settings shape the pattern:
 * the first byte's value, the length of a block of equal bytes and the length
 * after which the whole pattern flips. */
#include "framework/ram.h"

#include <cstdint>
#include <cstdio>

#include "framework/cmdline.h"
#include "framework/resources.h"

/* ------------------------------------------------------------------------ */
/* State */

static int start_value = 0;    /* "RAMInitStartValue", 0..255 */
static int value_invert = 64;  /* "RAMInitValueInvert", <= 0 off */
static int pattern_invert = 0; /* "RAMInitPatternInvert", <= 0 off */

/* Preview text: at most four printed rows and five "..." lines. */
static char ram_pattern_text[512];

/* ------------------------------------------------------------------------ */
/* Pattern */

void ram_init(BYTE *memory, unsigned int size)
{
    BYTE v = (BYTE)start_value;

    for (unsigned int i = 0; i < size; i++) {
        memory[i] = v;
        unsigned int n = i + 1;
        if (value_invert > 0 && n % (unsigned int)value_invert == 0)
            v ^= 0xFF;
        if (pattern_invert > 0 && n % (unsigned int)pattern_invert == 0)
            v ^= 0xFF;
    }
}

/* The byte ram_init writes at offset k: the start value, inverted once per
   block boundary passed before k. */
static BYTE ram_pattern_byte(uint64_t k)
{
    uint64_t flips = 0;
    if (value_invert > 0)
        flips += k / (uint64_t)value_invert;
    if (pattern_invert > 0)
        flips += k / (uint64_t)pattern_invert;
    return (BYTE)((flips & 1) ? start_value ^ 0xFF : start_value);
}

static size_t ram_pattern_append_row(size_t len, int64_t offset)
{
    len += (size_t)snprintf(ram_pattern_text + len, sizeof(ram_pattern_text) - len, "%04x ",
                            (unsigned int)offset);
    for (int j = 0; j < 8; j++)
        len += (size_t)snprintf(ram_pattern_text + len, sizeof(ram_pattern_text) - len, " %02x",
                                ram_pattern_byte((uint64_t)offset + (uint64_t)j));
    len += (size_t)snprintf(ram_pattern_text + len, sizeof(ram_pattern_text) - len, "\n");
    return len;
}

/* Rows of 8 bytes are laid out from offset 0 for as long as a row ends below
   twice either block length (at least one row). Only the rows that start at
   0, at either length or at their sum are shown; each run of hidden rows is
   one "..." line, and a final "..." follows the last row shown (it either
   starts a hidden run or ends the preview). */
const char *ram_init_print_pattern(void)
{
    const int64_t vi = value_invert, pi = pattern_invert;
    const int64_t bound = 2 * (vi > pi ? vi : pi); /* rows start below it, or at 0 */
    const int64_t candidates[4] = {0, vi, pi, vi + pi};
    int64_t shown[4];
    int num_shown = 0;

    /* The shown row starts in ascending order, without repeats. */
    for (int i = 0; i < 4; i++) {
        int64_t s = candidates[i];
        if (s < 0 || s % 8 != 0 || (s != 0 && s >= bound))
            continue;
        int j = num_shown;
        bool dup = false;
        for (int k = 0; k < num_shown; k++)
            dup |= shown[k] == s;
        if (dup)
            continue;
        while (j > 0 && shown[j - 1] > s) {
            shown[j] = shown[j - 1];
            j--;
        }
        shown[j] = s;
        num_shown++;
    }

    size_t len = 0;
    for (int i = 0; i < num_shown; i++) {
        if (i > 0 && shown[i] - shown[i - 1] > 8)
            len += (size_t)snprintf(ram_pattern_text + len, sizeof(ram_pattern_text) - len,
                                    "...\n");
        len = ram_pattern_append_row(len, shown[i]);
    }
    snprintf(ram_pattern_text + len, sizeof(ram_pattern_text) - len, "...\n");
    return ram_pattern_text;
}

/* ------------------------------------------------------------------------ */
/* Settings and options */

static int set_start_value(int val, void *param)
{
    start_value = val < 0 ? 0 : val > 255 ? 255 : val;
    return 0;
}

static int set_value_invert(int val, void *param)
{
    value_invert = val;
    return 0;
}

static int set_pattern_invert(int val, void *param)
{
    pattern_invert = val;
    return 0;
}

static const resource_t ram_resources[] = {
    {"RAMInitStartValue", RESOURCE_INT, 0, &start_value, set_start_value, nullptr},
    {"RAMInitValueInvert", RESOURCE_INT, 64, &value_invert, set_value_invert, nullptr},
    {"RAMInitPatternInvert", RESOURCE_INT, 0, &pattern_invert, set_pattern_invert, nullptr},
    RESOURCE_LIST_END};

static const cmdline_option_t ram_cmdline_options[] = {
    {"-raminitstartvalue", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "RAMInitStartValue", 0,
     "<value>", "Set the value for the very first RAM address after powerup"},
    {"-raminitvalueinvert", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "RAMInitValueInvert", 0,
     "<num of bytes>", "Length of memory block initialized with the same value"},
    {"-raminitpatterninvert", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "RAMInitPatternInvert",
     0, "<num of bytes>", "Length of memory block initialized with the same pattern"},
    CMDLINE_LIST_END};

int ram_resources_init(void)
{
    return resources_register(ram_resources);
}

int ram_cmdline_options_init(void)
{
    return cmdline_register_options(ram_cmdline_options);
}
