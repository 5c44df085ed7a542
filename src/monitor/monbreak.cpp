/* monbreak.cpp - checkpoints: breakpoints, temporary breakpoints (until),
 * tracepoints and watchpoints per memory space, with their conditions,
 * ignore counts and hit commands; the commands on them; the check the CPU
 * loops make between two instructions; the watch queues the CPUs' watch
 * variants of memory access fill; conditions.
 *
 * Every space 1-5 has three lists of nodes pointing at checkpoints: the
 * break list (breakpoints, until, tracepoints) and a load and a store list
 * for watchpoints; a watchpoint on both kinds has a node in each. A new
 * node goes before the first node whose start lies above the new end, so
 * checkpoints at one address stay in creation order.
 *
 * Hot paths. While a space has no checkpoint its CPU's monitor request is
 * off and nothing here runs. The check first walks the list for a node that
 * covers the address and returns at once when there is none, which is every
 * boundary but a hit. The watch variants of memory access are switched in
 * only while a space has watchpoints; a note is one append to a fixed queue.
 *
 * A hit may run a monitor command, and that command may delete checkpoints
 * (its own or others at the same address) or add new ones. So a hit takes
 * the numbers of the covering checkpoints first and looks each up again
 * before it uses it. */
#include "monitor/montypes.h"

#include <cstring>

#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"

/* ------------------------------------------------------------------------ */
/* State */

typedef struct mon_checkpoint_s {
    int number;             /* from 1, never reused */
    mon_addr_t start_addr;  /* full addresses; one space */
    mon_addr_t end_addr;    /* == start_addr for one address */
    int hit_count;          /* hits so far */
    int ignore_count;       /* crossings still to be ignored */
    mon_cond_t *condition;  /* NULL: always */
    char *command;          /* monitor line run at each hit, or NULL */
    int trace;              /* report, never stop */
    int enabled;            /* 1 enabled, 0 disabled */
    int watch_load;         /* a watchpoint on loads */
    int watch_store;        /* a watchpoint on stores */
    int temporary;          /* until: deleted at its first hit */
} mon_checkpoint_t;

struct mon_checkpoint_list_s {
    mon_checkpoint_t *checkpt;
    struct mon_checkpoint_list_s *next;
};

/* The three lists of a space; the break lists are mon.cpp's, which the
   CPU loops hand back to the check. */
#define MON_LIST_BREAK 0
#define MON_LIST_LOAD 1
#define MON_LIST_STORE 2
#define MON_NUM_LISTS 3

static mon_checkpoint_list_t *mon_watch_lists[2][MON_NUM_SPACES]; /* load, store */

static int mon_checkpoint_next_number = 1;

/* Addresses loaded or stored during the last instruction, per kind and
   space; more than this many in one instruction are dropped. */
#define MON_WATCH_QUEUE_LEN 9

typedef struct mon_watch_queue_s {
    WORD addr[MON_WATCH_QUEUE_LEN]; /* oldest first */
    unsigned int count;
} mon_watch_queue_t;

static mon_watch_queue_t mon_watch_queues[2][MON_NUM_SPACES]; /* load, store */
static int mon_watch_pending[2];                                /* a queue holds addresses */

static const char *const mon_cond_operators[] = {"", "==", "!=", ">", "<", ">=", "<=", "&&", "||"};
static const char *const mon_cond_registers[] = {"A", "X", "Y", "PC", "SP"};

/* ------------------------------------------------------------------------ */
/* Lists and lookups */

static inline int mon_checkpoint_space_valid(mon_memspace_t space)
{
    return space >= MON_SPACE_COMPUTER && space <= MON_SPACE_DISK11;
}

static mon_checkpoint_list_t **mon_checkpoint_list_head(mon_memspace_t space, int kind)
{
    return kind == MON_LIST_BREAK ? &mon_checkpoint_lists[space]
                                  : &mon_watch_lists[kind - MON_LIST_LOAD][space];
}

int mon_addr_in_range(mon_addr_t start, mon_addr_t end, WORD addr)
{
    WORD first = mon_addr_location(start);
    if (!mon_addr_given(end))
        return addr == first;
    WORD last = mon_addr_location(end);
    if (last >= first)
        return addr >= first && addr <= last;
    return addr >= first || addr <= last; /* wraps past $FFFF */
}

