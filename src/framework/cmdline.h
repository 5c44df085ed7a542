/* cmdline.h - the command-line option registry and parser. See cmdline.cpp.
 *
 * A module registers a table of options; each either sets a resource or
 * calls a handler:
 *
 *     static const cmdline_option_t sound_options[] = {
 *         { "-sound", OPTION_SETS_RESOURCE, 0, NULL, NULL, "Sound", 1,
 *           NULL, "Enable sound playback" },
 *         { "-soundrate", OPTION_SETS_RESOURCE, 1, NULL, NULL,
 *           "SoundSampleRate", 0, "<value>", "Set sound sample rate" },
 *         CMDLINE_LIST_END
 *     };
 *     ... cmdline_register_options(sound_options);
 */
#ifndef ZEMU_CMDLINE_H
#define ZEMU_CMDLINE_H

#include "framework/resources.h"

typedef enum cmdline_option_type_e : int {
    OPTION_SETS_RESOURCE = 0,
    OPTION_CALLS_FUNCTION = 1
} cmdline_option_type_t;

/* Handler: value is NULL when the option takes no argument; a negative
   result refuses the argument. */
typedef int cmdline_set_func_t(const char *value, void *extra_param);

/* One row of a module's option table; a table ends with a row whose name
   is NULL (CMDLINE_LIST_END). */
typedef struct cmdline_option_s {
    const char *name;                /* "-name" or "+name" as typed */
    cmdline_option_type_t type;      /* sets a resource or calls set_func */
    int need_arg;                    /* non-zero: takes the next argument */
    cmdline_set_func_t *set_func;    /* OPTION_CALLS_FUNCTION handler */
    void *extra_param;               /* handed to set_func */
    const char *resource_name;       /* OPTION_SETS_RESOURCE target */
    resource_value_t resource_value; /* value set when need_arg is 0 */
    const char *param_name;          /* e.g. "<name>" for the help, or NULL */
    const char *description;         /* one line of help */
} cmdline_option_t;

#define CMDLINE_LIST_END {}

int cmdline_init(void);
int cmdline_register_options(const cmdline_option_t *table);
void cmdline_shutdown(void);

/* Parses the options; on success the leftover arguments are moved to
   argv[1], argv[2], ... and *argc becomes their number. 0 or -1. */
int cmdline_parse(int *argc, char **argv);

/* The registered options, in registration order (copies owned by the
   registry: name and resource_name are its own strings). */
int cmdline_get_num_options(void);
const cmdline_option_t *cmdline_get_options(void);

/* Prints the option list through the host's help printer. */
void cmdline_show_help(void);

/* The option list as printed by the help, after a leading "\n" instead of
   the heading; a new string the caller frees. */
char *cmdline_options_string(void);

#endif
