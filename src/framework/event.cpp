/* event.cpp - event recording and playback. While recording, every input
 * that changes the machine from outside (key matrix, RESTORE, joysticks,
 * datasette, disk and tape changes, resets) is appended to a list stamped
 * with the main CPU clock; the list travels in the end snapshot as the
 * module "EVENT". Playback restores the start state and feeds every entry
 * back at its recorded clock through the main CPU's alarm "Event".
 *
 * Callers: the input modules (event_record, event_playback_active), the
 * machine reset (event_reset_ack), the machine snapshot (the module
 * functions) and "-playback". Every state change that touches the machine
 * runs as a main-CPU trap, between two instructions. The machine itself is
 * reached only through the record and the replay functions registered
 * here (event_set_machine, event_register_replay). */
#include "framework/event.h"

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/util.h"

#include <cstring>

/* ------------------------------------------------------------------------
 * State */

#define EVENT_START_MODE_SAVE 0  /* write a new start snapshot */
#define EVENT_START_MODE_LOAD 1  /* continue the recording of the end snapshot */
#define EVENT_START_MODE_RESET 2 /* start with a hard reset */

/* Largest data of a name-carrying entry: a mode or unit byte, a path, NUL. */
#define EVENT_MAX_NAME_DATA (1 + 4096 + 1)

static event_list_entry_t *event_head;    /* first entry */
static event_list_entry_t *event_current; /* recording: the empty last entry; playback: the next one */
static alarm_t *event_alarm;              /* "Event" */
static log_t event_log = LOG_INVALID;
static int event_recording;
static int event_playing;
static int event_reset_wait;              /* schedule the current entry after the reset */
static int event_playback_deferred;       /* "-playback" given: start after the first reset */
static char *event_last_path;             /* the last snapshot file used */
static event_replay_func_t event_replay[EVENT_NUM_TYPES]; /* by entry type */

static event_machine_t event_machine;     /* the registered machine, all NULL without one */
static event_snapshot_write_func_t event_write_snapshot; /* the machine's, or a test's */
static event_snapshot_read_func_t event_read_snapshot;

static char *event_snapshot_dir;   /* "EventSnapshotDir", always ends in "/" */
static char *event_start_snapshot; /* "EventStartSnapshot" */
static char *event_end_snapshot;   /* "EventEndSnapshot" */
static int event_start_mode;       /* "EventStartMode" */

/* ------------------------------------------------------------------------
 * The machine */

/* The main CPU clock, 0 without a machine. */
static cycle_count_t event_now(void)
{
    return event_machine.clk != nullptr ? *event_machine.clk : 0;
}

static void event_trigger_reset(int mode)
{
    if (event_machine.trigger_reset != nullptr)
        event_machine.trigger_reset(mode);
}

static int event_snapshot_write(const char *name, int event_mode)
{
    return event_write_snapshot != nullptr ? event_write_snapshot(name, 1, 1, event_mode) : -1;
}

static int event_snapshot_read(const char *name, int event_mode)
{
    return event_read_snapshot != nullptr ? event_read_snapshot(name, event_mode) : -1;
}

/* ------------------------------------------------------------------------
 * The list */

static event_list_entry_t *event_entry_new(void)
{
    return (event_list_entry_t *)lib_calloc(1, sizeof(event_list_entry_t));
}

static void event_list_free(event_list_entry_t *e)
{
    while (e != nullptr) {
        event_list_entry_t *next = e->next;
        lib_free(e->data);
        lib_free(e);
        e = next;
    }
}

/* Discards the list and starts a new one: a single empty entry. */
static void event_list_reset(void)
{
    event_list_free(event_head);
    event_head = event_current = event_entry_new();
}

/* Fills the current (empty) entry and appends a fresh empty one. */
static void event_fill_current(unsigned int type, const void *data, unsigned int size)
{
    if (event_current == nullptr)
        event_list_reset();
    event_list_entry_t *e = event_current;
    e->type = (event_type_t)type;
    e->clk = event_now();
    e->size = type == EVENT_END ? 0 : size;
    e->data = nullptr;
    if (e->size > 0) {
        e->data = (BYTE *)lib_malloc(e->size);
        memcpy(e->data, data, e->size);
    }
    e->next = event_entry_new();
    event_current = e->next;
}

/* Recording continues where a list read from a snapshot ends: its first
   end entry becomes the empty current entry, whatever followed is dropped. */
