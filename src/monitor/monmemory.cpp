/* monmemory.cpp - the monitor's memory and output commands: the memory
 * display in text, hexadecimal, decimal, octal and binary ("m", "i"),
 * character and sprite bit patterns ("mc", "ms"), the I/O registers of a
 * space ("io"), the computer's text screen ("screen"), "hunt", "compare",
 * "move", "fill" and ">", bank selection ("bank"), the keyboard buffer
 * ("keybuf") and number conversion ("~").
 *
 * Every access goes through mon_mem_read and mon_mem_write, so reads use
 * the space's current bank and drive memory is read but never written.
 * The parser's rule actions call these functions once a command's end is
 * read; fill, ">" and hunt consume the data list the line has built. */
#include "monitor/montypes.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "host/console.h"
#include "machine/kbdbuf.h"
#include "machine/mem.h"
#include "storage/charset.h"

/* ------------------------------------------------------------------------ */
/* Ranges and line layout */

long mon_range_complete(mon_addr_t *start, mon_addr_t *end, int must_be_range, WORD default_len)
{
    long length = mon_evaluate_address_range(start, end, must_be_range, default_len);
    mon_memspace_t space = mon_addr_space(*start);
    if (length < 0 || space >= MON_NUM_SPACES) {
        mon_print("Invalid range.\n");
        return -1;
    }
    /* A drive without its CPU says so once, not for every byte. */
    int drive = mon_memspace_drive(space);
    if (drive >= 0 && !mon_drive_available(drive + 8))
        return -1;
    return length;
}

/* The console's size: that of the current entry, or 80 by 25 for output
   made while no console is open (a checkpoint's command while the machine
   runs), so that such a display has the same layout as a typed one. */
static void mon_console_size(int *columns, int *rows)
{
    const host_console_t *console = mon_state.console;
    *columns = console != nullptr && console->columns > 0 ? console->columns : 80;
    *rows = console != nullptr && console->rows > 0 ? console->rows : 25;
}

/* Items of a display line of types 1-4: the line's width less 12 columns
   for the address and the characters, a multiple of 4, at least 4. */
static unsigned int mon_display_items(int type, int columns)
{
    int items;
    switch (type) {
    case MON_RADIX_DEC:
    case MON_RADIX_OCT: items = (columns - 12) / (3 + 2); break;
    case MON_RADIX_BIN: items = (columns - 12) / (8 + 2); break;
    default: items = ((columns - 12) * 4) / 17; break;
    }
    items -= items % 4;
    return items < 4 ? 4u : (unsigned int)items;
}

/* Appends the bits of a byte, most significant first. */
static void mon_print_bits(std::string *line, BYTE value, char set, char clear)
{
    for (int bit = 7; bit >= 0; bit--)
        line->push_back((value >> bit) & 1 ? set : clear);
}

/* Appends one item of a display line of types 1-4. */
static void mon_display_item(std::string *line, int type, BYTE value)
{
    char text[8];
    switch (type) {
    case MON_RADIX_DEC: snprintf(text, sizeof text, "%3d ", value); break;
    case MON_RADIX_OCT: snprintf(text, sizeof text, "%03o ", value); break;
    case MON_RADIX_BIN:
        mon_print_bits(line, value, '1', '0');
        line->push_back(' ');
        return;
    default: snprintf(text, sizeof text, "%02x ", value); break;
    }
    line->append(text);
}

/* The blanks of an item past the range's end. */
static const char *mon_display_blank(int type)
{
    switch (type) {
    case MON_RADIX_DEC:
    case MON_RADIX_OCT: return "    ";
    case MON_RADIX_BIN: return "         ";
    default: return "   ";
    }
}

static void mon_line_start(std::string *line, mon_memspace_t space, WORD addr)
{
    char text[24];
    snprintf(text, sizeof text, ">%s:%04x ", mon_memspace_prefix(space), addr);
    line->assign(text);
}

/* ------------------------------------------------------------------------ */
/* Memory display */

