/* resources.cpp - the settings registry and the configuration file.
 *
 * Every module registers a table of named settings at start-up; this module
 * keeps copies of the rows in registration order, finds them by name
 * (case-insensitively, through a 1024-bucket hash) and changes values only
 * through the owning module's setter. It also reads the machine's section of
 * the configuration file "zemurc" and writes it back, keeping the sections
 * of other machines. Callers: every module's resource step, the command-line
 * parser, the ROM-set loader, the menus and event playback. */
#include "framework/resources.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/safefile.h"
#include "framework/textfile.h"
#include "host/host.h"

/* ------------------------------------------------------------------------ */
/* State */

struct resource_callback_t {
    resource_callback_func_t *func; /* called with the name (or NULL) */
    void *param;                    /* handed to func */
    resource_callback_t *next;      /* next in the same list */
};

struct resource_entry_t {
    char *name;                     /* own copy of the name */
    resource_type_t type;           /* RESOURCE_INT or RESOURCE_STRING */
    resource_value_t factory_value; /* as declared by the module */
    void *value_ptr;                /* int * or char ** of the module */
    resource_set_func_t set_func;   /* the module's setter */
    void *param;                    /* handed to the setter */
    resource_callback_t *callback;  /* change callbacks of this entry */
    int hash_next;                  /* next entry in the bucket, -1 ends */
};

#define RESOURCES_HASH_SIZE 1024    /* buckets; the hash has 10 bits */
#define RESOURCES_INITIAL_CAPACITY 100

static resource_entry_t *resources;      /* entries in registration order */
static int num_resources;                /* entries in use */
static int num_allocated_resources;      /* capacity of the array */
static int *hash_table;                  /* bucket heads, -1 for empty */
static resource_callback_t *global_callbacks;
static char *machine_id;                 /* section name, e.g. "C64" */
static int load_bad_line;                /* first bad line of the last load, 0 for none */

/* ------------------------------------------------------------------------ */
/* Hashing and lookup */

/* Each character's lower-case code, rotated left by (index mod 10) within
   10 bits, XORed together. "Sound" lands in bucket 72 whatever its case. */
unsigned int resources_calc_hash_key(const char *name)
{
    unsigned int key = 0;
    for (int i = 0; name[i] != '\0'; i++) {
        unsigned int v = (unsigned char)name[i];
        if (v >= 'A' && v <= 'Z')
            v += 'a' - 'A';
        int shift = i % 10;
        key ^= v << shift;
        if (shift > 2)
            key ^= v >> (10 - shift);
    }
    return key & (RESOURCES_HASH_SIZE - 1);
}

static int resources_name_equal(const char *a, const char *b)
{
    for (;; a++, b++) {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return 0;
        if (ca == '\0')
            return 1;
    }
}

/* The entry of that name, or NULL. The latest registration of a name comes
   first in its chain, so it shadows earlier ones. */
static resource_entry_t *resources_lookup(const char *name)
{
    if (name == NULL || hash_table == NULL)
        return NULL;
    for (int i = hash_table[resources_calc_hash_key(name)]; i >= 0; i = resources[i].hash_next) {
        if (resources_name_equal(resources[i].name, name))
            return &resources[i];
    }
    return NULL;
}

/* ------------------------------------------------------------------------ */
/* Callbacks */

static void resources_run_callbacks(resource_callback_t *list, const char *name)
{
    for (; list != NULL; list = list->next)
        list->func(name, list->param);
}

static void resources_free_callbacks(resource_callback_t *list)
{
    while (list != NULL) {
        resource_callback_t *next = list->next;
        lib_free(list);
        list = next;
    }
}

/* After a successful change: the entry's callbacks, then the global ones. */
static void resources_changed(resource_entry_t *r)
{
    resources_run_callbacks(r->callback, r->name);
    resources_run_callbacks(global_callbacks, r->name);
}