static void event_continue_list(void)
{
    if (event_head == nullptr)
        event_list_reset();
    event_list_entry_t *e = event_head;
    while (e->type != EVENT_END && e->next != nullptr)
        e = e->next;
    if (e->type != EVENT_END) {
        e->next = event_entry_new();
        e = e->next;
    }
    event_list_free(e->next);
    lib_free(e->data);
    memset(e, 0, sizeof *e);
    event_current = e;
}

/* A failed end snapshot: the stop entries go again (every end entry before
   the current one), so the recording goes on as if no stop was asked. */
static void event_remove_stop_entries(void)
{
    event_list_entry_t **link = &event_head;
    while (*link != nullptr && *link != event_current) {
        event_list_entry_t *e = *link;
        if (e->type == EVENT_END) {
            *link = e->next;
            lib_free(e->data);
            lib_free(e);
        } else {
            link = &e->next;
        }
    }
}

const event_list_entry_t *event_list_head(void)
{
    return event_head;
}

/* ------------------------------------------------------------------------
 * Helpers */

static const char *event_dir(void)
{
    return event_snapshot_dir != nullptr ? event_snapshot_dir : "./";
}

/* The directory joined with a file name; kept as the last path used. */
static const char *event_path(const char *name)
{
    lib_free(event_last_path);
    event_last_path = util_concat(event_dir(), name != nullptr ? name : "", NULL);
    return event_last_path;
}

static const char *event_start_name(void)
{
    return event_start_snapshot != nullptr ? event_start_snapshot : "start.zsf";
}

static const char *event_end_name(void)
{
    return event_end_snapshot != nullptr ? event_end_snapshot : "end.zsf";
}

/* File errors the user must see: an error box over the running machine. */
static void event_report_error(const char *text)
{
    if (event_machine.report_error != nullptr)
        event_machine.report_error(text);
    else
        log_error(event_log, "%s", text);
}

static int32_t event_get_le32(const BYTE *p)
{
    return (int32_t)((DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24));
}

/* A start-snapshot name taken from a recording must name a file in the
   snapshot directory: no directory part, not "." or "..". */
static int event_plain_base_name(const char *name)
{
    return name[0] != '\0' && strchr(name, '/') == nullptr && strcmp(name, ".") != 0
           && strcmp(name, "..") != 0;
}

/* ------------------------------------------------------------------------
 * Recording */

void event_record(unsigned int type, void *data, unsigned int size)
{
    if (!event_recording || type >= EVENT_NUM_TYPES)
        return;
    event_fill_current(type, data, size);
}

void event_record_attach(event_type_t type, unsigned int unit, const char *name)
{
    if (!event_recording)
        return;
    size_t length = strlen(name);
    BYTE *data = (BYTE *)lib_malloc(length + 2);
    data[0] = (BYTE)unit;
    memcpy(data + 1, name, length + 1);
    event_record(type, data, (unsigned int)(length + 2));
    lib_free(data);
}

int event_record_active(void)
{
    return event_recording;
}

int event_playback_active(void)
{
    return event_playing;
}

static void event_record_initial(void)
{
    if (!event_recording)
        return;
    if (event_start_mode == EVENT_START_MODE_SAVE) {
        const char *name = event_start_name();
        size_t len = strlen(name);
        BYTE *data = (BYTE *)lib_malloc(len + 2);
        data[0] = EVENT_START_MODE_SAVE;
        memcpy(data + 1, name, len + 1);
        event_fill_current(EVENT_START, data, (unsigned int)(len + 2));
        lib_free(data);
    } else if (event_start_mode == EVENT_START_MODE_RESET) {
        BYTE mode = EVENT_START_MODE_RESET;
        event_fill_current(EVENT_START, &mode, 1);
    } else {
        event_fill_current(EVENT_START, nullptr, 0);
    }
}

static void event_record_start_trap(WORD pc, void *data)
{
    switch (event_start_mode) {
    case EVENT_START_MODE_SAVE:
        if (event_snapshot_write(event_path(event_start_name()), 0) < 0) {
            event_report_error("Could not create start snapshot file.");
            return;
        }
        event_list_reset();
        event_recording = 1;
        event_record_initial();
        break;
    case EVENT_START_MODE_LOAD:
        if (event_snapshot_read(event_path(event_end_name()), 1) < 0) {
            event_report_error("Error reading start snapshot file.");
            return;
        }
        event_continue_list();
        event_recording = 1;
        break;
    case EVENT_START_MODE_RESET:
        event_trigger_reset(EVENT_RESET_MODE_HARD);
        event_list_reset();
        event_recording = 1;
        event_record_initial();
        break;
    default: log_error(event_log, "Unknown event start mode %i", event_start_mode); break;
    }
}

