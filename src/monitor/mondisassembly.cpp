/* mondisassembly.cpp - the disassembly window of graphical front ends: a
 * page of listing lines from a first address, the PC line it follows,
 * scrolling by lines and pages, the breakpoint of a line through the
 * checkpoints' operations at an address, and disassembly with a named CPU
 * description. Nothing in the text-mode host calls it; everything goes
 * through the monitor's memory access, labels, checkpoints and current
 * CPU description, so it lists what the d command lists.
 *
 * The 6502 has no way back from an address to the start of the instruction
 * before it. Scrolling up disassembles forward from a few bytes before the
 * first address; instruction streams mostly fall into step again within
 * those bytes, and the boundaries found just before the first address are
 * taken as the lines above it. */
#include "monitor/mondisassembly.h"

#include <cstdio>
#include <cstring>

#include "framework/lib.h"
#include "framework/resources.h"
#include "monitor/montypes.h"

/* ------------------------------------------------------------------------ */
/* Lines */

/* Bytes of the instruction at addr through the current description. */
static unsigned int mon_disassembly_instr_length(mon_memspace_t space, WORD addr)
{
    const mon_cpu_type_t *cpu = &mon_state.cpu_current;
    BYTE b0 = mon_mem_read(space, addr);
    BYTE b1 = mon_mem_read(space, (WORD)(addr + 1));
    BYTE b2 = mon_mem_read(space, (WORD)(addr + 2));
    const mon_opcode_info_t *info = cpu->opcode_info != nullptr ? cpu->opcode_info(b0, b1, b2)
                                                                : nullptr;
    unsigned int length = info != nullptr && cpu->addr_mode_size != nullptr
                              ? cpu->addr_mode_size(info->addr_mode, b0, b1) : 1;
    return length != 0 ? length : 1;
}

char *mon_disassembly_line_text(mon_memspace_t space, WORD addr, int hex, unsigned int *length,
                                int *have_label)
{
    if (!*have_label) {
        const char *label = mon_label_by_address(space, addr);
        if (label != nullptr) {
            *have_label = 1;
            *length = 0;
            return lib_sprintf_alloc("%s:", label);
        }
    }
    *have_label = 0;
    BYTE bytes[4];
    for (int i = 0; i < 4; i++)
        bytes[i] = mon_mem_read(space, (WORD)(addr + i));
    const char *text = mon_disassemble_instr(space, addr, bytes[0], bytes[1], bytes[2], bytes[3],
                                             hex, length);
    return lib_sprintf_alloc("%04X: %s%10s", addr, text, "");
}

/* The address of a line of the page, label lines counted as the listing
   shows them. */
static WORD mon_disassembly_line_address(const mon_disassembly_t *window, int line)
{
    WORD addr = window->start_addr;
    int have_label = window->have_label;
    for (; line > 0; line--) {
        if (!have_label && mon_label_by_address(window->memspace, addr) != nullptr) {
            have_label = 1;
        } else {
            have_label = 0;
            addr = (WORD)(addr + mon_disassembly_instr_length(window->memspace, addr));
        }
    }
    return addr;
}

mon_disassembly_line_t *mon_disassembly_lines_get(mon_disassembly_t *window, int count,
                                                  int lines_per_page)
{
    mon_disassembly_line_t *lines = nullptr;
    mon_disassembly_line_t **tail = &lines;
    WORD addr = window->start_addr;
    int have_label = window->have_label;

    window->lines = lines_per_page;
    window->end_addr = addr;
    for (int i = 0; i < count; i++) {
        mon_disassembly_line_t *line = (mon_disassembly_line_t *)lib_calloc(1, sizeof *line);
        int state = mon_checkpoint_state_at(mon_addr_new(window->memspace, addr));
        line->flags = (addr == window->pc_addr ? MON_DISASSEMBLY_PC_LINE : 0)
                      | (state != 0 ? MON_DISASSEMBLY_BREAKPOINT : 0)
                      | (state == 2 ? MON_DISASSEMBLY_BREAK_ON : 0);
        unsigned int length;
        line->text = mon_disassembly_line_text(window->memspace, addr, 1, &length, &have_label);
        line->length = (unsigned int)strlen(line->text);
        if (i < lines_per_page)
            window->end_addr = addr;
        addr = (WORD)(addr + length);
        *tail = line;
        tail = &line->next;
    }
    return lines;
}

void mon_disassembly_lines_free(mon_disassembly_line_t *lines)
{
    while (lines != nullptr) {
        mon_disassembly_line_t *next = lines->next;
        lib_free(lines->text);
        lib_free(lines);
        lines = next;
    }
}

/* ------------------------------------------------------------------------ */
/* Scrolling */

static WORD mon_disassembly_down(const mon_disassembly_t *window, WORD addr, int lines)
{
    for (; lines > 0; lines--)
        addr = (WORD)(addr + mon_disassembly_instr_length(window->memspace, addr));
    return addr;
}

/* The boundary `lines` instructions before addr, found by disassembling
   forward from `back` bytes before it; the earliest one found when the walk
   gives fewer. */