static inline int mon_checkpoint_covers(const mon_checkpoint_t *cp, WORD addr)
{
    return mon_addr_in_range(cp->start_addr, cp->end_addr, addr);
}

static mon_checkpoint_t *mon_checkpoint_in_list(const mon_checkpoint_list_t *node, int number)
{
    for (; node != nullptr; node = node->next)
        if (node->checkpt->number == number)
            return node->checkpt;
    return nullptr;
}

/* Every space's break, load and store lists in turn. */
static mon_checkpoint_t *mon_checkpoint_find(int number)
{
    for (mon_memspace_t space = MON_SPACE_COMPUTER; space <= MON_SPACE_DISK11; space++)
        for (int kind = 0; kind < MON_NUM_LISTS; kind++) {
            mon_checkpoint_t *cp = mon_checkpoint_in_list(*mon_checkpoint_list_head(space, kind),
                                                          number);
            if (cp != nullptr)
                return cp;
        }
    return nullptr;
}

/* The checkpoint of a number, or NULL after saying that there is none. */
static mon_checkpoint_t *mon_checkpoint_find_cmd(int number)
{
    mon_checkpoint_t *cp = mon_checkpoint_find(number);
    if (cp == nullptr)
        mon_print("#%d not a valid breakpoint\n", number);
    return cp;
}

/* The first break-list checkpoint covering a full address, or NULL. */
static mon_checkpoint_t *mon_checkpoint_first_at(mon_addr_t addr)
{
    mon_add_default_memspace(&addr);
    mon_memspace_t space = mon_addr_space(addr);
    if (!mon_checkpoint_space_valid(space))
        return nullptr;
    for (const mon_checkpoint_list_t *node = mon_checkpoint_lists[space]; node != nullptr;
         node = node->next)
        if (mon_checkpoint_covers(node->checkpt, mon_addr_location(addr)))
            return node->checkpt;
    return nullptr;
}

static void mon_checkpoint_insert(mon_checkpoint_list_t **head, mon_checkpoint_t *cp)
{
    mon_checkpoint_list_t *node = (mon_checkpoint_list_t *)lib_malloc(sizeof *node);
    WORD end = mon_addr_location(cp->end_addr);
    while (*head != nullptr && mon_addr_location((*head)->checkpt->start_addr) <= end)
        head = &(*head)->next;
    node->checkpt = cp;
    node->next = *head;
    *head = node;
}

static void mon_checkpoint_unlink(mon_checkpoint_list_t **head, const mon_checkpoint_t *cp)
{
    for (; *head != nullptr; head = &(*head)->next) {
        if ((*head)->checkpt == cp) {
            mon_checkpoint_list_t *node = *head;
            *head = node->next;
            lib_free(node);
            return;
        }
    }
    log_error(LOG_GENERAL, "Invalid checkpoint entry!");
}

/* ------------------------------------------------------------------------ */
/* The hooks of a space */

/* Brings the space's hook mask, its CPU's watch variants and its monitor
   request in line with its lists. The watch bit is set before the CPU's
   memory access switches to the watch variants, and cleared after it has
   switched back: the memory map consults the bit when it rebuilds its
   rows. */
static void mon_checkpoint_update_hooks(mon_memspace_t space)
{
    mon_interface_t *iface = mon_state.interfaces[space];
    int old_mask = mon_check_mask[space];
    int watching = mon_watch_lists[0][space] != nullptr || mon_watch_lists[1][space] != nullptr;

    if (mon_checkpoint_lists[space] != nullptr)
        mon_check_mask[space] |= MON_CHECK_CHECKPOINTS;
    else
        mon_check_mask[space] &= ~MON_CHECK_CHECKPOINTS;

    if (watching && !(old_mask & MON_CHECK_WATCHPOINTS)) {
        mon_check_mask[space] |= MON_CHECK_WATCHPOINTS;
        if (iface != nullptr && iface->toggle_watchpoints_func != nullptr)
            iface->toggle_watchpoints_func(1, iface->context);
    } else if (!watching && (old_mask & MON_CHECK_WATCHPOINTS)) {
        if (iface != nullptr && iface->toggle_watchpoints_func != nullptr)
            iface->toggle_watchpoints_func(0, iface->context);
        mon_check_mask[space] &= ~MON_CHECK_WATCHPOINTS;
        mon_watch_queues[0][space].count = 0;
        mon_watch_queues[1][space].count = 0;
    }

    if (iface == nullptr || iface->int_status == nullptr || mon_check_mask[space] == old_mask)
        return;
    if (mon_check_mask[space] != 0)
        interrupt_monitor_trap_on(iface->int_status);
    else
        interrupt_monitor_trap_off(iface->int_status);
}