int event_record_start(void)
{
    if (event_playing || event_recording)
        return -1;
    interrupt_maincpu_trigger_trap(event_record_start_trap, nullptr);
    return 0;
}

static void event_record_stop_trap(WORD pc, void *data)
{
    if (event_snapshot_write(event_path(event_end_name()), 1) < 0) {
        event_report_error("Could not create end snapshot file.");
        event_remove_stop_entries();
        return;
    }
    event_recording = 0;
}

int event_record_stop(void)
{
    if (!event_recording)
        return -1;
    event_fill_current(EVENT_END, nullptr, 0);
    interrupt_maincpu_trigger_trap(event_record_stop_trap, nullptr);
    return 0;
}

static void event_set_mark_trap(WORD pc, void *data)
{
    if (event_snapshot_write(event_path(event_end_name()), 1) < 0)
        event_report_error("Could not create end snapshot file.");
}

int event_record_set_mark(void)
{
    if (!event_recording)
        return -1;
    interrupt_maincpu_trigger_trap(event_set_mark_trap, nullptr);
    return 0;
}

static void event_return_to_mark_trap(WORD pc, void *data)
{
    event_recording = 0;
    if (event_snapshot_read(event_path(event_end_name()), 1) < 0) {
        event_report_error("Error reading end snapshot file.");
        return;
    }
    event_continue_list();
    event_recording = 1;
}

int event_record_return_to_mark(void)
{
    if (event_playing || !event_recording)
        return -1;
    interrupt_maincpu_trigger_trap(event_return_to_mark_trap, nullptr);
    return 0;
}

/* ------------------------------------------------------------------------
 * Playback */

static void event_alarm_schedule(void)
{
    if (event_current == nullptr || event_alarm == nullptr)
        return;
    cycle_count_t clk = event_current->clk;
    cycle_count_t now = event_now();
    /* Recorded after a clock rebase that this run has not made yet. */
    if (now > 0xFFFFF && clk < now - 0xFFFFF && event_machine.clk_guard != nullptr)
        clk += clkguard_sub_amount(event_machine.clk_guard);
    alarm_set(event_alarm, clk);
}

static void event_advance(void)
{
    if (event_current != nullptr)
        event_current = event_current->next;
    if (event_current == nullptr) {
        event_playback_stop();
        return;
    }
    event_alarm_schedule();
}

static void event_alarm_handler(cycle_count_t offset, void *data)
{
    alarm_unset(event_alarm);
    event_list_entry_t *e = event_current;
    if (e == nullptr) {
        event_playback_stop();
        return;
    }
    switch (e->type) {
    case EVENT_END: event_playback_stop(); return;
    case EVENT_KEYMATRIX:
    case EVENT_RESTORE_KEY:
    case EVENT_JOYSTICK:
    case EVENT_TAPE_CONTROL:
    case EVENT_DISK_ATTACH:
    case EVENT_TAPE_ATTACH:
        if (event_replay[e->type] != nullptr)
            event_replay[e->type](offset, e->data);
        break;
    case EVENT_RESET: {
        if (event_replay[EVENT_RESET] == nullptr)
            break;
        int32_t mode = event_get_le32(e->data);
        event_replay[EVENT_RESET](offset, e->data);
        /* Only a soft or hard reset reaches the CPU and its acknowledgement;
           any other mode does nothing, so playback goes on at once. */
        if (mode == EVENT_RESET_MODE_SOFT || mode == EVENT_RESET_MODE_HARD)
            return;
        break;
    }
    default: log_error(event_log, "Unknow event type %i.", (int)e->type); break;
    }
    event_advance();
}

static void event_playback_start_trap(WORD pc, void *data)
{
    BYTE major = 0, minor = 0;
    snapshot_t *s = snapshot_open(event_path(event_end_name()), &major, &minor, "C64");
    if (s == nullptr) {
        event_report_error("Could not open end snapshot file.");
        return;
    }
    event_list_reset();
    if (event_snapshot_read_module(s, 1) < 0) {
        snapshot_close(s);
        event_report_error("Could not find event section in end snapshot file.");
        return;
    }
    snapshot_close(s);

    event_current = event_head;
    if (event_head->type == EVENT_START) {
        int mode = event_head->size > 0 ? event_head->data[0] : -1;
        if (mode == EVENT_START_MODE_SAVE) {
            const char *name = (const char *)event_head->data + 1;
            if (!event_plain_base_name(name) || event_snapshot_read(event_path(name), 0) < 0) {
                event_report_error("Error reading start snapshot file.");
                return;
            }
            event_current = event_head->next;
            event_alarm_schedule();
        } else if (mode == EVENT_START_MODE_RESET) {
            event_trigger_reset(EVENT_RESET_MODE_HARD);
            event_current = event_head->next;
            event_reset_wait = 1;
        }
    } else {
        if (event_snapshot_read(event_path(event_start_name()), 0) < 0) {
            event_report_error("Error reading start snapshot file.");
            return;
        }
        event_alarm_schedule();
    }
    event_playing = 1;
}

