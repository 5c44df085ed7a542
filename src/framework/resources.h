/* resources.h - the settings registry and the configuration file.
 * See resources.cpp.
 *
 * A module declares its settings in a static table and registers it at
 * start-up:
 *
 *     static int sound_enabled;
 *     static char *sound_device_name;
 *     static int set_sound_enabled(int val, void *param) { ... return 0; }
 *     static int set_sound_device(const char *val, void *param) { ... }
 *
 *     static const resource_t sound_resources[] = {
 *         { "Sound", RESOURCE_INT, 1, &sound_enabled, set_sound_enabled, NULL },
 *         { "SoundDeviceName", RESOURCE_STRING, "", &sound_device_name,
 *           set_sound_device, NULL },
 *         RESOURCE_LIST_END
 *     };
 *     ... resources_register(sound_resources);
 *
 * An int resource has an int setter, a string resource a string setter;
 * a row whose setter does not fit its type is refused as inconsistent.
 * The setter validates, stores (a string setter keeps its own copy, for
 * example with util_set_string) and applies the value; 0 accepts it,
 * non-zero refuses it and must leave the resource as it was. */
#ifndef ZEMU_RESOURCES_H
#define ZEMU_RESOURCES_H

#include <cstddef>
#include <cstdio>

typedef enum resource_type_e : int {
    RESOURCE_INT = 0,    /* the value is an int */
    RESOURCE_STRING = 1  /* the value is a string pointer */
} resource_type_t;

/* A resource value: an int or a string pointer. Built implicitly from
   either, so resources_set_value("Sound", 1) and
   resources_set_value("KernalName", "kernal") both read naturally. A
   string resource handed an int value sees a NULL string. */
struct resource_value_t {
    int i;          /* the value of an int resource */
    const char *s;  /* the value of a string resource (may be NULL) */

    constexpr resource_value_t() : i(0), s(nullptr) {}
    constexpr resource_value_t(int v) : i(v), s(nullptr) {}
    constexpr resource_value_t(const char *v) : i(0), s(v) {}
    constexpr resource_value_t(std::nullptr_t) : i(0), s(nullptr) {}
};

/* Setters: 0 accepts the value, non-zero refuses it. */
typedef int resource_set_int_func_t(int value, void *param);
typedef int resource_set_string_func_t(const char *value, void *param);

/* The setter of one row: an int setter or a string setter. */
struct resource_set_func_t {
    resource_set_int_func_t *set_int;       /* for RESOURCE_INT rows */
    resource_set_string_func_t *set_string; /* for RESOURCE_STRING rows */

    constexpr resource_set_func_t() : set_int(nullptr), set_string(nullptr) {}
    constexpr resource_set_func_t(std::nullptr_t) : set_int(nullptr), set_string(nullptr) {}
    constexpr resource_set_func_t(resource_set_int_func_t *f) : set_int(f), set_string(nullptr) {}
    constexpr resource_set_func_t(resource_set_string_func_t *f) : set_int(nullptr), set_string(f) {}
};

/* One row of a module's declaration table; a table ends with a row whose
   name is NULL (RESOURCE_LIST_END). */
typedef struct resource_s {
    const char *name;                  /* CamelCase, e.g. "VirtualDevices" */
    resource_type_t type;              /* RESOURCE_INT or RESOURCE_STRING */
    resource_value_t factory_value;    /* never a NULL string */
    void *value_ptr;                   /* int * or char ** of the module */
    resource_set_func_t set_func;      /* validates, stores and applies */
    void *param;                       /* handed to the setter */
} resource_t;

#define RESOURCE_LIST_END {}

/* Change callback: name is NULL for the call that ends
   resources_set_defaults and resources_load. */
typedef void resource_callback_func_t(const char *name, void *param);

/* Registry. Functions return 0 on success and -1 on failure unless noted. */
int resources_init(const char *machine);
int resources_register(const resource_t *table);
void resources_shutdown(void);

/* Setting: 0, the setter's non-zero result, or -1 for an unknown name. */
int resources_set_value(const char *name, resource_value_t value);
int resources_set_value_string(const char *name, const char *text);
int resources_toggle(const char *name, int *new_value);
int resources_reapply(const char *name);
int resources_set_defaults(void);

/* Reading: stores the int (through an int *) or the string pointer
   (through a const char **) and returns 0; -1 for an unknown name. */
int resources_get_value(const char *name, void *value_return);
int resources_get_value_fmt(const char *fmt, void *value_return, ...);
int resources_get_default_value(const char *name, void *value_return);
int resources_query_type(const char *name); /* the type, or -1 */

/* The hash bucket (0..1023) of a name: each character's lower-case code
   rotated left by (index mod 10) within 10 bits, XORed together. */
unsigned int resources_calc_hash_key(const char *name);

int resources_register_callback(const char *name, resource_callback_func_t *callback,
                                void *callback_param);

/* Configuration file (NULL: the host's default "zemurc").
   resources_load: 0, -1 cannot open, -2 a bad line, -3 no machine section.
   resources_save: 0, -3 cannot reopen the backup, -4 cannot write. */
int resources_load(const char *fname);
int resources_save(const char *fname);
/* The number of the first bad line found by the last resources_load (a
   line it could not read counts too), 0 when there was none. */
int resources_load_bad_line(void);

/* One configuration line. read: 1 a line handled or skipped, 0 end of the
   section or file, -1 bad line, -2 unknown resource. */
int resources_read_item_from_file(FILE *f);
int resources_write_item_to_file(FILE *f, const char *name);
int resources_write_item_by_index(FILE *f, int index);

#endif
