/* mon.cpp - the monitor core: memory spaces and their CPUs' interfaces,
 * the monitor-wide state, entering and leaving, the prompt loop and the
 * processing of one line, step/next/return with their nesting rules,
 * memory access through the interfaces, address ranges, console output
 * and input, and the calls the CPU loops make between two instructions.
 *
 * The machine start-up calls mon_init once; mon_enter runs from the menu,
 * the jam dialog, a CPU loop's checkpoint or step check, or a CPU trap,
 * always on the emulation path while the machine stands still. The only
 * asynchronous entry is the interrupt-signal handler, which sets the
 * stop-output flag and nothing else. */
#include "monitor/montypes.h"

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "host/console.h"
#include "host/ui.h"
#include "host/vsync.h"

/* ------------------------------------------------------------------------ */
/* State */

mon_state_t mon_state;
volatile sig_atomic_t mon_stop_output_flag = 0;

mon_memspace_t mon_caller_space = MON_SPACE_COMPUTER;
int mon_check_mask[MON_NUM_SPACES];
mon_checkpoint_list_t *mon_checkpoint_lists[MON_NUM_SPACES];

static struct sigaction mon_sigint_previous; /* restored on leaving */

/* Prefixes and names of spaces 0-6. The command language reaches only the
   computer and units 8 and 9 by prefix; units 10 and 11 show in listings
   when one of their checkpoints or steps stops. */
static const char *const mon_memspace_prefixes[] = {"default", "C", "8", "9", "10", "11", ""};
static const char *const mon_memspace_names[] = {"Default", "Computer", "Disk8", "Disk9",
                                                 "Disk10", "Disk11", "<<Invalid>>"};

#define MON_NO_DRIVE_TEXT "True drive emulation not supported for this machine.\n"

/* ------------------------------------------------------------------------ */
/* Spaces and addresses */

static int mon_space_valid(mon_memspace_t space)
{
    return space >= MON_SPACE_COMPUTER && space <= MON_SPACE_DISK11;
}

const char *mon_memspace_prefix(mon_memspace_t space)
{
    return space >= 0 && space <= MON_SPACE_INVALID ? mon_memspace_prefixes[space] : "";
}

const char *mon_memspace_name(mon_memspace_t space)
{
    return space >= 0 && space <= MON_SPACE_INVALID ? mon_memspace_names[space]
                                                    : mon_memspace_names[MON_SPACE_INVALID];
}

mon_memspace_t mon_drive_memspace(int drive)
{
    return drive >= 0 && drive <= 3 ? MON_SPACE_DISK8 + drive : MON_SPACE_DEFAULT;
}

int mon_memspace_drive(mon_memspace_t space)
{
    return space >= MON_SPACE_DISK8 && space <= MON_SPACE_DISK11 ? space - MON_SPACE_DISK8 : -1;
}

void mon_add_default_memspace(mon_addr_t *addr)
{
    if (mon_addr_space(*addr) == MON_SPACE_DEFAULT)
        *addr = mon_addr_new(mon_state.default_memspace, mon_addr_location(*addr));
}

int mon_inc_addr(mon_addr_t *addr, int amount)
{
    long location = (long)mon_addr_location(*addr) + amount;
    *addr = mon_addr_new(mon_addr_space(*addr), (unsigned int)location);
    return location < 0 || location > 0xFFFF;
}

long mon_evaluate_address_range(mon_addr_t *start, mon_addr_t *end, int must_be_range,
                                WORD default_len)
{
    int start_given = mon_addr_given(*start);
    int end_given = mon_addr_given(*end);

    /* Space 0 counts as a space of its own here: c:1000 2000 is refused. */
    if ((must_be_range && !start_given)
        || (start_given && end_given && mon_addr_space(*start) != mon_addr_space(*end)))
        return -1;

    if (start_given && end_given) {
        mon_add_default_memspace(start);
        mon_add_default_memspace(end);
    } else {
        if (!start_given)
            *start = mon_state.dot_addr[mon_state.default_memspace];
        else
            mon_add_default_memspace(start);
        if (!end_given) {
            *end = mon_addr_new(mon_addr_space(*start), mon_addr_location(*start) + default_len);
            return default_len;
        }
        *end = mon_addr_new(mon_addr_space(*start), mon_addr_location(*end));
    }

    /* Inclusive; a range whose end lies below its start wraps past $FFFF. */
    long first = mon_addr_location(*start);
    long last = mon_addr_location(*end);
    return last >= first ? last - first + 1 : 0x10000 - first + last + 1;
}