int event_playback_start(void)
{
    if (event_recording || event_playing)
        return -1;
    interrupt_maincpu_trigger_trap(event_playback_start_trap, nullptr);
    return 0;
}

int event_playback_stop(void)
{
    if (!event_playing)
        return -1;
    event_playing = 0;
    event_reset_wait = 0;
    if (event_alarm != nullptr)
        alarm_unset(event_alarm);
    return 0;
}

void event_reset_ack(void)
{
    if (event_playback_deferred) {
        /* "-playback" from the command line: the trap is asked for only now,
           after the start-up reset cleared the interrupt status, so it runs
           on the reset machine. */
        event_playback_deferred = 0;
        event_playback_start();
        return;
    }
    if (!event_playing)
        return;
    if (event_reset_wait) {
        event_reset_wait = 0;
        event_alarm_schedule();
    }
    if (event_current != nullptr && event_current->type == EVENT_RESET)
        event_advance();
}

void event_set_machine(const event_machine_t *machine)
{
    static const event_machine_t none = {};
    event_machine = machine != nullptr ? *machine : none;
    event_write_snapshot = event_machine.write_snapshot;
    event_read_snapshot = event_machine.read_snapshot;
}

void event_set_machine_snapshot(event_snapshot_write_func_t write_func,
                                event_snapshot_read_func_t read_func)
{
    event_write_snapshot = write_func != nullptr ? write_func : event_machine.write_snapshot;
    event_read_snapshot = read_func != nullptr ? read_func : event_machine.read_snapshot;
}

void event_register_replay(event_type_t type, event_replay_func_t func)
{
    if (type != EVENT_END && type != EVENT_START && (unsigned int)type < EVENT_NUM_TYPES)
        event_replay[type] = func;
}

/* ------------------------------------------------------------------------
 * Snapshot */

int event_snapshot_write_module(snapshot_t *s, int event_mode)
{
    if (event_mode == 0)
        return 0;
    snapshot_module_t *m = snapshot_module_create(s, "EVENT", 0, 0);
    if (m == nullptr)
        return -1;
    static const event_list_entry_t empty = {};
    const event_list_entry_t *e = event_head != nullptr ? event_head : &empty;
    for (; e != nullptr; e = e->next) {
        if (snapshot_module_write_dword(m, (DWORD)e->type) < 0
            || snapshot_module_write_dword(m, e->clk) < 0
            || snapshot_module_write_dword(m, e->size) < 0
            || (e->size > 0 && snapshot_module_write_byte_array(m, e->data, e->size) < 0)) {
            snapshot_module_close(m);
            return -1;
        }
    }
    return snapshot_module_close(m);
}

/* 1 when a data size fits the entry type (before the data is read). */
static int event_size_fits(DWORD type, DWORD size)
{
    switch (type) {
    case EVENT_END: return size == 0;
    case EVENT_KEYMATRIX: return size == EVENT_KEYMATRIX_SIZE;
    case EVENT_RESTORE_KEY:
    case EVENT_TAPE_CONTROL:
    case EVENT_RESET: return size == 4;
    case EVENT_JOYSTICK: return size == 3;
    case EVENT_DISK_ATTACH:
    case EVENT_TAPE_ATTACH: return size >= 2 && size <= EVENT_MAX_NAME_DATA;
    default: return size <= EVENT_MAX_NAME_DATA;
    }
}

/* 1 when the data read fits the entry type: names end with their NUL. */
static int event_data_fits(DWORD type, const BYTE *data, DWORD size)
{
    switch (type) {
    case EVENT_START:
        if (size == 0 || data[0] != EVENT_START_MODE_SAVE)
            return 1;
        return size >= 2 && data[size - 1] == 0;
    case EVENT_DISK_ATTACH:
    case EVENT_TAPE_ATTACH: return data[size - 1] == 0;
    default: return 1;
    }
}