void mon_memory_display(int type, mon_addr_t start, mon_addr_t end)
{
    int columns, rows;
    mon_console_size(&columns, &rows);
    if (type < 0 || type > MON_RADIX_BIN)
        type = MON_RADIX_HEX;

    /* Text lines hold 40 characters; the others as many items as fit,
       and by default as many lines as fill half the console's rows less
       the prompt's. */
    unsigned int per_line = 40;
    WORD default_len = 128;
    if (type != 0) {
        per_line = mon_display_items(type, columns);
        int lines = (rows - 6) / 2;
        default_len = (WORD)((lines < 1 ? 1 : lines) * per_line);
    }
    long length = mon_range_complete(&start, &end, 0, default_len);
    if (length < 0)
        return;

    mon_memspace_t space = mon_addr_space(start);
    WORD addr = mon_addr_location(start);
    std::string line;
    std::vector<BYTE> bytes(per_line);
    for (long shown = 0; shown < length && !mon_stop_output_flag;) {
        /* A text line is always whole, also past the range's end. */
        unsigned int count = per_line;
        if (type != 0 && length - shown < (long)per_line)
            count = (unsigned int)(length - shown);
        mon_line_start(&line, space, addr);
        for (unsigned int i = 0; i < count; i++)
            bytes[i] = mon_mem_read(space, (WORD)(addr + i));

        if (type == 0) {
            for (unsigned int i = 0; i < count; i++)
                line.push_back((char)charset_petscii_to_ascii(bytes[i], 1));
        } else {
            for (unsigned int i = 0; i < per_line; i++) {
                if (type == MON_RADIX_HEX && i % 4 == 0)
                    line.push_back(' ');
                if (i < count)
                    mon_display_item(&line, type, bytes[i]);
                else
                    line.append(mon_display_blank(type));
            }
            line.append("  ");
            for (unsigned int i = 0; i < count; i++)
                line.push_back(bytes[i] >= 32 && bytes[i] <= 126 ? (char)bytes[i] : '.');
        }
        mon_print("%s\n", line.c_str());
        shown += count;
        addr = (WORD)(addr + count);
    }
    mon_state.dot_addr[space] = mon_addr_new(space, addr);
}

void mon_display_graphics(mon_addr_t start, mon_addr_t end, int width, int height)
{
    unsigned int row_bytes = (unsigned int)width / 8;
    unsigned int pattern = row_bytes * (unsigned int)height;
    long length = mon_range_complete(&start, &end, 0, (WORD)pattern);
    if (length < 0)
        return;

    /* Whole patterns, the last one completed past the range's end. */
    mon_memspace_t space = mon_addr_space(start);
    WORD addr = mon_addr_location(start);
    std::string line;
    for (long shown = 0; shown < length && !mon_stop_output_flag; shown += pattern) {
        for (int row = 0; row < height; row++) {
            mon_line_start(&line, space, addr);
            for (unsigned int i = 0; i < row_bytes; i++, addr++)
                mon_print_bits(&line, mon_mem_read(space, addr), '.', '*');
            mon_print("%s\n", line.c_str());
        }
        mon_print("\n");
    }
    mon_state.dot_addr[space] = mon_addr_new(space, addr);
}

/* ------------------------------------------------------------------------ */
/* I/O registers and the screen */

void mon_show_ioregs(void)
{
    mon_memspace_t space = mon_state.default_memspace;
    int drive = mon_memspace_drive(space);
    if (drive >= 0 && !mon_drive_available(drive + 8))
        return;
    mon_interface_t *iface = mon_state.interfaces[space];
    if (iface == nullptr || iface->get_mem_bank_ioregs == nullptr)
        return;

    mon_ioreg_t *list = iface->get_mem_bank_ioregs(iface->context);
    for (const mon_ioreg_t *reg = list; reg != nullptr && !mon_stop_output_flag; reg++) {
        mon_print("%s:\n", reg->name);
        mon_memory_display(MON_RADIX_HEX, mon_addr_new(space, reg->start),
                           mon_addr_new(space, reg->end));
        if (!reg->next)
            break;
    }
    lib_free(list);
}

void mon_show_screen(void)
{
    WORD base;
    BYTE rows, columns;
    mem_get_screen_geometry(&base, &rows, &columns);

    std::string line;
    for (unsigned int row = 0; row < rows && !mon_stop_output_flag; row++) {
        line.clear();
        for (unsigned int column = 0; column < columns; column++) {
            BYTE code = mon_mem_read(MON_SPACE_COMPUTER, (WORD)(base + row * columns + column));
            line.push_back((char)charset_petscii_to_ascii(charset_screencode_to_petscii(code), 1));
        }
        mon_print("%s\n", line.c_str());
    }
}

/* ------------------------------------------------------------------------ */
/* Hunt, compare, move */

/* The address of byte `offset` of a range, wrapping within the space. */
static WORD mon_offset(mon_addr_t addr, long offset)
{
    return (WORD)(mon_addr_location(addr) + offset);
}

/* Prints every position of the range where the whole data list fits and
   matches. Each byte is read once, into a window that slides by one. */
static void mon_hunt_range(mon_addr_t start, long length)
{
    unsigned int size = mon_state.data_list_len;
    mon_memspace_t space = mon_addr_space(start);
    BYTE window[MON_DATA_LIST_MAX];
    for (unsigned int i = 0; i < size; i++)
        window[i] = mon_mem_read(space, mon_offset(start, i));
    for (long pos = 0; !mon_stop_output_flag; pos++) {
        if (memcmp(window, mon_state.data_list, size) == 0)
            mon_print("%04x\n", mon_offset(start, pos));
        if (pos + (long)size >= length)
            break;
        memmove(window, window + 1, size - 1);
        window[size - 1] = mon_mem_read(space, mon_offset(start, pos + size));
    }
}