/* ------------------------------------------------------------------------ */
/* Creating, printing, deleting */

static void mon_checkpoint_print(const mon_checkpoint_t *cp)
{
    const char *kind = cp->trace ? "TRACE: "
                       : (cp->watch_load || cp->watch_store) ? "WATCH: "
                       : cp->temporary ? "UNTIL: " : "BREAK: ";
    mon_print("%s%d A:$%04x", kind, cp->number, mon_addr_location(cp->start_addr));
    if (mon_addr_location(cp->end_addr) != mon_addr_location(cp->start_addr))
        mon_print("-$%04x", mon_addr_location(cp->end_addr));
    if (cp->watch_load)
        mon_print(" load");
    if (cp->watch_store)
        mon_print(" store");
    mon_print("   %s\n", cp->enabled ? "enabled" : "disabled");
    if (cp->condition != nullptr) {
        mon_print("\tCondition: ");
        mon_cond_print(cp->condition);
        mon_print("\n");
    }
    if (cp->command != nullptr)
        mon_print("\tCommand: %s\n", cp->command);
}

int mon_checkpoint_add(mon_addr_t start, mon_addr_t end, int is_trace, int is_load, int is_store,
                       int is_temp, int print)
{
    if (mon_evaluate_address_range(&start, &end, 0, 0) < 0) {
        mon_print("Invalid range.\n");
        return -1;
    }
    mon_memspace_t space = mon_addr_space(start);
    if (!mon_checkpoint_space_valid(space)) {
        mon_print("Invalid range.\n");
        return -1;
    }

    mon_checkpoint_t *cp = (mon_checkpoint_t *)lib_calloc(1, sizeof *cp);
    cp->number = mon_checkpoint_next_number++;
    cp->start_addr = start;
    cp->end_addr = end;
    cp->trace = is_trace;
    cp->enabled = 1;
    cp->watch_load = is_load;
    cp->watch_store = is_store;
    cp->temporary = is_temp;

    if (is_load)
        mon_checkpoint_insert(mon_checkpoint_list_head(space, MON_LIST_LOAD), cp);
    if (is_store)
        mon_checkpoint_insert(mon_checkpoint_list_head(space, MON_LIST_STORE), cp);
    if (!is_load && !is_store)
        mon_checkpoint_insert(mon_checkpoint_list_head(space, MON_LIST_BREAK), cp);
    mon_checkpoint_update_hooks(space);

    if (is_temp)
        mon_state.exit_mon = MON_EXIT_LEAVE;
    if (print)
        mon_checkpoint_print(cp);
    return cp->number;
}

int mon_checkpoint_add_cmd(mon_addr_t start, mon_addr_t end, int is_trace, int is_load,
                           int is_store, int is_temp)
{
    return mon_checkpoint_add(start, end, is_trace, is_load, is_store, is_temp, 1);
}

void mon_checkpoint_list(void)
{
    int shown = 0;
    for (int number = 1; number < mon_checkpoint_next_number; number++) {
        const mon_checkpoint_t *cp = mon_checkpoint_find(number);
        if (cp != nullptr) {
            mon_checkpoint_print(cp);
            shown = 1;
        }
    }
    if (!shown)
        mon_print("No breakpoints are set\n");
}

static void mon_checkpoint_destroy(mon_checkpoint_t *cp)
{
    mon_memspace_t space = mon_addr_space(cp->start_addr);
    if (cp->watch_load)
        mon_checkpoint_unlink(mon_checkpoint_list_head(space, MON_LIST_LOAD), cp);
    if (cp->watch_store)
        mon_checkpoint_unlink(mon_checkpoint_list_head(space, MON_LIST_STORE), cp);
    if (!cp->watch_load && !cp->watch_store)
        mon_checkpoint_unlink(mon_checkpoint_list_head(space, MON_LIST_BREAK), cp);
    mon_checkpoint_update_hooks(space);
    mon_cond_free(cp->condition);
    lib_free(cp->command);
    lib_free(cp);
}