int event_snapshot_read_module(snapshot_t *s, int event_mode)
{
    if (event_mode == 0)
        return 0;
    BYTE major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, "EVENT", &major, &minor);
    if (m == nullptr)
        return 0;

    /* Read into a new list; the old one stays until the whole module is
       known to be good. */
    event_list_entry_t *head = nullptr, **tail = &head;
    int ok = 0;
    for (;;) {
        DWORD type, clk, size;
        if (snapshot_module_read_dword(m, &type) < 0 || snapshot_module_read_dword(m, &clk) < 0
            || snapshot_module_read_dword(m, &size) < 0 || !event_size_fits(type, size))
            break;
        event_list_entry_t *e = event_entry_new();
        *tail = e;
        tail = &e->next;
        e->type = (event_type_t)type;
        e->clk = clk;
        e->size = size;
        if (size > 0) {
            e->data = (BYTE *)lib_malloc(size);
            if (snapshot_module_read_byte_array(m, e->data, size) < 0
                || !event_data_fits(type, e->data, size))
                break;
        }
        if (type == EVENT_END) {
            ok = 1;
            break;
        }
    }
    snapshot_module_close(m);
    if (!ok) {
        log_error(event_log, "Bad event list in snapshot.");
        event_list_free(head);
        return -1;
    }
    event_list_free(event_head);
    event_head = event_current = head;
    return 0;
}

/* ------------------------------------------------------------------------
 * Settings and option */

static int event_set_snapshot_dir(const char *value, void *param)
{
    const char *v = value != nullptr ? value : "";
    size_t len = strlen(v);
    char *dir = (len > 0 && v[len - 1] == '/') ? lib_strdup(v) : util_concat(v, "/", NULL);
    lib_free(event_snapshot_dir);
    event_snapshot_dir = dir;
    return 0;
}

static int event_set_name(const char *value, void *param)
{
    util_set_string((char **)param, value);
    return 0;
}

static int event_set_start_mode(int value, void *param)
{
    if (value < EVENT_START_MODE_SAVE || value > EVENT_START_MODE_RESET)
        return -1;
    event_start_mode = value;
    return 0;
}

static const resource_t event_resources[] = {
    {"EventSnapshotDir", RESOURCE_STRING, "./", &event_snapshot_dir, event_set_snapshot_dir,
     nullptr},
    {"EventStartSnapshot", RESOURCE_STRING, "start.zsf", &event_start_snapshot, event_set_name,
     &event_start_snapshot},
    {"EventEndSnapshot", RESOURCE_STRING, "end.zsf", &event_end_snapshot, event_set_name,
     &event_end_snapshot},
    {"EventStartMode", RESOURCE_INT, 0, &event_start_mode, event_set_start_mode, nullptr},
    RESOURCE_LIST_END,
};

/* "-playback": the machine is not running yet while options are parsed,
   so playback starts at the start-up reset (see event_reset_ack). */
static int event_playback_option(const char *value, void *param)
{
    if (event_recording || event_playing || event_playback_deferred)
        return -1;
    if (event_alarm == nullptr) {
        event_playback_deferred = 1;
        return 0;
    }
    return event_playback_start();
}

static const cmdline_option_t event_options[] = {
    {"-playback", OPTION_CALLS_FUNCTION, 0, event_playback_option, nullptr, nullptr, 0, nullptr,
     "Playback recorded events"},
    CMDLINE_LIST_END,
};

int event_resources_init(void)
{
    return resources_register(event_resources);
}

int event_cmdline_options_init(void)
{
    return cmdline_register_options(event_options);
}

/* ------------------------------------------------------------------------
 * Init and shutdown */

void event_init(void)
{
    event_log = log_open("Event");
    if (event_alarm == nullptr && event_machine.alarm_context != nullptr)
        event_alarm = alarm_new(event_machine.alarm_context, "Event", event_alarm_handler, nullptr);
}

void event_shutdown(void)
{
    /* The alarm goes with the main alarm context. The registered machine
       stays until it is registered again. */
    event_alarm = nullptr;
    lib_free(event_snapshot_dir);
    lib_free(event_start_snapshot);
    lib_free(event_end_snapshot);
    lib_free(event_last_path);
    event_snapshot_dir = event_start_snapshot = event_end_snapshot = event_last_path = nullptr;
    event_list_free(event_head);
    event_head = event_current = nullptr;
    event_recording = event_playing = event_reset_wait = event_playback_deferred = 0;
}
