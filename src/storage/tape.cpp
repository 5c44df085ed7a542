/* tape.cpp - the cassette port, unit 1, holding at most one tape image,
 * and the layer above the two formats. A T64 archive (t64.cpp) is served
 * to the Kernal's tape routines through two ROM traps, without pulses; a
 * TAP image (tap.cpp) goes to the datasette, whose pulses the Kernal's own
 * tape code reads, so its traps are out while one is attached. Attaching
 * and detaching are recorded as events of type 7. Listings, autostart,
 * the host-directory drive and snapshots use one set of file operations
 * (name, current file, seek, read) without knowing the format.
 *
 * The traps write the tape header and the loaded bytes straight into RAM,
 * past the memory configuration, as the Kernal's own code would see them
 * after a load; every address wraps at 16 bits, as the CPU's do. Their
 * other accesses go through the memory map. */
#include "storage/tape.h"

#include <cstring>

#include "framework/event.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "host/ui.h"
#include "machine/maincpu.h"
#include "machine/mem.h"
#include "storage/datasette.h"
#include "storage/imagecontents.h"
#include "storage/t64.h"
#include "storage/tap.h"

/* ------------------------------------------------------------------------
 * State
 * ------------------------------------------------------------------------ */

#define TAPE_UNIT 1 /* the cassette port's unit number */

/* Kernal tape header types and status bits. */
#define TAPE_HEADER_PROGRAM 3     /* non-relocatable program */
#define TAPE_HEADER_END_OF_TAPE 5
#define TAPE_HEADER_NAME 5        /* the name's offset in the header */
#define TAPE_KERNAL_READ_FILE 14  /* X of the Kernal's "read file" */
#define TAPE_STATUS_SHORT_BLOCK 0x10
#define TAPE_STATUS_EOF 0x40
#define TAPE_KEY_RUN_STOP 3       /* RUN/STOP in the keyboard buffer */

static log_t tape_log = LOG_INVALID;
static tape_image_t *tape_image_dev1 = NULL; /* unit 1, allocated by tape_init */
static int tape_is_initialized = 0;
static tape_init_t tape_machine;             /* the machine's addresses and traps */
static tape_file_record_t tape_current_file; /* what tape_image_get_current_file answers */

/* ------------------------------------------------------------------------
 * Set-up
 * ------------------------------------------------------------------------ */

void tape_traps_install(void)
{
    for (const trap_t *t = tape_machine.trap_list; t != NULL && t->func != NULL; t++)
        traps_add(t);
}

void tape_traps_remove(void)
{
    for (const trap_t *t = tape_machine.trap_list; t != NULL && t->func != NULL; t++)
        traps_remove(t);
}

int tape_init(const tape_init_t *init)
{
    if (tape_log == LOG_INVALID)
        tape_log = log_open("Tape");

    if (tape_image_dev1 != NULL) {
        tape_image_close(tape_image_dev1);
        lib_free(tape_image_dev1);
    }
    tape_image_dev1 = (tape_image_t *)lib_calloc(1, sizeof(tape_image_t));

    tap_set_thresholds(init->pulse_short_min, init->pulse_short_max, init->pulse_middle_min,
                       init->pulse_middle_max, init->pulse_long_min, init->pulse_long_max);
    tape_machine = *init;
    tape_traps_install();
    event_register_replay(EVENT_TAPE_ATTACH, tape_image_event_playback);
    tape_is_initialized = 1;
    return 0;
}

void tape_shutdown(void)
{
    /* A tape still attached (its detach refused during playback) goes
       with the unit; the datasette must not keep a TAP that is freed. */
    if (tape_tap_attached())
        datasette_set_tape_image(NULL);
    if (tape_image_dev1 != NULL)
        tape_image_close(tape_image_dev1);
    lib_free(tape_image_dev1);
    tape_image_dev1 = NULL;
}

int tape_deinstall(void)
{
    if (!tape_is_initialized)
        return -1;
    int tap = tape_tap_attached();
    if (tape_image_dev1->name != NULL && tape_image_dev1->type == TAPE_TYPE_T64)
        tape_image_detach_internal(TAPE_UNIT);
    /* A TAP's traps are out already; its detach will find no list. */
    if (!tap)
        tape_traps_remove();
    tape_machine.trap_list = NULL;
    tape_is_initialized = 0;
    return 0;
}