/* Every checkpoint, lowest number first. */
static void mon_checkpoint_destroy_all(void)
{
    for (int number = 1; number < mon_checkpoint_next_number; number++) {
        mon_checkpoint_t *cp = mon_checkpoint_find(number);
        if (cp != nullptr)
            mon_checkpoint_destroy(cp);
    }
}

void mon_checkpoint_delete(int number)
{
    if (number >= 0) {
        mon_checkpoint_t *cp = mon_checkpoint_find_cmd(number);
        if (cp != nullptr)
            mon_checkpoint_destroy(cp);
        return;
    }
    mon_print("Deleting all breakpoints\n");
    mon_checkpoint_destroy_all();
}

void mon_checkpoint_switch(int number, int enable)
{
    mon_checkpoint_t *cp = mon_checkpoint_find_cmd(number);
    if (cp == nullptr)
        return;
    cp->enabled = enable;
    mon_print("Set breakpoint #%d to state: %s\n", number, enable ? "enabled" : "disabled");
}

void mon_checkpoint_ignore(int number, int count)
{
    mon_checkpoint_t *cp = mon_checkpoint_find_cmd(number);
    if (cp == nullptr)
        return;
    cp->ignore_count = count;
    mon_print("Ignoring the next %d crossings of breakpoint #%d\n", count, number);
}

void mon_checkpoint_set_condition(int number, mon_cond_t *cond)
{
    mon_checkpoint_t *cp = mon_checkpoint_find_cmd(number);
    if (cp == nullptr) {
        mon_cond_free(cond);
        return;
    }
    mon_cond_free(cp->condition);
    cp->condition = cond;
    mon_print("Setting breakpoint %d condition to: ", number);
    mon_cond_print(cond);
    mon_print("\n");
}

void mon_checkpoint_set_command(int number, char *command)
{
    mon_checkpoint_t *cp = mon_checkpoint_find_cmd(number);
    if (cp == nullptr) {
        lib_free(command);
        return;
    }
    lib_free(cp->command);
    cp->command = command;
    mon_print("Setting breakpoint %d command to: %s\n", number, command);
}

/* ------------------------------------------------------------------------ */
/* At an address (the disassembly window) */

void mon_checkpoint_set_at(mon_addr_t addr)
{
    if (!mon_addr_given(addr))
        return;
    mon_checkpoint_t *cp = mon_checkpoint_first_at(addr);
    if (cp != nullptr)
        cp->enabled = 1;
    else
        mon_checkpoint_add(addr, MON_ADDR_NONE, 0, 0, 0, 0, 0);
}

void mon_checkpoint_remove_at(mon_addr_t addr)
{
    mon_checkpoint_t *cp = mon_checkpoint_first_at(addr);
    if (cp != nullptr)
        mon_checkpoint_destroy(cp);
}

void mon_checkpoint_enable_at(mon_addr_t addr)
{
    mon_checkpoint_t *cp = mon_checkpoint_first_at(addr);
    if (cp != nullptr)
        cp->enabled = 1;
}

void mon_checkpoint_disable_at(mon_addr_t addr)
{
    mon_checkpoint_t *cp = mon_checkpoint_first_at(addr);
    if (cp != nullptr)
        cp->enabled = 0;
}

int mon_checkpoint_state_at(mon_addr_t addr)
{
    const mon_checkpoint_t *cp = mon_checkpoint_first_at(addr);
    return cp == nullptr ? 0 : cp->enabled ? 2 : 1;
}

/* ------------------------------------------------------------------------ */
/* The check */

/* What a hit of one list prints. A watchpoint on both kinds reports the
   kind of access that hit it. */
static const char *mon_checkpoint_hit_kind(const mon_checkpoint_t *cp, int kind)
{
    if (kind == MON_LIST_LOAD)
        return "Watch-load";
    if (kind == MON_LIST_STORE)
        return "Watch-store";
    return cp->trace ? "Trace" : "Break";
}

