/* monregs.cpp - the registers of the 6502 description: read and write
 * access to the register record behind a memory space's interface, the
 * register display of "registers", goto, and the register lists offered to
 * front ends. Every change marks the space's registers as changed, so that
 * its CPU reloads its working copies before the next instruction. */
#include "monitor/montypes.h"

#include "framework/lib.h"
#include <cstring>

#include "framework/log.h"

/* ------------------------------------------------------------------------ */
/* Access */

/* The register record's interface of a space, or NULL (a drive without
   one says so). */
static mon_interface_t *mon_6502_interface(mon_memspace_t space)
{
    int drive = mon_memspace_drive(space);
    // Drive numbers 0-3 stand for units 8-11, hence the 8 added. The availability check comes
    // first because it prints the message for a missing drive.
    if (drive >= 0 && !mon_drive_available(drive + 8))
        return nullptr;
    // Rejects spaces that are neither the computer nor a drive, the default space 0 among them,
    // before the number is used as an index.
    if (space != MON_SPACE_COMPUTER && drive < 0)
        return nullptr;
    mon_interface_t *iface = mon_state.interfaces[space];
    return iface != nullptr && iface->cpu_regs != nullptr ? iface : nullptr;
}

/* P with N from the N byte and Z set when the Z byte is 0. */
static BYTE mon_6502_flags(const mos6510_regs_t *regs)
{
    // N and Z are held apart from P, so their stale bits 7 and 1 are masked out first. With p =
    // 0x03, n = 0x80 and z = 5 the result is 0x01 | 0x80 = 0x81: the old Z bit is gone because z
    // is not 0.
    return (BYTE)((regs->p & 0x7D) | (regs->n & MOS6510_FLAG_N)
                  | (regs->z == 0 ? MOS6510_FLAG_Z : 0));
}

static unsigned int mon_6502_reg_get(mon_memspace_t space, int reg)
{
    mon_interface_t *iface = mon_6502_interface(space);
    // The 0 returned here and for an unknown register cannot be told from a register holding 0.
    if (iface == nullptr)
        return 0;
    const mos6510_regs_t *regs = iface->cpu_regs;
    switch (reg) {
    case MON_REG_A: return regs->a;
    case MON_REG_X: return regs->x;
    case MON_REG_Y: return regs->y;
    case MON_REG_PC: return regs->pc & 0xFFFFu;
    case MON_REG_SP: return regs->sp;
    case MON_REG_FLAGS: return mon_6502_flags(regs);
    default:
        log_error(LOG_GENERAL, "Unknown register!");
        return 0;
    }
}

static void mon_6502_reg_set(mon_memspace_t space, int reg, unsigned int value)
{
    mon_interface_t *iface = mon_6502_interface(space);
    if (iface == nullptr)
        return;
    mos6510_regs_t *regs = iface->cpu_regs;
    switch (reg) {
    // Byte registers keep the low eight bits only: 0x1FF sets 0xFF.
    case MON_REG_A: regs->a = (BYTE)value; break;
    case MON_REG_X: regs->x = (BYTE)value; break;
    case MON_REG_Y: regs->y = (BYTE)value; break;
    case MON_REG_SP: regs->sp = (BYTE)value; break;
    case MON_REG_PC:
        regs->pc = value & 0xFFFFu;
        /* A drive CPU fetches through pointers that follow its PC. */
        if (iface->set_bank_base != nullptr)
            iface->set_bank_base(iface->context);
        break;
    default:
        /* The flags (register 5) cannot be set. */
        log_error(LOG_GENERAL, "Unknown register!");
        // Leaves before the mark below, since nothing was written.
        return;
    }
    mon_state.registers_changed[space] = 1;
}

/* ------------------------------------------------------------------------ */
/* The display */

static void mon_6502_reg_print(mon_memspace_t space)
{
    // Checked here as well because mon_6502_interface turns such a space down without a message.
    if (space != MON_SPACE_COMPUTER && mon_memspace_drive(space) < 0) {
        log_error(LOG_GENERAL, "Unknown memory space!");
        return;
    }
    mon_interface_t *iface = mon_6502_interface(space);
    if (iface == nullptr)
        return;
    const mos6510_regs_t *regs = iface->cpu_regs;
    // The beam position needs both the computer's space and an interface that can report it; the
    // header and the end of the line both depend on this.
    int beam = space == MON_SPACE_COMPUTER && iface->get_line_cycle != nullptr;
    BYTE flags = mon_6502_flags(regs);

    mon_print("  ADDR AC XR YR SP 00 01 NV-BDIZC%s\n", beam ? " LIN CYC" : "");
    // Bit 5 has no stored value to show and is printed as a constant 1, so flags of 0x81 appear as
    // 10100001. The line is left open for the beam columns or the bare newline.
    mon_print(".;%04x %02x %02x %02x %02x %02x %02x %d%d%c%d%d%d%d%d", regs->pc & 0xFFFFu, regs->a,
              regs->x, regs->y, regs->sp, mon_mem_read(space, 0), mon_mem_read(space, 1),
              (flags >> 7) & 1, (flags >> 6) & 1, '1', (flags >> 4) & 1, (flags >> 3) & 1,
              (flags >> 2) & 1, (flags >> 1) & 1, flags & 1);
    if (beam) {
        unsigned int line, cycle;
        iface->get_line_cycle(&line, &cycle);
        mon_print(" %03i %03i\n", line, cycle);
    } else {
        mon_print("\n");
    }
}