/* ------------------------------------------------------------------------
 * Tapes as files
 * ------------------------------------------------------------------------ */

int tape_image_create(const char *name)
{
    return tap_create(name);
}

int tape_image_open(tape_image_t *tape)
{
    int read_only = tape->read_only;
    t64_t *t64 = t64_open(tape->name, &tape->read_only);
    if (t64 != NULL) {
        tape->type = TAPE_TYPE_T64;
        tape->data = t64;
        return 0;
    }
    tape->read_only = read_only;
    tap_t *tap = tap_open(tape->name, &tape->read_only);
    if (tap != NULL) {
        tape->type = TAPE_TYPE_TAP;
        tape->data = tap;
        return 0;
    }
    return -1;
}

int tape_image_close(tape_image_t *tape)
{
    int rc = 0;
    if (tape->name == NULL)
        return 0;
    switch (tape->type) {
    case TAPE_TYPE_T64: rc = t64_close((t64_t *)tape->data); break;
    case TAPE_TYPE_TAP: rc = tap_close((tap_t *)tape->data); break;
    default: break;
    }
    tape->data = NULL;
    lib_free(tape->name);
    tape->name = NULL;
    return rc;
}

tape_image_t *tape_image_open_file(const char *name, unsigned int read_only)
{
    tape_image_t *tape = (tape_image_t *)lib_calloc(1, sizeof(tape_image_t));
    tape->name = lib_strdup(name);
    tape->read_only = read_only ? 1 : 0;
    if (tape_image_open(tape) < 0) {
        lib_free(tape->name);
        lib_free(tape);
        log_error(LOG_GENERAL, "Cannot open file `%s'", name);
        return NULL;
    }
    return tape;
}

int tape_image_close_file(tape_image_t *tape)
{
    /* The stream is gone either way, so the record goes too. */
    int rc = tape_image_close(tape);
    lib_free(tape);
    return rc < 0 ? -1 : 0;
}

int tape_image_get_header(tape_image_t *tape, imagecontents_t *contents)
{
    switch (tape->type) {
    case TAPE_TYPE_T64: t64_get_header((t64_t *)tape->data, contents); return 0;
    case TAPE_TYPE_TAP: tap_get_header((tap_t *)tape->data, contents); return 0;
    default: return -1;
    }
}

tape_file_record_t *tape_image_get_current_file(tape_image_t *tape)
{
    switch (tape->type) {
    case TAPE_TYPE_T64: {
        t64_file_record_t *rec = t64_get_current_file_record((t64_t *)tape->data);
        if (rec == NULL)
            return NULL;
        memset(&tape_current_file, 0, sizeof tape_current_file);
        memcpy(tape_current_file.name, rec->cbm_name, T64_REC_CBM_NAME_LEN);
        tape_current_file.type = rec->entry_type != 0 ? 1 : 0;
        tape_current_file.encoding = 0;
        tape_current_file.start = rec->start_addr;
        tape_current_file.end = rec->end_addr;
        return &tape_current_file;
    }
    case TAPE_TYPE_TAP: return tap_get_current_file_record((tap_t *)tape->data);
    default: return NULL;
    }
}

int tape_image_seek_start(tape_image_t *tape)
{
    switch (tape->type) {
    case TAPE_TYPE_T64: return t64_seek_start((t64_t *)tape->data);
    case TAPE_TYPE_TAP: return tap_seek_start((tap_t *)tape->data);
    default: return -1;
    }
}

int tape_image_seek_to_file(tape_image_t *tape, unsigned int file_number)
{
    switch (tape->type) {
    case TAPE_TYPE_T64:
        return file_number > 0xFFFF ? -1 : t64_seek_to_file((t64_t *)tape->data, (int)file_number);
    case TAPE_TYPE_TAP: return tap_seek_to_file((tap_t *)tape->data, file_number);
    default: return -1;
    }
}

int tape_image_seek_to_next_file(tape_image_t *tape, unsigned int allow_rewind)
{
    switch (tape->type) {
    case TAPE_TYPE_T64: return t64_seek_to_next_file((t64_t *)tape->data, (int)allow_rewind);
    case TAPE_TYPE_TAP: return tap_seek_to_next_file((tap_t *)tape->data, (int)allow_rewind);
    default: return -1;
    }
}