int mon_hunt(mon_addr_t start, mon_addr_t end)
{
    unsigned int size = mon_state.data_list_len;
    /* An empty list would match everywhere; the line is refused. */
    if (size == 0)
        return -1;
    long length = mon_range_complete(&start, &end, 1, 0);
    if (length >= (long)size)
        mon_hunt_range(start, length);
    else if (length >= 0)
        mon_print("Invalid range.\n");
    mon_data_clear();
    return 0;
}

/* Completes the range of compare and move and gives the destination the
   default space; the length, or -1 when there is nothing to do. */
static long mon_range_and_destination(mon_addr_t *start, mon_addr_t *end, mon_addr_t *dest)
{
    long length = mon_range_complete(start, end, 1, 0);
    if (length < 0)
        return -1;
    mon_add_default_memspace(dest);
    int drive = mon_memspace_drive(mon_addr_space(*dest));
    if (drive >= 0 && !mon_drive_available(drive + 8))
        return -1;
    return length;
}

void mon_compare(mon_addr_t start, mon_addr_t end, mon_addr_t dest)
{
    long length = mon_range_and_destination(&start, &end, &dest);
    mon_memspace_t from = mon_addr_space(start), to = mon_addr_space(dest);
    for (long i = 0; i < length && !mon_stop_output_flag; i++) {
        WORD source = mon_offset(start, i), target = mon_offset(dest, i);
        BYTE a = mon_mem_read(from, source), b = mon_mem_read(to, target);
        if (a != b)
            mon_print("$%04x $%04x: %02x %02x\n", source, target, a, b);
    }
}

void mon_move(mon_addr_t start, mon_addr_t end, mon_addr_t dest)
{
    long length = mon_range_and_destination(&start, &end, &dest);
    if (length < 0)
        return;
    /* Everything is read before anything is written, so overlapping
       ranges copy as through a buffer, in either direction. */
    std::vector<BYTE> bytes((size_t)length);
    mon_memspace_t from = mon_addr_space(start), to = mon_addr_space(dest);
    for (long i = 0; i < length; i++)
        bytes[(size_t)i] = mon_mem_read(from, mon_offset(start, i));
    for (long i = 0; i < length; i++)
        mon_mem_write(to, mon_offset(dest, i), bytes[(size_t)i]);
}

/* ------------------------------------------------------------------------ */
/* Fill and > */

int mon_fill(mon_addr_t start, mon_addr_t end)
{
    unsigned int size = mon_state.data_list_len;
    /* An empty list has nothing to repeat; the line is refused. */
    if (size == 0)
        return -1;
    /* ">" gives no end: the list is written once. */
    long length = mon_range_complete(&start, &end, 0, (WORD)size);
    mon_memspace_t space = mon_addr_space(start);
    for (long i = 0; i < length; i++)
        mon_mem_write(space, mon_offset(start, i), mon_state.data_list[i % size]);
    mon_data_clear();
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Banks, keyboard buffer, numbers */

void mon_bank_select(mon_memspace_t space, const char *bank_name)
{
    if (space == MON_SPACE_DEFAULT)
        space = mon_state.default_memspace;
    mon_interface_t *iface =
        space > MON_SPACE_DEFAULT && space < MON_NUM_SPACES ? mon_state.interfaces[space] : nullptr;
    if (iface == nullptr || iface->mem_bank_list == nullptr) {
        mon_print("Banks not available in this memspace\n");
        return;
    }

    if (bank_name == nullptr) {
        mon_print("Available banks (some may be equivalent to others):\n");
        for (const char **name = iface->mem_bank_list(); name != nullptr && *name != nullptr; name++)
            mon_print("%s\t", *name);
        mon_print("\n");
        return;
    }
    int bank = iface->mem_bank_from_name != nullptr ? iface->mem_bank_from_name(bank_name) : -1;
    if (bank < 0) {
        mon_print("Unknown bank name `%s'\n", bank_name);
        return;
    }
    iface->current_bank = bank;
}

/* The text goes as typed: the feeder turns its "\xx" escapes into bytes. */
void mon_keybuf(const char *text)
{
    kbdbuf_feed_string(text);
}

void mon_show_number(int value)
{
    mon_print("+%d\n", value);
    mon_print(value <= 0xFF ? "$%02x\n" : "$%04x\n", value);
    mon_print(value <= 0777 ? "0%03o\n" : "0%06o\n", value);

    /* Bits 7, 11 or 15 down to 0, a blank between bit 8 and bit 7. */
    int top = value <= 0xFF ? 7 : value <= 0xFFF ? 11 : 15;
    std::string bits;
    for (int bit = top; bit >= 0; bit--) {
        bits.push_back((value >> bit) & 1 ? '1' : '0');
        if (bit == 8)
            bits.push_back(' ');
    }
    mon_print("%s\n", bits.c_str());
}
