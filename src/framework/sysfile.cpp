/* sysfile.cpp - system-file search and loading.
 *
 * System files (ROM images, keymaps, palettes, ROM sets, printer fonts) are
 * found along the resource "Directory", a ";"-separated list in which "$$"
 * stands for the machine's default path. The setter expands the list once,
 * binding relative entries to the current directory of that moment.
 * sysfile_load applies the size rules that let slightly wrong ROM dumps
 * still load. Callers: the ROM loader, keymaps, palettes, ROM sets. */
#include "framework/sysfile.h"

#include <cstring>
#include <string>

#include "framework/cmdline.h"
#include "framework/findpath.h"
#include "framework/ioutil.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "host/host.h"

/* ------------------------------------------------------------------------ */
/* State */

static char *default_path;   /* the machine's default path, "$$" */
static char *system_path;    /* the value of "Directory" */
static char *expanded_system_path; /* absolute entries, ";"-separated */

/* ------------------------------------------------------------------------ */
/* Settings and options */

int sysfile_set_path(const char *path, void *param)
{
    if (path == NULL)
        path = "";
    char *subst = util_subst(path, "$$", default_path ? default_path : "");
    char *cwd = NULL;
    std::string expanded;
    const char *piece = subst;

    for (;;) {
        const char *end = strchr(piece, ';');
        std::string p = end ? std::string(piece, (size_t)(end - piece)) : std::string(piece);
        if (host_path_is_relative(p.c_str())) {
            if (cwd == NULL)
                cwd = ioutil_current_dir();
            if (cwd == NULL) {
                /* The current directory is gone: relative entries cannot be
                   bound to anything, so the value is refused. */
                log_error(LOG_GENERAL, "Cannot read the current directory for `%s'.", path);
                lib_free(subst);
                return -1;
            }
            p = std::string(cwd) + "/" + p;
        }
        if (piece != subst)
            expanded += ';';
        expanded += p;
        if (end == NULL)
            break;
        piece = end + 1;
    }
    lib_free(cwd);
    lib_free(subst);

    util_set_string(&system_path, path);
    lib_free(expanded_system_path);
    expanded_system_path = lib_strdup(expanded.c_str());
    return 0;
}

static const resource_t sysfile_resources[] = {
    { "Directory", RESOURCE_STRING, "$$", &system_path, sysfile_set_path, NULL },
    RESOURCE_LIST_END
};

int sysfile_resources_init(void)
{
    return resources_register(sysfile_resources);
}

void sysfile_resources_shutdown(void)
{
    lib_free(system_path);
    system_path = NULL;
}

static const cmdline_option_t sysfile_options[] = {
    { "-directory", OPTION_SETS_RESOURCE, 1, NULL, NULL, "Directory", 0, "<path>",
      "Define search path to locate system files" },
    CMDLINE_LIST_END
};

int sysfile_cmdline_options_init(void)
{
    return cmdline_register_options(sysfile_options);
}

const char *sysfile_get_search_path(void)
{
    return expanded_system_path;
}

/* ------------------------------------------------------------------------ */
/* Finding and opening */

static bool sysfile_name_missing(const char *name)
{
    if (name == NULL || *name == '\0') {
        log_error(LOG_GENERAL, "Missing name for system file.");
        return true;
    }
    return false;
}

FILE *sysfile_open(const char *name, char **complete_path_return, const char *open_mode)
{
    if (complete_path_return != NULL)
        *complete_path_return = NULL;
    if (sysfile_name_missing(name))
        return NULL;

    char *p = findpath_search(name, expanded_system_path, IOUTIL_ACCESS_R_OK);
    if (p == NULL)
        return NULL;
    FILE *f = fopen(p, open_mode);
    if (f == NULL || complete_path_return == NULL)
        lib_free(p);
    else
        *complete_path_return = p;
    return f;
}

int sysfile_locate(const char *name, char **complete_path_return)
{
    FILE *f = sysfile_open(name, complete_path_return, "r");
    if (f == NULL)
        return -1;
    fclose(f);
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Loading ROM images */

int sysfile_load(const char *name, unsigned char *dest, int minsize, int maxsize)
{
    char *complete_path;
    FILE *f = sysfile_open(name, &complete_path, "rb");
    if (f == NULL)
        return -1;

    log_message(LOG_GENERAL, "Loading system file `%s'.", complete_path);

    int result = -1;
    long rsize = util_file_length(f);
    if (rsize < 0) {
        /* the length cannot be read: fail like a short read */
    } else if (rsize < minsize) {
        log_error(LOG_GENERAL, "ROM %s: short file.", complete_path);
    } else {
        if (rsize == (long)maxsize + 2) {
            log_warning(LOG_GENERAL,
                        "ROM `%s': two bytes too large - removing assumed start address.",
                        complete_path);
            if (fseek(f, 2, SEEK_SET) != 0)
                rsize = -1;
            else
                rsize = maxsize;
        }
        if (rsize >= 0 && rsize < maxsize) {
            dest += maxsize - rsize;
        } else if (rsize > maxsize) {
            log_warning(LOG_GENERAL, "ROM `%s': long file, discarding end.", complete_path);
            rsize = maxsize;
        }
        if (rsize >= 0) {
            size_t n = fread(dest, 1, (size_t)rsize, f);
            if ((long)n >= minsize)
                result = (int)n;
        }
    }
    fclose(f);
    lib_free(complete_path);
    return result;
}

/* ------------------------------------------------------------------------ */
/* Init and shutdown */

int sysfile_init(const char *machine_name)
{
    lib_free(default_path);
    const char *p = host_default_sysfile_path(machine_name);
    default_path = lib_strdup(p ? p : "");
    return 0;
}

void sysfile_shutdown(void)
{
    lib_free(default_path);
    default_path = NULL;
    lib_free(expanded_system_path);
    expanded_system_path = NULL;
}