int tape_image_read(tape_image_t *tape, BYTE *buf, size_t size)
{
    int length = size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size;
    switch (tape->type) {
    case TAPE_TYPE_T64: return t64_read((t64_t *)tape->data, buf, length);
    case TAPE_TYPE_TAP: return tap_read((tap_t *)tape->data, buf, length);
    default: return -1;
    }
}

/* ------------------------------------------------------------------------
 * Attaching and detaching
 * ------------------------------------------------------------------------ */

int tape_image_attach_internal(unsigned int unit, const char *name)
{
    if (unit != TAPE_UNIT || name == NULL || *name == '\0' || tape_image_dev1 == NULL)
        return -1;

    tape_image_t tape = {};
    tape.name = lib_strdup(name);
    tape.read_only = 0;
    if (tape_image_open(&tape) < 0) {
        lib_free(tape.name);
        log_error(tape_log, "Cannot open file `%s'", name);
        return -1;
    }

    /* The old tape goes only now that the new one opened. During playback
       the recorded detach has normally emptied the unit already. */
    tape_image_detach_internal(TAPE_UNIT);
    *tape_image_dev1 = tape;
    ui_show_tape_image(tape_image_dev1->name);

    switch (tape_image_dev1->type) {
    case TAPE_TYPE_T64:
        log_message(tape_log, "T64 image '%s' attached.", name);
        /* PLAY held down: the Kernal does not ask for it. */
        c64_set_tape_sense(1);
        break;
    case TAPE_TYPE_TAP: {
        tap_t *tap = (tap_t *)tape_image_dev1->data;
        datasette_set_tape_image(tap);
        log_message(tape_log, "TAP image '%s' attached.", name);
        log_message(tape_log, "TAP image version: %i, system: %i.", tap->version, tap->system);
        /* The Kernal's own tape code reads the datasette's pulses. */
        tape_traps_remove();
        break;
    }
    default:
        log_error(tape_log, "Unknown tape type %i.", tape_image_dev1->type);
        return -1;
    }

    event_record_attach(EVENT_TAPE_ATTACH, unit, name);
    return 0;
}

int tape_image_detach_internal(unsigned int unit)
{
    if (unit != TAPE_UNIT)
        return -1;
    if (tape_image_dev1 == NULL || tape_image_dev1->name == NULL)
        return 0;

    switch (tape_image_dev1->type) {
    case TAPE_TYPE_T64:
        log_message(tape_log, "Detaching T64 image `%s'.", tape_image_dev1->name);
        c64_set_tape_sense(0);
        break;
    case TAPE_TYPE_TAP:
        log_message(tape_log, "Detaching TAP image `%s'.", tape_image_dev1->name);
        datasette_set_tape_image(NULL);
        tape_traps_install();
        break;
    default:
        log_error(tape_log, "Unknown tape type %i.", tape_image_dev1->type);
        break;
    }

    int rc = tape_image_close(tape_image_dev1);
    ui_show_tape_image("");
    event_record_attach(EVENT_TAPE_ATTACH, unit, "");
    return rc;
}

int tape_image_attach(unsigned int unit, const char *name)
{
    if (event_playback_active())
        return -1;
    return tape_image_attach_internal(unit, name);
}

int tape_image_detach(unsigned int unit)
{
    if (event_playback_active())
        return -1;
    return tape_image_detach_internal(unit);
}

void tape_image_event_playback(cycle_count_t offset, void *data)
{
    const BYTE *entry = (const BYTE *)data;
    const char *name = (const char *)entry + 1;
    if (name[0] != '\0')
        tape_image_attach_internal(entry[0], name);
    else
        tape_image_detach_internal(entry[0]);
}

const char *tape_get_file_name(void)
{
    return tape_image_dev1 != NULL ? tape_image_dev1->name : NULL;
}

tape_image_t *tape_get_image(void)
{
    return tape_image_dev1;
}

int tape_tap_attached(void)
{
    return tape_image_dev1 != NULL && tape_image_dev1->name != NULL
           && tape_image_dev1->type == TAPE_TYPE_TAP;
}

/* ------------------------------------------------------------------------
 * Kernal traps
 * ------------------------------------------------------------------------ */