static WORD mon_disassembly_up(const mon_disassembly_t *window, WORD addr, int lines,
                               unsigned int back)
{
    WORD from = (WORD)(addr - back);
    WORD *found = (WORD *)lib_malloc(sizeof(WORD) * (size_t)lines); /* the last `lines`, a ring */
    int count = 0;
    for (unsigned int offset = 0; offset < back;) {
        found[count % lines] = (WORD)(from + offset);
        count++;
        offset += mon_disassembly_instr_length(window->memspace, (WORD)(from + offset));
    }
    WORD result = count >= lines ? found[count % lines] : from;
    lib_free(found);
    return result;
}

WORD mon_disassembly_scroll(mon_disassembly_t *window, int kind)
{
    /* A page moves by its lines but one: the line at its edge stays. */
    int page = window->lines > 1 ? window->lines - 1 : 1;
    switch (kind) {
    case MON_SCROLL_UP:
        window->start_addr = mon_disassembly_up(window, window->start_addr, 1, 6);
        break;
    case MON_SCROLL_DOWN:
        window->start_addr = mon_disassembly_down(window, window->start_addr, 1);
        break;
    case MON_SCROLL_PAGE_UP:
        window->start_addr = mon_disassembly_up(window, window->start_addr, page,
                                                3u * (unsigned int)page);
        break;
    case MON_SCROLL_PAGE_DOWN:
        window->start_addr = mon_disassembly_down(window, window->start_addr, page);
        break;
    default: break;
    }
    return window->start_addr;
}

/* ------------------------------------------------------------------------ */
/* The window and its PC line */

void mon_disassembly_init(void) {}

mon_disassembly_t *mon_disassembly_new(void)
{
    mon_disassembly_t *window = (mon_disassembly_t *)lib_calloc(1, sizeof *window);
    window->memspace = MON_SPACE_COMPUTER;
    /* The first update finds the PC outside and starts the page there. */
    window->start_addr = 0xFFFF;
    window->end_addr = 0xFFFF;
    window->selected = MON_ADDR_NONE;
    mon_disassembly_follow_pc(window);
    return window;
}

void mon_disassembly_free(mon_disassembly_t *window)
{
    lib_free(window);
}

void mon_disassembly_set_memspace(mon_disassembly_t *window, mon_memspace_t space)
{
    window->memspace = space;
}

mon_memspace_t mon_disassembly_get_memspace(const mon_disassembly_t *window)
{
    return window->memspace;
}

void mon_disassembly_set_start(mon_disassembly_t *window, WORD addr)
{
    window->start_addr = addr;
}

void mon_disassembly_set_pc_line(mon_disassembly_t *window, WORD addr)
{
    window->pc_addr = addr;
    /* Outside start..end, counted from the start so that a page across
       $FFFF is one range too. */
    if ((WORD)(addr - window->start_addr) > (WORD)(window->end_addr - window->start_addr))
        window->start_addr = addr;
}

void mon_disassembly_update(mon_disassembly_t *window)
{
    mon_disassembly_set_pc_line(window, (WORD)mon_reg_get(window->memspace, MON_REG_PC));
}

void mon_disassembly_follow_pc(mon_disassembly_t *window)
{
    mon_disassembly_update(window);
}

/* ------------------------------------------------------------------------ */
/* Breakpoints of a line */

void mon_disassembly_line_menu(mon_disassembly_t *window, int line, int *menu_flags, int *state)
{
    window->selected = mon_addr_new(window->memspace, mon_disassembly_line_address(window, line));
    int checkpoint = mon_checkpoint_state_at(window->selected);
    *state = checkpoint == 2 ? 2 : 1;
    *menu_flags = checkpoint == 0 ? 1 : checkpoint == 1 ? 7 : 10;

    /* Without true drive emulation the drives' spaces cannot be shown. */
    int true_drive = 0;
    if (resources_get_value("DriveTrueEmulation", &true_drive) < 0 || !true_drive) {
        switch (window->memspace) {
        case MON_SPACE_COMPUTER: *menu_flags |= 0x60; break;
        case MON_SPACE_DISK8: *menu_flags |= 0x50; break;
        case MON_SPACE_DISK9: *menu_flags |= 0x30; break;
        default: break;
        }
    }
}

void mon_disassembly_set_breakpoint(mon_disassembly_t *window)
{
    mon_checkpoint_set_at(window->selected);
}

void mon_disassembly_remove_breakpoint(mon_disassembly_t *window)
{
    mon_checkpoint_remove_at(window->selected);
}

void mon_disassembly_enable_breakpoint(mon_disassembly_t *window)
{
    mon_checkpoint_enable_at(window->selected);
}

void mon_disassembly_disable_breakpoint(mon_disassembly_t *window)
{
    mon_checkpoint_disable_at(window->selected);
}

/* ------------------------------------------------------------------------ */
/* Disassembly with a named description */

const char *mon_disassemble_with_cpu(mon_memspace_t space, WORD addr, const BYTE *bytes, int hex,
                                     const char *cpu_name, unsigned int *length)
{
    static char last_name[32]; /* the description last selected by name */
    if (cpu_name != nullptr && strcmp(cpu_name, last_name) != 0) {
        mon_cpu_type_select(cpu_name);
        snprintf(last_name, sizeof last_name, "%s", cpu_name);
    }
    return mon_disassemble_instr(space, addr, bytes[0], bytes[1], bytes[2], bytes[3], hex, length);
}
