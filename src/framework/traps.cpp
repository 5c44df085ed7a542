/* traps.cpp - ROM traps: emulator code that replaces a routine of the
 * computer's ROM.
 *
 * The first byte of a trapped routine is overwritten with 0x00 (BRK). When
 * the main CPU meets that BRK at an address where traps are allowed it calls
 * traps_handler, which runs the trap's function and sends the CPU on to the
 * resume address, or hands back the three original bytes so the CPU executes
 * the routine's first instruction after all. The serial-bus layer traps the
 * Kernal's serial routines, the tape layer its tape routines. The setting
 * "VirtualDevices" patches and unpatches every trap at once. */
#include "framework/traps.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"

#define TRAP_OPCODE 0x00 /* BRK */

/* ------------------------------------------------------------------------ */
/* State */

/* One added trap; the trap row itself belongs to the caller. */
typedef struct traplist_s {
    const trap_t *trap;
    struct traplist_s *next;
} traplist_t;

static traplist_t *traplist = nullptr; /* newest first */
static int traps_enabled = 0;          /* "VirtualDevices" */
static log_t traps_log = LOG_GENERAL;
static void (*traps_virtual_devices_hook)(int value) = nullptr; /* the bus glue */

/* ------------------------------------------------------------------------ */
/* Patching */

/* Patches the trap's first byte, but only over the expected ROM bytes: a
   different ROM (a changed Kernal) stays untrapped. */
static void traps_install(const trap_t *t)
{
    for (unsigned int i = 0; i < 3; i++) {
        if (t->readfunc((WORD)(t->address + i)) != t->check[i]) {
            log_error(traps_log, "Incorrect checkbyte for trap `%s'.  Not installed.", t->name);
            return;
        }
    }
    t->storefunc(t->address, TRAP_OPCODE);
}

static void traps_uninstall(const trap_t *t)
{
    if (t->readfunc(t->address) != TRAP_OPCODE) {
        log_error(traps_log, "No trap `%s' installed?", t->name);
        return;
    }
    t->storefunc(t->address, t->check[0]);
}

int traps_add(const trap_t *trap)
{
    traplist_t *node = (traplist_t *)lib_malloc(sizeof(traplist_t));
    node->trap = trap;
    node->next = traplist;
    traplist = node;
    if (traps_enabled)
        traps_install(trap);
    return 0;
}

/* Removes the trap with the same address (not necessarily the same row). */
int traps_remove(const trap_t *trap)
{
    traplist_t **link = &traplist;

    while (*link != nullptr && (*link)->trap->address != trap->address)
        link = &(*link)->next;
    if (*link == nullptr) {
        log_error(traps_log, "Trap `%s' not found.", trap->name);
        return -1;
    }

    traplist_t *node = *link;
    *link = node->next;
    if (traps_enabled)
        traps_uninstall(node->trap);
    lib_free(node);
    return 0;
}

/* ------------------------------------------------------------------------ */
/* The CPU's entry */

int traps_handler(DWORD *pc)
{
    WORD addr = (WORD)*pc;

    for (traplist_t *node = traplist; node != nullptr; node = node->next) {
        const trap_t *t = node->trap;
        if (t->address != addr)
            continue;
        if (t->func()) {
            *pc = t->resume_address;
            return 0;
        }
        /* Declined: the CPU executes the instruction the trap replaced. */
        return t->check[0] | (t->check[1] << 8) | (t->check[2] << 16);
    }
    return -1;
}

/* ------------------------------------------------------------------------ */
/* Settings and options */

int traps_set_virtual_devices(int value, void *param)
{
    if (value && !traps_enabled) {
        for (traplist_t *node = traplist; node != nullptr; node = node->next)
            traps_install(node->trap);
    } else if (!value && traps_enabled) {
        for (traplist_t *node = traplist; node != nullptr; node = node->next)
            traps_uninstall(node->trap);
    }
    traps_enabled = value;
    if (traps_virtual_devices_hook != nullptr)
        traps_virtual_devices_hook(value);
    return 0;
}

void traps_set_virtual_devices_hook(void (*hook)(int value))
{
    traps_virtual_devices_hook = hook;
}

static const resource_t traps_resources[] = {
    {"VirtualDevices", RESOURCE_INT, 1, &traps_enabled, traps_set_virtual_devices, nullptr},
    RESOURCE_LIST_END};

static const cmdline_option_t traps_cmdline_options[] = {
    {"-virtualdev", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "VirtualDevices", 1, nullptr,
     "Enable general mechanisms for fast disk/tape emulation"},
    {"+virtualdev", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "VirtualDevices", 0, nullptr,
     "Disable general mechanisms for fast disk/tape emulation"},
    CMDLINE_LIST_END};

int traps_resources_init(void)
{
    return resources_register(traps_resources);
}

int traps_cmdline_options_init(void)
{
    return cmdline_register_options(traps_cmdline_options);
}

/* ------------------------------------------------------------------------ */
/* Init and shutdown */

void traps_init(void)
{
    traps_log = log_open("Traps");
}

void traps_shutdown(void)
{
    while (traplist != nullptr) {
        traplist_t *next = traplist->next;
        lib_free(traplist);
        traplist = next;
    }
}