int resources_register_callback(const char *name, resource_callback_func_t *callback,
                                void *callback_param)
{
    resource_callback_t **list;

    if (callback == NULL)
        return 0;
    if (name == NULL) {
        list = &global_callbacks;
    } else {
        resource_entry_t *r = resources_lookup(name);
        if (r == NULL)
            return -1;
        list = &r->callback;
    }
    /* Appended, so callbacks run in the order they were registered. */
    while (*list != NULL)
        list = &(*list)->next;
    resource_callback_t *c = (resource_callback_t *)lib_malloc(sizeof(resource_callback_t));
    c->func = callback;
    c->param = callback_param;
    c->next = NULL;
    *list = c;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Setting and reading values */

/* A string value that holds a line break could not be read back from the
   configuration file, so the registry refuses it before the setter. */
static int resources_string_is_storable(const char *s)
{
    return s == NULL || strpbrk(s, "\r\n") == NULL;
}

/* Runs the entry's setter with the value; the setter's result. */
static int resources_call_setter(resource_entry_t *r, resource_value_t value)
{
    if (r->type == RESOURCE_STRING) {
        if (!resources_string_is_storable(value.s))
            return -1;
        return r->set_func.set_string(value.s, r->param);
    }
    return r->set_func.set_int(value.i, r->param);
}

/* Decimal conversion as the C library's atoi does it: leading blanks and a
   sign, then digits up to the first other character; 0 without digits.
   Out-of-range values saturate instead of overflowing. */
static int resources_text_to_int(const char *text)
{
    long v = strtol(text, NULL, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

static resource_value_t resources_current_value(const resource_entry_t *r)
{
    if (r->type == RESOURCE_STRING)
        return resource_value_t(*(const char *const *)r->value_ptr);
    return resource_value_t(*(const int *)r->value_ptr);
}

int resources_set_value(const char *name, resource_value_t value)
{
    resource_entry_t *r = resources_lookup(name);
    if (r == NULL) {
        log_warning(LOG_GENERAL, "Trying to assign value to unknown resource `%s'.", name);
        return -1;
    }
    int status = resources_call_setter(r, value);
    if (status != 0)
        return status;
    resources_changed(r);
    return 0;
}

int resources_set_value_string(const char *name, const char *text)
{
    resource_entry_t *r = resources_lookup(name);
    if (r == NULL) {
        log_warning(LOG_GENERAL, "Trying to assign value to unknown resource `%s'.", name);
        return -1;
    }
    int status;
    switch (r->type) {
    case RESOURCE_INT:
        status = resources_call_setter(r, resources_text_to_int(text ? text : ""));
        break;
    case RESOURCE_STRING:
        status = resources_call_setter(r, text);
        break;
    default:
        log_warning(LOG_GENERAL, "Unknown resource type for `%s'", name);
        return -1;
    }
    if (status != 0)
        return status;
    resources_changed(r);
    return 0;
}

int resources_toggle(const char *name, int *new_value)
{
    resource_entry_t *r = resources_lookup(name);
    if (r == NULL) {
        log_warning(LOG_GENERAL, "Trying to toggle boolean value of unknown resource `%s'.", name);
        return -1;
    }
    if (r->type != RESOURCE_INT) {
        log_warning(LOG_GENERAL, "Unknown resource type for `%s'", name);
        return -1;
    }
    int value = !*(int *)r->value_ptr;
    int status = resources_call_setter(r, value);
    /* The caller learns the value the resource holds afterwards. */
    if (new_value != NULL)
        *new_value = *(int *)r->value_ptr;
    if (status != 0)
        return status;
    resources_changed(r);
    return 0;
}

int resources_reapply(const char *name)
{
    resource_entry_t *r = resources_lookup(name);
    if (r == NULL) {
        log_warning(LOG_GENERAL, "Trying to read value from unknown resource `%s'.", name);
        log_warning(LOG_GENERAL, "Trying to assign value to unknown resource `%s'.", name);
        return -1;
    }
    int status;
    switch (r->type) {
    case RESOURCE_INT:
        status = resources_call_setter(r, *(int *)r->value_ptr);
        break;
    case RESOURCE_STRING: {
        /* The setter may free its old string while copying the new one, so
           it gets a copy of the current value. */
        const char *cur = *(const char **)r->value_ptr;
        char *copy = cur ? lib_strdup(cur) : NULL;
        status = resources_call_setter(r, copy);
        lib_free(copy);
        break;
    }
    default:
        log_warning(LOG_GENERAL, "Unknown resource type for `%s'", name);
        return -1;
    }
    if (status != 0)
        return status;
    resources_changed(r);
    return 0;
}

static int resources_store_value(const resource_entry_t *r, resource_value_t value,
                                 void *value_return)
{
    switch (r->type) {
    case RESOURCE_INT:
        *(int *)value_return = value.i;
        return 0;
    case RESOURCE_STRING:
        *(const char **)value_return = value.s;
        return 0;
    default:
        log_warning(LOG_GENERAL, "Unknown resource type for `%s'", r->name);
        return -1;
    }
}

int resources_get_value(const char *name, void *value_return)
{
    resource_entry_t *r = resources_lookup(name);
    if (r == NULL) {
        log_warning(LOG_GENERAL, "Trying to read value from unknown resource `%s'.", name);
        return -1;
    }
    return resources_store_value(r, resources_current_value(r), value_return);
}

int resources_get_value_fmt(const char *fmt, void *value_return, ...)
{
    va_list args;
    va_start(args, value_return);
    char *name = lib_vsprintf_alloc(fmt, args);
    va_end(args);
    int status = resources_get_value(name, value_return);
    lib_free(name);
    return status;
}

int resources_get_default_value(const char *name, void *value_return)
{
    resource_entry_t *r = resources_lookup(name);
    if (r == NULL) {
        log_warning(LOG_GENERAL, "Trying to read value from unknown resource `%s'.", name);
        return -1;
    }
    return resources_store_value(r, r->factory_value, value_return);
}

int resources_query_type(const char *name)
{
    resource_entry_t *r = resources_lookup(name);
    return r ? (int)r->type : -1;
}

int resources_set_defaults(void)
{
    for (int i = 0; i < num_resources; i++) {
        resource_entry_t *r = &resources[i];
        int status = resources_call_setter(r, r->factory_value);
        if (status < 0)
            return -1;
        if (status == 0)
            resources_run_callbacks(r->callback, r->name);
    }
    resources_run_callbacks(global_callbacks, NULL);
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Registration */

int resources_init(const char *machine)
{
    resources_shutdown();
    num_allocated_resources = RESOURCES_INITIAL_CAPACITY;
    resources = (resource_entry_t *)lib_malloc(sizeof(resource_entry_t) * num_allocated_resources);
    num_resources = 0;
    hash_table = (int *)lib_malloc(sizeof(int) * RESOURCES_HASH_SIZE);
    for (int i = 0; i < RESOURCES_HASH_SIZE; i++)
        hash_table[i] = -1;
    machine_id = lib_strdup(machine ? machine : "");
    return 0;
}

int resources_register(const resource_t *table)
{
    if (resources == NULL || table == NULL)
        return -1;
    for (const resource_t *sp = table; sp->name != NULL; sp++) {
        int setter_fits = (sp->type == RESOURCE_INT && sp->set_func.set_int != NULL)
                          || (sp->type == RESOURCE_STRING && sp->set_func.set_string != NULL);
        if ((sp->type == RESOURCE_STRING && sp->factory_value.s == NULL) || sp->value_ptr == NULL
            || !setter_fits) {
            host_printf("Inconsistent resource declaration '%s'.\n", sp->name);
            return -1;
        }
        if (num_resources == num_allocated_resources) {
            num_allocated_resources *= 2;
            resources = (resource_entry_t *)lib_realloc(
                resources, sizeof(resource_entry_t) * num_allocated_resources);
        }
        resource_entry_t *dp = &resources[num_resources];
        dp->name = lib_strdup(sp->name);
        dp->type = sp->type;
        dp->factory_value = sp->factory_value;
        dp->value_ptr = sp->value_ptr;
        dp->set_func = sp->set_func;
        dp->param = sp->param;
        dp->callback = NULL;
        unsigned int key = resources_calc_hash_key(sp->name);
        dp->hash_next = hash_table[key];
        hash_table[key] = num_resources;
        num_resources++;
    }
    return 0;
}

void resources_shutdown(void)
{
    for (int i = 0; i < num_resources; i++) {
        lib_free(resources[i].name);
        resources_free_callbacks(resources[i].callback);
    }
    lib_free(resources);
    resources = NULL;
    num_resources = 0;
    num_allocated_resources = 0;
    lib_free(hash_table);
    hash_table = NULL;
    resources_free_callbacks(global_callbacks);
    global_callbacks = NULL;
    lib_free(machine_id);
    machine_id = NULL;
}

/* ------------------------------------------------------------------------ */
/* Configuration lines */

/* Reads one line of any length: the line end (CR and LF), then blanks at
   the end and at the start are removed; tabs stay. -1 at end of file. */
static int resources_get_line(std::string &line, FILE *f)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = getc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back((char)c);
    }
    if (!any)
        return -1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    size_t start = line.find_first_not_of(' ');
    line.erase(0, start == std::string::npos ? line.size() : start);
    return (int)line.size();
}

static bool resources_is_section_header(const std::string &line, const char *machine)
{
    size_t len = strlen(machine);
    return line.size() == len + 2 && line.front() == '[' && line.back() == ']'
           && line.compare(1, len, machine) == 0;
}

int resources_read_item_from_file(FILE *f)
{
    std::string line;

    if (resources_get_line(line, f) < 0)
        return 0;
    if (line.empty())
        return 1;
    if (line[0] == '[')
        return 0;

    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return -1;
    std::string name = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    /* A value in double quotes loses them; nothing inside is escaped. A lone
       double quote counts as both, and so gives the empty string. */
    if (!value.empty() && value.front() == '"' && value.back() == '"') {
        value.pop_back();
        if (!value.empty())
            value.erase(0, 1);
    }

    resource_entry_t *r = resources_lookup(name.c_str());
    if (r == NULL) {
        log_error(LOG_GENERAL, "Unknown resource `%s'.", name.c_str());
        return -2;
    }
    int status;
    switch (r->type) {
    case RESOURCE_INT:
        status = resources_call_setter(r, resources_text_to_int(value.c_str()));
        break;
    case RESOURCE_STRING:
        status = resources_call_setter(r, value.c_str());
        break;
    default:
        log_error(LOG_GENERAL, "Unknown resource type for `%s'.", r->name);
        return -1;
    }
    if (status < 0) {
        log_error(LOG_GENERAL, "Cannot assign value to resource `%s'.", r->name);
        return -1;
    }
    resources_run_callbacks(r->callback, r->name);
    return 1;
}

static int resources_write_entry(FILE *f, const resource_entry_t *r)
{
    int n;
    switch (r->type) {
    case RESOURCE_INT:
        n = fprintf(f, "%s=%d\n", r->name, *(const int *)r->value_ptr);
        break;
    case RESOURCE_STRING: {
        const char *s = *(const char *const *)r->value_ptr;
        n = s ? fprintf(f, "%s=\"%s\"\n", r->name, s) : fprintf(f, "%s=\n", r->name);
        break;
    }
    default:
        return -1;
    }
    return n < 0 ? -1 : 0;
}

int resources_write_item_to_file(FILE *f, const char *name)
{
    resource_entry_t *r = resources_lookup(name);
    if (r == NULL)
        return -1;
    return resources_write_entry(f, r);
}

int resources_write_item_by_index(FILE *f, int index)
{
    if (index < 0 || index >= num_resources)
        return -1;
    return resources_write_entry(f, &resources[index]);
}

/* ------------------------------------------------------------------------ */
/* Configuration file */

int resources_load_bad_line(void)
{
    return load_bad_line;
}

int resources_load(const char *fname)
{
    char *default_name = NULL;
    if (fname == NULL) {
        default_name = host_default_config_name();
        fname = default_name;
    }
    load_bad_line = 0;
    /* The file is outside text: read through the size bound, which also
       reports a file that cannot be read (a directory, an I/O error). */
    FILE *f = textfile_open(fname, LOG_GENERAL);
    if (f == NULL) {
        /* No configuration file is the usual first start; any other reason
           is worth a word. */
        if (fname != NULL && errno != ENOENT)
            log_error(LOG_GENERAL, "Cannot open configuration file `%s': %s.", fname,
                      strerror(errno));
        lib_free(default_name);
        return -1;
    }
    log_message(LOG_GENERAL, "Reading configuration file `%s'.", fname);

    const char *machine = machine_id ? machine_id : "";
    std::string line;
    int line_num = 0;
    for (;;) {
        if (resources_get_line(line, f) < 0) {
            int failed = ferror(f);
            fclose(f);
            lib_free(default_name);
            if (failed) {
                load_bad_line = line_num + 1;
                return -2;
            }
            return -3;
        }
        line_num++;
        if (resources_is_section_header(line, machine))
            break;
    }

    int err = 0;
    for (;;) {
        line_num++;
        int retval = resources_read_item_from_file(f);
        if (retval == 0)
            break;
        if (retval == -1) {
            log_error(LOG_GENERAL, "%s: Invalid resource specification at line %d.", fname,
                      line_num);
            if (!err)
                load_bad_line = line_num;
            err = 1;
        } else if (retval == -2) {
            log_warning(LOG_GENERAL, "%s: Unknown resource specification at line %d.", fname,
                        line_num);
        }
    }
    /* A file that ends in a read error or past the size bound is as bad as
       a bad line: what was read of it must not count as the whole file. */
    if (ferror(f) && !err) {
        load_bad_line = line_num;
        err = 1;
    }
    fclose(f);
    resources_run_callbacks(global_callbacks, NULL);
    lib_free(default_name);
    return err ? -2 : 0;
}

/* Writes the new configuration into out: the lines of the old file (when
   given) before the machine's section, the section itself, then the old
   lines from the next section on. false on a write error. */
static bool resources_write_config(FILE *out, FILE *old)
{
    const char *machine = machine_id ? machine_id : "";
    std::string line;
    bool ok = true;

    if (old != NULL) {
        while (resources_get_line(line, old) >= 0) {
            if (resources_is_section_header(line, machine))
                break;
            ok = ok && fprintf(out, "%s\n", line.c_str()) >= 0;
        }
    }

    ok = ok && fprintf(out, "[%s]\n", machine) >= 0;
    for (int i = 0; i < num_resources; i++)
        ok = ok && resources_write_entry(out, &resources[i]) == 0;
    ok = ok && fprintf(out, "\n") >= 0;

    if (old != NULL) {
        bool copying = false;
        while (resources_get_line(line, old) >= 0) {
            if (!copying && !line.empty() && line[0] == '[')
                copying = true;
            if (copying)
                ok = ok && fprintf(out, "%s\n", line.c_str()) >= 0;
        }
        ok = ok && !ferror(old);
    }
    return ok;
}

/* The file is written through the safe-write helper, so a failed save
   leaves the old configuration untouched. The previous file is kept under
   the backup name, beside the file that is replaced (the target of a
   symbolic link). */
int resources_save(const char *fname)
{
    char *default_name = NULL;
    if (fname == NULL) {
        default_name = host_default_config_save_name();
        fname = default_name;
    }
    if (fname == NULL || *fname == '\0') {
        lib_free(default_name);
        return -4;
    }

    /* The old file, when there is one. */
    FILE *old = fopen(fname, "r");
    if (old == NULL && errno != ENOENT) {
        lib_free(default_name);
        return -3;
    }

    log_message(LOG_GENERAL, "Writing configuration file `%s'.", fname);

    safefile_t *out = safefile_open(fname, 0);
    if (out == NULL) {
        if (old != NULL)
            fclose(old);
        lib_free(default_name);
        return -4;
    }

    bool ok = resources_write_config(safefile_stream(out), old);
    if (old != NULL)
        fclose(old);

    int status = 0;
    if (!ok) {
        safefile_abort(out);
        status = -4;
    } else {
        char *backup_name = host_backup_name(safefile_target(out));
        if (safefile_commit(out, backup_name) != 0)
            status = -4;
        lib_free(backup_name);
    }
    lib_free(default_name);
    return status;
}