/* ------------------------------------------------------------------------ */
/* Register lists */

static mon_reg_list_t *mon_6502_reg_list_add(mon_reg_list_t **tail, const char *name,
                                             unsigned int value, unsigned int size,
                                             unsigned int flags)
{
    mon_reg_list_t *entry = (mon_reg_list_t *)lib_malloc(sizeof(mon_reg_list_t));
    *entry = mon_reg_list_t{name, value, size, flags, nullptr};
    *tail = entry;
    return entry;
}

static mon_reg_list_t *mon_6502_reg_list_get(mon_memspace_t space)
{
    mon_reg_list_t *list = nullptr;
    mon_reg_list_t **tail = &list;
    // Tested once up front, so an unusable space gives NULL instead of a list of zeros.
    if (mon_6502_interface(space) == nullptr)
        return nullptr;
    tail = &mon_6502_reg_list_add(tail, "PC", mon_6502_reg_get(space, MON_REG_PC), 16, 0)->next;
    tail = &mon_6502_reg_list_add(tail, "AC", mon_6502_reg_get(space, MON_REG_A), 8, 0)->next;
    tail = &mon_6502_reg_list_add(tail, "XR", mon_6502_reg_get(space, MON_REG_X), 8, 0)->next;
    tail = &mon_6502_reg_list_add(tail, "YR", mon_6502_reg_get(space, MON_REG_Y), 8, 0)->next;
    tail = &mon_6502_reg_list_add(tail, "SP", mon_6502_reg_get(space, MON_REG_SP), 8, 0)->next;
    if (space == MON_SPACE_COMPUTER) {
        /* The 6510's own port at $00 and $01. */
        tail = &mon_6502_reg_list_add(tail, "00", mon_mem_read(space, 0), 8, 0)->next;
        tail = &mon_6502_reg_list_add(tail, "01", mon_mem_read(space, 1), 8, 0)->next;
    }
    // Bit 5 is forced on to agree with the constant 1 of the register display: 0x81 becomes 0xA1.
    unsigned int flags = mon_6502_reg_get(space, MON_REG_FLAGS) | MOS6510_FLAG_U;
    tail = &mon_6502_reg_list_add(tail, "FL", flags, 8, 0)->next;
    // The same byte is listed a second time under the bit names, told apart from "FL" by the last
    // argument.
    mon_6502_reg_list_add(tail, "NV-BDIZC", flags, 8, 1);
    return list;
}

// Applies the entries in list order by name alone; size and flags are not looked at. If a name
// occurs twice, the later value stays.
static void mon_6502_reg_list_set(mon_reg_list_t *list, mon_memspace_t space)
{
    static const struct {
        const char *name;
        int reg;
    } regs[] = {{"PC", MON_REG_PC}, {"AC", MON_REG_A}, {"XR", MON_REG_X}, {"YR", MON_REG_Y},
                {"SP", MON_REG_SP}};

    for (; list != nullptr; list = list->next) {
        if (strcmp(list->name, "00") == 0 || strcmp(list->name, "01") == 0) {
            // The port is written as memory of the given space, so this path does not set
            // registers_changed.
            mon_mem_write(space, list->name[1] == '1' ? 1 : 0, (BYTE)list->val);
            continue;
        }
        if (strcmp(list->name, "NV-BDIZC") == 0) {
            log_error(LOG_GENERAL, "Unknown register!");
            // Only this entry is refused; the walk goes on with the rest.
            continue;
        }
        for (const auto &r : regs)
            if (strcmp(list->name, r.name) == 0)
                mon_6502_reg_set(space, r.reg, list->val);
        /* Other names, "FL" among them, are skipped. */
    }
}

/* ------------------------------------------------------------------------ */
/* The description's slots, goto */

void mon_6502_register_init(mon_cpu_type_t *cpu_type)
{
    // The monitor calls through cpu_current, which is a copy of a description, so the slots must
    // be filled before that copy is made.
    cpu_type->reg_get = mon_6502_reg_get;
    cpu_type->reg_set = mon_6502_reg_set;
    cpu_type->reg_print = mon_6502_reg_print;
    cpu_type->reg_list_get = mon_6502_reg_list_get;
    cpu_type->reg_list_set = mon_6502_reg_list_set;
}

void mon_goto(mon_addr_t addr)
{
    // Must come before the space is taken out of the address below, as an address typed without
    // one has no usable space yet.
    mon_add_default_memspace(&addr);
    mon_reg_set(mon_addr_space(addr), MON_REG_PC, mon_addr_location(addr));
    mon_state.exit_mon = MON_EXIT_LEAVE;
}

mon_reg_list_t *mon_reg_list_get(mon_memspace_t space)
{
    // Resolved here because the 6502 slot finds no interface for space 0 and would return NULL.
    if (space == MON_SPACE_DEFAULT)
        space = mon_state.default_memspace;
    // A description may leave this slot empty; the caller then gets NULL, just as for a space
    // without registers.
    if (mon_state.cpu_current.reg_list_get == nullptr)
        return nullptr;
    return mon_state.cpu_current.reg_list_get(space);
}