static WORD tape_read_word(WORD addr)
{
    return (WORD)(mem_read(addr) | (mem_read((WORD)(addr + 1)) << 8));
}

/* The IRQ vector the Kernal keeps during tape work, put back as it would
   be after a real tape operation. */
static void tape_restore_irq(void)
{
    if (tape_machine.irq_save_addr == 0)
        return;
    mem_store(tape_machine.irq_save_addr, (BYTE)(tape_machine.irq_value & 0xFF));
    mem_store((WORD)(tape_machine.irq_save_addr + 1), (BYTE)((tape_machine.irq_value >> 8) & 0xFF));
}

/* The T64 attached to unit 1, or NULL. */
static t64_t *tape_t64(void)
{
    if (tape_image_dev1 == NULL || tape_image_dev1->name == NULL
        || tape_image_dev1->type != TAPE_TYPE_T64)
        return NULL;
    return (t64_t *)tape_image_dev1->data;
}

int tape_find_header_trap(void)
{
    WORD buffer = tape_read_word(tape_machine.buffer_pointer_addr);
    t64_t *t64 = tape_t64();
    t64_file_record_t *rec = NULL;
    if (t64 != NULL && t64_seek_to_next_file(t64, 1) >= 0)
        rec = t64_get_current_file_record(t64);

    if (rec != NULL) {
        c64_ram[buffer] = TAPE_HEADER_PROGRAM;
        c64_ram[(WORD)(buffer + 1)] = (BYTE)(rec->start_addr & 0xFF);
        c64_ram[(WORD)(buffer + 2)] = (BYTE)(rec->start_addr >> 8);
        c64_ram[(WORD)(buffer + 3)] = (BYTE)(rec->end_addr & 0xFF);
        c64_ram[(WORD)(buffer + 4)] = (BYTE)(rec->end_addr >> 8);
        for (unsigned int i = 0; i < T64_REC_CBM_NAME_LEN; i++)
            c64_ram[(WORD)(buffer + TAPE_HEADER_NAME + i)] = rec->cbm_name[i];
    } else {
        c64_ram[buffer] = TAPE_HEADER_END_OF_TAPE;
    }

    mem_store(tape_machine.status_addr, 0);
    mem_store(tape_machine.verify_flag_addr, 0);
    tape_restore_irq();

    /* Carry set: RUN/STOP is among the waiting keys and the Kernal
       abandons the load. Zero set: a header was searched. */
    maincpu_regs.p &= (BYTE)~MOS6510_FLAG_C;
    unsigned int count = mem_read(tape_machine.kbd_count_addr);
    for (unsigned int i = 0; i < count; i++)
        if (mem_read((WORD)(tape_machine.kbd_buf_addr + i)) == TAPE_KEY_RUN_STOP)
            maincpu_regs.p |= MOS6510_FLAG_C;
    maincpu_regs.z = 0;
    return 1;
}

int tape_receive_trap(void)
{
    /* A whole file at once: the most the address space holds. */
    static BYTE tape_receive_buffer[0x10000];
    WORD start = tape_read_word(tape_machine.stal_addr);
    WORD end = tape_read_word(tape_machine.eal_addr);
    BYTE status;

    if (maincpu_regs.x == TAPE_KERNAL_READ_FILE) {
        /* The length as the T64 reader counts its entries: a file that
           runs past $FFFF has an end below its start. */
        int length = (WORD)(end - start);
        int got = t64_read(tape_t64(), tape_receive_buffer, length);
        if (got < 0)
            got = 0;
        for (int i = 0; i < got; i++)
            c64_ram[(WORD)(start + i)] = tape_receive_buffer[i];
        status = TAPE_STATUS_EOF;
        if (got < length) {
            status = TAPE_STATUS_SHORT_BLOCK;
            log_warning(tape_log, "Unexpected end of tape: file may be truncated.");
        }
    } else {
        log_error(tape_log, "Kernal command %x not supported.", maincpu_regs.x);
        status = TAPE_STATUS_EOF;
    }

    tape_restore_irq();
    mem_store(tape_machine.status_addr, (BYTE)(mem_read(tape_machine.status_addr) | status));
    maincpu_regs.p &= (BYTE)~(MOS6510_FLAG_C | MOS6510_FLAG_I);
    return 1;
}