/* ------------------------------------------------------------------------ */
/* Memory */

/* The space's interface; prints why there is none for a drive space. */
static mon_interface_t *mon_interface_of(mon_memspace_t space)
{
    if (!mon_space_valid(space))
        return nullptr;
    mon_interface_t *iface = mon_state.interfaces[space];
    if (iface == nullptr && space >= MON_SPACE_DISK8)
        mon_print(MON_NO_DRIVE_TEXT);
    return iface;
}

BYTE mon_mem_read(mon_memspace_t space, WORD addr)
{
    mon_interface_t *iface = mon_interface_of(space);
    if (iface == nullptr)
        return 0;
    return (BYTE)iface->mem_bank_read(iface->current_bank, addr, iface->context);
}

BYTE mon_mem_read_bank(mon_memspace_t space, int bank, WORD addr)
{
    mon_interface_t *iface = mon_interface_of(space);
    if (iface == nullptr)
        return 0;
    return (BYTE)iface->mem_bank_read(bank, addr, iface->context);
}

void mon_mem_write(mon_memspace_t space, WORD addr, BYTE value)
{
    if (mon_memspace_drive(space) >= 0 && mon_interface_of(space) == nullptr)
        return;
    /* Drive memory is read-only for the monitor. */
    mon_interface_t *iface = space == MON_SPACE_COMPUTER ? mon_state.interfaces[space] : nullptr;
    if (iface == nullptr) {
        log_error(LOG_GENERAL, "Unknow memspace!");
        return;
    }
    iface->mem_bank_write(iface->current_bank, addr, value, iface->context);
}