/* One checkpoint that covers the address: 1 when it stops the machine, 0
   when it lets it go on, -1 when it is not hit. */
static int mon_checkpoint_hit(mon_memspace_t space, int kind, int number)
{
    mon_checkpoint_t *cp = mon_checkpoint_in_list(*mon_checkpoint_list_head(space, kind), number);
    if (cp == nullptr || !cp->enabled)
        return -1; /* deleted by an earlier hit's command, or off */
    if (cp->condition != nullptr && !mon_cond_evaluate(cp->condition))
        return -1;
    if (cp->ignore_count > 0) {
        cp->ignore_count--;
        return -1;
    }

    cp->hit_count++;
    int stop = !cp->trace;
    mon_print("#%d (%s) ", number, mon_checkpoint_hit_kind(cp, kind));
    mon_disassemble_line(mon_addr_new(space, mon_reg_get(space, MON_REG_PC)));
    if (cp->command != nullptr) {
        /* The command may replace its own text or delete its checkpoint. */
        char *command = lib_strdup(cp->command);
        mon_print("Executing: %s\n", command);
        mon_parse_line(command);
        lib_free(command);
    }
    if ((cp = mon_checkpoint_in_list(*mon_checkpoint_list_head(space, kind), number)) != nullptr
        && cp->temporary)
        mon_checkpoint_destroy(cp);
    return stop;
}

/* The covering checkpoints of one list in list order, which is creation
   order at one address; the result of the last one hit. */
static __attribute__((noinline)) int mon_checkpoint_hits(mon_memspace_t space, WORD addr, int kind)
{
    int local[16];
    int count = 0;
    for (const mon_checkpoint_list_t *node = *mon_checkpoint_list_head(space, kind); node != nullptr;
         node = node->next)
        count += mon_checkpoint_covers(node->checkpt, addr);
    int *numbers = count <= 16 ? local : (int *)lib_malloc(sizeof(int) * (size_t)count);
    count = 0;
    for (const mon_checkpoint_list_t *node = *mon_checkpoint_list_head(space, kind); node != nullptr;
         node = node->next)
        if (mon_checkpoint_covers(node->checkpt, addr))
            numbers[count++] = node->checkpt->number;

    int result = 0;
    mon_state.own_access++;
    for (int i = 0; i < count; i++) {
        int hit = mon_checkpoint_hit(space, kind, numbers[i]);
        if (hit >= 0)
            result = hit;
    }
    mon_state.own_access--;
    if (numbers != local)
        lib_free(numbers);
    return result;
}

/* Called between two instructions while the space has break checkpoints:
   at every boundary but a hit, one walk that finds no covering node. */
int mon_checkpoint_check(mon_memspace_t space, WORD addr, mon_checkpoint_list_t *list)
{
    if (!mon_checkpoint_space_valid(space))
        return 0;
    const mon_checkpoint_list_t *node = list;
    while (node != nullptr && !mon_checkpoint_covers(node->checkpt, addr))
        node = node->next;
    if (node == nullptr)
        return 0;
    int kind = list == mon_watch_lists[0][space]   ? MON_LIST_LOAD
               : list == mon_watch_lists[1][space] ? MON_LIST_STORE : MON_LIST_BREAK;
    return mon_checkpoint_hits(space, addr, kind);
}

/* ------------------------------------------------------------------------ */
/* Watch queues */

static inline void mon_watch_note(int kind, WORD addr, mon_memspace_t space)
{
    /* The monitor's own reads and writes are not the program's. */
    if (mon_state.inside || mon_state.own_access || !mon_checkpoint_space_valid(space))
        return;
    mon_watch_queue_t *q = &mon_watch_queues[kind][space];
    if (q->count >= MON_WATCH_QUEUE_LEN)
        return;
    q->addr[q->count++] = addr;
    mon_watch_pending[kind] = 1;
}

void mon_watch_note_load(WORD addr, mon_memspace_t space)
{
    mon_watch_note(0, addr, space);
}

void mon_watch_note_store(WORD addr, mon_memspace_t space)
{
    mon_watch_note(1, addr, space);
}

