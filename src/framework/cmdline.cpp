/* cmdline.cpp - the command-line option registry and parser.
 *
 * Every module registers a table of options at start-up (in the fixed order
 * of init_register_options); this module keeps copies in registration
 * order, parses the argument vector after the configuration file has been
 * read (so options override it) and hands the list to the host's help
 * printer for "-help". An option may be shortened to a prefix; prefixes are
 * resolved in registration order. Callers: init_cmdline_check_args and
 * every module's option step. */
#include "framework/cmdline.h"

#include <cstring>
#include <string>

#include "framework/lib.h"
#include "host/host.h"

/* ------------------------------------------------------------------------ */
/* State */

#define CMDLINE_INITIAL_CAPACITY 100

static cmdline_option_t *options;   /* copies in registration order */
static int num_options;             /* copies in use */
static int num_allocated_options;   /* capacity of the array */

/* ------------------------------------------------------------------------ */
/* Registration */

int cmdline_init(void)
{
    cmdline_shutdown();
    num_allocated_options = CMDLINE_INITIAL_CAPACITY;
    options = (cmdline_option_t *)lib_malloc(sizeof(cmdline_option_t) * num_allocated_options);
    num_options = 0;
    return 0;
}

int cmdline_register_options(const cmdline_option_t *table)
{
    if (table == NULL)
        return 0;
    if (options == NULL)
        cmdline_init();
    for (const cmdline_option_t *p = table; p->name != NULL; p++) {
        if (num_options == num_allocated_options) {
            num_allocated_options *= 2;
            options = (cmdline_option_t *)lib_realloc(
                options, sizeof(cmdline_option_t) * num_allocated_options);
        }
        cmdline_option_t *n = &options[num_options++];
        *n = *p;
        n->name = lib_strdup(p->name);
        n->resource_name = p->resource_name ? lib_strdup(p->resource_name) : NULL;
    }
    return 0;
}

void cmdline_shutdown(void)
{
    for (int i = 0; i < num_options; i++) {
        lib_free((void *)options[i].name);
        lib_free((void *)options[i].resource_name);
    }
    lib_free(options);
    options = NULL;
    num_options = 0;
    num_allocated_options = 0;
}

int cmdline_get_num_options(void)
{
    return num_options;
}

const cmdline_option_t *cmdline_get_options(void)
{
    return options;
}

/* ------------------------------------------------------------------------ */
/* Parsing */

/* The option the typed text selects, in registration order: a name equal
   to the text is taken at once; a second name that only begins with the
   text, met before any equal one, makes the text ambiguous. */
static const cmdline_option_t *cmdline_lookup(const char *text, bool *ambiguous)
{
    size_t len = strlen(text);
    const cmdline_option_t *match = NULL;

    *ambiguous = false;
    for (int i = 0; i < num_options; i++) {
        if (strncmp(options[i].name, text, len) != 0)
            continue;
        if (options[i].name[len] == '\0')
            return &options[i];
        if (match != NULL) {
            *ambiguous = true;
            return NULL;
        }
        match = &options[i];
    }
    return match;
}

int cmdline_parse(int *argc, char **argv)
{
    int i = 1;

    if (*argc < 1) {
        *argc = 0;
        return 0;
    }
    while (i < *argc) {
        const char *arg = argv[i];
        if (arg[0] != '-' && arg[0] != '+')
            break;
        if (arg[1] == '\0') {
            host_error_printf("Invalid option '%s'.\n", arg);
            return -1;
        }
        if (arg[1] == '-') {
            /* "--" ends the options; everything after it is left over. */
            i++;
            break;
        }

        bool ambiguous;
        const cmdline_option_t *p = cmdline_lookup(arg, &ambiguous);
        if (p == NULL) {
            if (ambiguous)
                host_error_printf("Option '%s' is ambiguous.\n", arg);
            else
                host_error_printf("Unknown option '%s'.\n", arg);
            return -1;
        }
        if (p->need_arg && i + 1 >= *argc) {
            host_error_printf("Option '%s' requires a parameter.\n", p->name);
            return -1;
        }
        const char *value = p->need_arg ? argv[i + 1] : NULL;

        int status;
        switch (p->type) {
        case OPTION_SETS_RESOURCE:
            if (p->need_arg)
                status = resources_set_value_string(p->resource_name, value);
            else
                status = resources_set_value(p->resource_name, p->resource_value);
            break;
        case OPTION_CALLS_FUNCTION:
            status = p->set_func ? p->set_func(value, p->extra_param) : -1;
            break;
        default:
            host_error_printf("Invalid type for option '%s'.\n", p->name);
            return -1;
        }
        if (status < 0) {
            if (p->need_arg)
                host_error_printf("Argument '%s' not valid for option `%s'.\n", value, p->name);
            else
                host_error_printf("Option '%s' not valid.\n", p->name);
            return -1;
        }
        i += p->need_arg ? 2 : 1;
    }

    /* The leftovers move to argv[1], argv[2], ...; *argc is their number. */
    int j = 1;
    for (; i < *argc; i++, j++)
        argv[j] = argv[i];
    argv[j] = NULL;
    *argc = j - 1;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Help */

/* One entry of the listing: the name, " <param>" when the option takes an
   argument and names it, then "\n\t" and the description. */
static void cmdline_append_entry(std::string &s, const cmdline_option_t *p)
{
    s += p->name;
    if (p->need_arg && p->param_name != NULL) {
        s += ' ';
        s += p->param_name;
    }
    s += "\n\t";
    s += p->description ? p->description : "";
    s += '\n';
}

void cmdline_show_help(void)
{
    host_cmdline_show_help((unsigned int)num_options, options);
}

char *cmdline_options_string(void)
{
    std::string s = "\n";
    for (int i = 0; i < num_options; i++)
        cmdline_append_entry(s, &options[i]);
    return lib_strdup(s.c_str());
}