int mon_drive_available(int unit)
{
    if (unit < 8 || unit > 11)
        return 0;
    if (mon_state.interfaces[mon_drive_memspace(unit - 8)] != nullptr)
        return 1;
    mon_print(MON_NO_DRIVE_TEXT);
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Registers through the current description */

unsigned int mon_reg_get(mon_memspace_t space, int reg)
{
    if (space == MON_SPACE_DEFAULT)
        space = mon_state.default_memspace;
    if (mon_state.cpu_current.reg_get == nullptr)
        return 0;
    return mon_state.cpu_current.reg_get(space, reg);
}

void mon_reg_set(mon_memspace_t space, int reg, unsigned int value)
{
    if (space == MON_SPACE_DEFAULT)
        space = mon_state.default_memspace;
    if (mon_state.cpu_current.reg_set != nullptr)
        mon_state.cpu_current.reg_set(space, reg, value);
}

int mon_take_registers_changed(mon_memspace_t space)
{
    if (space < 0 || space >= MON_NUM_SPACES)
        return 0;
    int changed = mon_state.registers_changed[space];
    mon_state.registers_changed[space] = 0;
    return changed;
}

/* ------------------------------------------------------------------------ */
/* Output and input */

void mon_print(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_vsprintf_alloc(format, ap);
    va_end(ap);
    /* The text is an argument, never a format: typed "%" stays "%". */
    if (ui_monitor_out("%s", text) < 0)
        mon_stop_output();
    lib_free(text);
}

void mon_stop_output(void)
{
    mon_stop_output_flag = 1;
}

/* A line a front end handed over is taken at once; one handed over while
   the console was read wins over the line read. */
char *mon_read_line(const char *prompt)
{
    char *line = nullptr;
    if (mon_state.pushed_line == nullptr) {
        mon_interface_t *iface = mon_space_valid(mon_caller_space)
                                     ? mon_state.interfaces[mon_caller_space] : nullptr;
        line = ui_monitor_get_line(iface, prompt);
    }
    if (mon_state.pushed_line != nullptr) {
        lib_free(line);
        line = mon_state.pushed_line;
        mon_state.pushed_line = nullptr;
    }
    if (line == nullptr)
        return nullptr; /* the end of the input */
    line[strcspn(line, "\r\n")] = '\0';
    return line;
}

void mon_input_push_line(host_console_t *console, const char *line, void (*after)(void))
{
    lib_free(mon_state.pushed_line);
    mon_state.pushed_line = lib_strdup(line);
    if (console != nullptr)
        host_console_out(console, "%s\n", line);
    if (after != nullptr)
        after();
}

/* ------------------------------------------------------------------------ */
/* Data lists */

int mon_data_append_number(int value)
{
    /* Below 256 (or negative) one byte, else two, low first; bits above 16
       are dropped. */
    unsigned int bytes = value > 0xFF ? 2 : 1;
    if (mon_state.data_list_len + bytes > MON_DATA_LIST_MAX)
        return -1;
    mon_state.data_list[mon_state.data_list_len++] = (BYTE)value;
    if (bytes == 2)
        mon_state.data_list[mon_state.data_list_len++] = (BYTE)(value >> 8);
    return 0;
}

int mon_data_append_string(const char *text)
{
    size_t len = strlen(text);
    if (mon_state.data_list_len + len > MON_DATA_LIST_MAX)
        return -1;
    memcpy(mon_state.data_list + mon_state.data_list_len, text, len);
    mon_state.data_list_len += (unsigned int)len;
    return 0;
}

void mon_data_clear(void)
{
    mon_state.data_list_len = 0;
}

/* ------------------------------------------------------------------------ */
/* Step, next, return */

static mon_interface_t *mon_caller_interface(void)
{
    return mon_space_valid(mon_caller_space) ? mon_state.interfaces[mon_caller_space] : nullptr;
}

/* The opcode at the caller's PC, through its bank read and current bank.
   A step check reads it while the machine runs: the read is the
   monitor's, not a load of the program's for the watchpoints. */
static BYTE mon_caller_opcode(WORD pc)
{
    mon_interface_t *iface = mon_caller_interface();
    if (iface == nullptr)
        return 0;
    mon_state.own_access++;
    BYTE opcode = (BYTE)iface->mem_bank_read(iface->current_bank, pc, iface->context);
    mon_state.own_access--;
    return opcode;
}

static WORD mon_caller_pc(void)
{
    return (WORD)mon_reg_get(mon_caller_space, MON_REG_PC);
}

/* Arms the step for the caller's CPU and leaves. The boundary the monitor
   is left at is not counted: the CPU loop may still call mon_step_check
   for it (after a checkpoint stop, for one), so its clock is remembered
   and that call skipped. */
static void mon_step_arm(int count)
{
    mon_interface_t *iface = mon_caller_interface();

    mon_state.step_count = count;
    mon_state.exit_mon = MON_EXIT_LEAVE;
    if (iface == nullptr)
        return;
    mon_check_mask[mon_caller_space] |= MON_CHECK_STEPPING;
    if (iface->int_status != nullptr)
        interrupt_monitor_trap_on(iface->int_status);
    mon_state.step_space = mon_caller_space;
    mon_state.step_left_valid = iface->clk != nullptr;
    mon_state.step_left_clk = iface->clk != nullptr ? *iface->clk : 0;
}

/* The count of step and next: announced when given, 1 when not. A single
   instruction opens the console anew on the next entry. */
static int mon_step_count(const char *verb, int count)
{
    if (count >= 0)
        mon_print("%s through the next %d instruction(s).\n", verb, count);
    else
        count = 1;
    if (count == 1)
        mon_state.window_kept = 0;
    return count;
}

void mon_step(int count)
{
    count = mon_step_count("Stepping", count);
    mon_state.step_over = 0;
    mon_state.step_nesting = 0;
    mon_step_arm(count);
}

void mon_next(int count)
{
    count = mon_step_count("Nexting", count);
    mon_state.step_over = 1;
    mon_state.step_nesting = mon_caller_opcode(mon_caller_pc()) == 0x20 ? 1 : 0; /* JSR */
    mon_step_arm(count);
}

void mon_return(void)
{
    BYTE opcode = mon_caller_opcode(mon_caller_pc());
    mon_state.step_over = 1;
    /* At an RTS the next boundary ends it; a JSR's own routine returns
       first (level 2); elsewhere the routine's RTS or RTI does. */
    mon_state.step_nesting = opcode == 0x60 ? 0 : opcode == 0x20 ? 2 : 1;
    mon_step_arm(1);
}

void mon_step_check(WORD addr)
{
    mon_interface_t *iface = mon_caller_interface();

    if (mon_state.step_left_valid) {
        mon_state.step_left_valid = 0;
        if (iface != nullptr && iface->clk != nullptr && mon_caller_space == mon_state.step_space
            && *iface->clk == mon_state.step_left_clk)
            return;
    }
    if (mon_state.step_count == 0)
        return;
    if (mon_state.step_nesting == 0)
        mon_state.step_count--;
    if (mon_state.step_over) {
        BYTE opcode = mon_caller_opcode(addr);
        if (opcode == 0x20) /* JSR */
            mon_state.step_nesting++;
        else if (opcode == 0x60 || opcode == 0x40) /* RTS, RTI */
            mon_state.step_nesting--;
        if (mon_state.step_nesting < 0) {
            mon_state.step_nesting = 0;
            mon_state.step_count = 0;
        }
    }
    if (mon_state.step_count != 0)
        return;

    mon_check_mask[mon_caller_space] &= ~MON_CHECK_STEPPING;
    mon_state.disassemble_on_entry = 1;
    if (mon_check_mask[mon_caller_space] == 0 && iface != nullptr && iface->int_status != nullptr)
        interrupt_monitor_trap_off(iface->int_status);
    mon_enter();
}

void mon_step_note_interrupt(void)
{
    /* The handler's RTI lowers the level again. */
    if (mon_state.step_count != 0 && mon_state.step_over)
        mon_state.step_nesting++;
}

/* ------------------------------------------------------------------------ */
/* Assembly mode */

void mon_start_assemble_mode(mon_addr_t addr)
{
    mon_add_default_memspace(&addr);
    mon_state.asm_addr = addr;
    mon_state.asm_mode = 1;
    mon_lex_new_command();
}

/* ------------------------------------------------------------------------ */
/* One line */

void mon_playback_request(const char *name)
{
    lib_free(mon_state.playback_name);
    mon_state.playback_name = lib_strdup(name);
}

int mon_process_line(char *line)
{
    mon_stop_output_flag = 0;

    if (line == nullptr) {
        mon_print("\n");
    } else {
        if (*line == '\0' && !mon_state.asm_mode) {
            /* An empty line repeats the previous one. */
            lib_free(line);
            line = mon_state.last_cmd != nullptr ? lib_strdup(mon_state.last_cmd) : nullptr;
        }
        if (line != nullptr) {
            if (mon_state.recording_fp != nullptr
                && (fputs(line, mon_state.recording_fp) < 0
                    || fputc('\n', mon_state.recording_fp) == EOF)) {
                mon_print("Error while recording commands. Output file closed.\n");
                fclose(mon_state.recording_fp);
                mon_state.recording_fp = nullptr;
                lib_free(mon_state.recording_name);
                mon_state.recording_name = nullptr;
            }
            mon_parse_line(line);
            if (mon_state.playback_name != nullptr) {
                char *name = mon_state.playback_name;
                mon_state.playback_name = nullptr;
                mon_playback(name);
                lib_free(name);
            }
        }
    }

    lib_free(mon_state.last_cmd);
    mon_state.last_cmd = line;
    ui_monitor_notify_change();
    return mon_state.exit_mon;
}

/* ------------------------------------------------------------------------ */
/* Entering and leaving */

static void mon_sigint_handler(int signo)
{
    mon_stop_output_flag = 1;
}

static void mon_enter_prepare(void)
{
    if (mon_state.window_kept) {
        mon_state.console = ui_monitor_window_resume();
        ui_monitor_set_interfaces(mon_state.interfaces, MON_NUM_SPACES);
    } else {
        mon_state.console = ui_monitor_window_open();
        mon_state.window_kept = 1;
    }

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = mon_sigint_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART; /* a console read goes on after the signal */
    sigaction(SIGINT, &sa, &mon_sigint_previous);

    mon_state.inside = 1;
    vsync_suspend_speed_eval();
    ui_monitor_notify_change();

    for (mon_memspace_t space = MON_SPACE_COMPUTER; space <= MON_SPACE_DISK11; space++) {
        if (mon_state.interfaces[space] != nullptr)
            mon_state.dot_addr[space] = mon_addr_new(space, mon_reg_get(space, MON_REG_PC));
    }

    mon_print("\n** Monitor");
    mon_interface_t *main = mon_state.interfaces[MON_SPACE_COMPUTER];
    if (mon_caller_space == MON_SPACE_COMPUTER && main != nullptr && main->get_line_cycle != nullptr) {
        unsigned int line, cycle;
        main->get_line_cycle(&line, &cycle);
        mon_print(" %03i %03i\n", line, cycle);
    } else {
        mon_print("\n");
    }

    if (mon_state.disassemble_on_entry) {
        if (mon_space_valid(mon_caller_space))
            mon_disassemble_line(mon_state.dot_addr[mon_caller_space]);
        mon_state.disassemble_on_entry = 0;
    }
}

static void mon_leave(void)
{
    mon_state.inside = 0;
    vsync_suspend_speed_eval();
    if (mon_state.exit_mon == MON_EXIT_QUIT)
        exit(0); /* the exit handlers restore the host */
    mon_state.exit_mon = MON_EXIT_STAY;
    mon_state.end_of_input = 0;
    /* The CPU that entered reloads its registers as soon as this returns;
       a changed-flag left set would make it reload them again at its next
       check, from a record it has run past by then. Only the other CPUs
       still need the flag. */
    mon_memspace_t importer = mon_state.trap_entry ? MON_SPACE_COMPUTER : mon_caller_space;
    if (mon_space_valid(importer))
        mon_state.registers_changed[importer] = 0;
    sigaction(SIGINT, &mon_sigint_previous, nullptr);

    if (mon_state.console != nullptr && !mon_state.console->can_stay_open)
        mon_state.window_kept = 1;
    if (mon_state.window_kept)
        ui_monitor_window_suspend();
    else
        ui_monitor_window_close();
    mon_state.console = nullptr; /* released with the console */
}

void mon_enter(void)
{
    mon_enter_prepare();

    while (mon_state.exit_mon == MON_EXIT_STAY) {
        char *prompt;
        if (mon_state.asm_mode) {
            prompt = lib_sprintf_alloc(".%04x  ", mon_addr_location(mon_state.asm_addr));
        } else {
            mon_memspace_t space = mon_state.default_memspace;
            prompt = lib_sprintf_alloc("(%s:$%04x) ", mon_memspace_prefix(space),
                                       mon_addr_location(mon_state.dot_addr[space]));
        }
        char *line = mon_read_line(prompt);
        lib_free(prompt);
        if (line == nullptr) {
            /* Nothing more to read: leave as exit does, instead of
               repeating the last command for ever. */
            mon_state.end_of_input = 1;
            mon_process_line(nullptr);
            if (mon_state.exit_mon == MON_EXIT_STAY)
                mon_state.exit_mon = MON_EXIT_LEAVE;
        } else {
            mon_process_line(line);
        }
    }

    mon_leave();
}

/* Runs on the main CPU, which reloads its registers after any trap. */
static void mon_trap_enter(WORD pc, void *data)
{
    int outer = mon_state.trap_entry;
    mon_state.trap_entry = 1;
    mon_enter();
    mon_state.trap_entry = outer;
}

void mon_enter_via_trap(void)
{
    interrupt_maincpu_trigger_trap(mon_trap_enter, nullptr);
}

/* ------------------------------------------------------------------------ */
/* Interfaces and register lists */

mon_interface_t *mon_interface_alloc(void)
{
    return (mon_interface_t *)lib_calloc(1, sizeof(mon_interface_t));
}

void mon_interface_free(mon_interface_t *mon_interface)
{
    lib_free(mon_interface);
}

void mon_ioreg_list_append(mon_ioreg_t **list, const char *name, WORD start, WORD end)
{
    size_t count = 0;
    if (*list != nullptr) {
        while ((*list)[count].next)
            count++;
        count++;
    }
    *list = (mon_ioreg_t *)lib_realloc(*list, sizeof(mon_ioreg_t) * (count + 1));
    if (count > 0)
        (*list)[count - 1].next = 1;
    (*list)[count] = mon_ioreg_t{name, start, end, 0};
}

/* ------------------------------------------------------------------------ */
/* Init and shutdown */

static void mon_free_cpu_types(void)
{
    while (mon_state.cpu_types != nullptr) {
        mon_cpu_type_t *next = mon_state.cpu_types->next;
        lib_free(mon_state.cpu_types);
        mon_state.cpu_types = next;
    }
}

void mon_init(mon_interface_t *maincpu_interface, mon_interface_t *drive_interface[4],
              mon_cpu_type_t **cpu_types)
{
    mon_free_cpu_types();
    lib_free(mon_state.last_cmd);
    lib_free(mon_state.playback_name);
    if (mon_state.recording_fp != nullptr)
        fclose(mon_state.recording_fp);
    lib_free(mon_state.recording_name);
    lib_free(mon_state.pushed_line);

    memset(&mon_state, 0, sizeof mon_state);
    mon_state.default_memspace = MON_SPACE_COMPUTER;
    mon_state.default_radix = MON_RADIX_HEX;
    mon_state.asm_addr = MON_ADDR_NONE;
    mon_caller_space = MON_SPACE_COMPUTER;
    mon_stop_output_flag = 0;
    mon_checkpoint_init();

    /* The descriptions in the array's order; the first is the current. */
    mon_cpu_type_t **tail = &mon_state.cpu_types;
    for (int i = 0; cpu_types != nullptr && cpu_types[i] != nullptr; i++) {
        mon_cpu_type_t *copy = (mon_cpu_type_t *)lib_malloc(sizeof(mon_cpu_type_t));
        *copy = *cpu_types[i];
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    if (mon_state.cpu_types != nullptr)
        mon_state.cpu_current = *mon_state.cpu_types;

    for (mon_memspace_t space = 0; space < MON_NUM_SPACES; space++) {
        mon_state.dot_addr[space] = mon_addr_new(space, 0);
        mon_check_mask[space] = 0;
    }
    mon_label_clear_all();

    mon_state.interfaces[MON_SPACE_COMPUTER] = maincpu_interface;
    for (int drive = 0; drive < 4; drive++)
        mon_state.interfaces[mon_drive_memspace(drive)] =
            drive_interface != nullptr ? drive_interface[drive] : nullptr;
}

void mon_shutdown(void)
{
    mon_checkpoint_shutdown();
    mon_free_cpu_types();
    memset(&mon_state.cpu_current, 0, sizeof mon_state.cpu_current);
    lib_free(mon_state.last_cmd);
    mon_state.last_cmd = nullptr;
    lib_free(mon_state.playback_name);
    mon_state.playback_name = nullptr;
    if (mon_state.recording_fp != nullptr)
        fclose(mon_state.recording_fp);
    mon_state.recording_fp = nullptr;
    lib_free(mon_state.recording_name);
    mon_state.recording_name = nullptr;
    lib_free(mon_state.pushed_line);
    mon_state.pushed_line = nullptr;
}