/* The queued addresses of one kind, newest first, against each space's
   list of that kind; a hit enters the monitor for that space. The queue is
   taken before the checks, so that nothing a hit does reaches it. */
static void mon_watch_check_kind(int kind)
{
    mon_watch_pending[kind] = 0;
    for (mon_memspace_t space = MON_SPACE_COMPUTER; space <= MON_SPACE_DISK11; space++) {
        mon_watch_queue_t *q = &mon_watch_queues[kind][space];
        if (q->count == 0)
            continue;
        WORD addrs[MON_WATCH_QUEUE_LEN];
        unsigned int n = q->count;
        memcpy(addrs, q->addr, sizeof addrs[0] * n);
        q->count = 0;

        int hit = 0;
        mon_checkpoint_list_t *list = *mon_checkpoint_list_head(space, MON_LIST_LOAD + kind);
        while (n-- > 0 && list != nullptr) {
            if (mon_checkpoint_check(space, addrs[n], list))
                hit = 1;
            list = *mon_checkpoint_list_head(space, MON_LIST_LOAD + kind); /* a command may change it */
        }
        if (hit) {
            mon_caller_space = space;
            mon_enter();
        }
    }
}

void mon_watch_check_pending(WORD addr)
{
    if (mon_watch_pending[0])
        mon_watch_check_kind(0);
    if (mon_watch_pending[1])
        mon_watch_check_kind(1);
}

/* ------------------------------------------------------------------------ */
/* Conditions */

int mon_cond_evaluate(mon_cond_t *cond)
{
    if (cond->operation == MON_COND_LEAF) {
        if (cond->is_reg)
            cond->value = (int)mon_reg_get(cond->reg >> 16, cond->reg & 0xFFFF);
        return cond->value;
    }
    if (cond->child1 == nullptr || cond->child2 == nullptr) {
        log_error(LOG_GENERAL, "No conditional!");
        return 0;
    }
    /* Both sides first: operands read the registers as they are now. */
    int left = mon_cond_evaluate(cond->child1);
    int right = mon_cond_evaluate(cond->child2);
    switch (cond->operation) {
    case MON_COND_EQUAL: cond->value = left == right; break;
    case MON_COND_NOT_EQUAL: cond->value = left != right; break;
    case MON_COND_GREATER: cond->value = left > right; break;
    case MON_COND_LESS: cond->value = left < right; break;
    case MON_COND_GREATER_EQUAL: cond->value = left >= right; break;
    case MON_COND_LESS_EQUAL: cond->value = left <= right; break;
    case MON_COND_AND: cond->value = left && right; break;
    case MON_COND_OR: cond->value = left || right; break;
    default:
        log_error(LOG_GENERAL, "Unexpected conditional operator: %d\n", cond->operation);
        cond->value = 0;
        break;
    }
    return cond->value;
}

void mon_cond_print(const mon_cond_t *cond)
{
    if (cond == nullptr)
        return;
    if (cond->is_parenthesized)
        mon_print("( ");
    if (cond->operation != MON_COND_LEAF) {
        mon_cond_print(cond->child1);
        if (cond->operation > 0 && cond->operation <= MON_COND_OR)
            mon_print(" %s ", mon_cond_operators[cond->operation]);
        mon_cond_print(cond->child2);
    } else if (cond->is_reg) {
        int reg = cond->reg & 0xFFFF;
        mon_print(".%s", reg >= 0 && reg <= MON_REG_SP ? mon_cond_registers[reg] : "?");
    } else {
        mon_print("%d", cond->value);
    }
    if (cond->is_parenthesized)
        mon_print(" )");
}

void mon_cond_free(mon_cond_t *cond)
{
    if (cond == nullptr)
        return;
    mon_cond_free(cond->child1);
    mon_cond_free(cond->child2);
    lib_free(cond);
}

/* ------------------------------------------------------------------------ */
/* Init and shutdown */

void mon_checkpoint_init(void)
{
    mon_checkpoint_destroy_all();
    mon_checkpoint_next_number = 1;
    memset(mon_watch_queues, 0, sizeof mon_watch_queues);
    mon_watch_pending[0] = mon_watch_pending[1] = 0;
}

void mon_checkpoint_shutdown(void)
{
    mon_checkpoint_destroy_all();
}
