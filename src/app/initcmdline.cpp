/* initcmdline.cpp - the program's main options and the command line's
 * leftovers.
 *
 * Registers "-help", "-default", "-autostart", the image options and the
 * core-dump switches; init_cmdline_check_args parses the command line and
 * takes the first leftover as the image to autostart (or, in SID-player
 * mode, the PSID file); init_cmdline_check_attach attaches the named images
 * once every module is initialised. Callers: main_startup. */
#include "app/initcmdline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main.h"
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/util.h"
#include "host/host.h"
#include "machine/psid.h"
#include "storage/attach.h"
#include "storage/autostart.h"
#include "storage/charset.h"
#include "storage/tape.h"

/* ------------------------------------------------------------------------ */
/* State */

static char *autostart_string;   /* image to autostart, or NULL */
static int autostart_mode;       /* 0 run, 1 load only */
static char *startup_disk_images[4]; /* units 8 to 11 */
static char *startup_tape_image; /* unit 1 */

const char *init_cmdline_get_autostart_string(void) { return autostart_string; }
int init_cmdline_get_autostart_mode(void) { return autostart_mode; }
const char *init_cmdline_get_tape_image(void) { return startup_tape_image; }

const char *init_cmdline_get_disk_image(int unit)
{
    return (unit >= 8 && unit <= 11) ? startup_disk_images[unit - 8] : NULL;
}

/* ------------------------------------------------------------------------ */
/* Option handlers */

int init_cmdline_help(const char *param, void *extra_param)
{
    cmdline_show_help();
    exit(0);
}

/* Console mode was fixed from the exact argument "-console" before the
   parser ran; an abbreviation accepted here must not change it halfway
   through start-up, so the handler leaves the flag alone. */
int init_cmdline_console(const char *param, void *extra_param)
{
    return 0;
}

int init_cmdline_default(const char *param, void *extra_param)
{
    return resources_set_defaults();
}

int init_cmdline_autostart(const char *param, void *extra_param)
{
    util_set_string(&autostart_string, param);
    autostart_mode = 0;
    return 0;
}

int init_cmdline_autoload(const char *param, void *extra_param)
{
    util_set_string(&autostart_string, param);
    autostart_mode = 1;
    return 0;
}

int cmdline_attach(const char *param, void *extra_param)
{
    int unit = (int)(intptr_t)extra_param;

    switch (unit) {
    case 1:
        util_set_string(&startup_tape_image, param);
        break;
    case 8:
    case 9:
    case 10:
    case 11:
        util_set_string(&startup_disk_images[unit - 8], param);
        break;
    default:
        host_printf("cmdline_attach(): unexpected unit number %d?!\n", unit);
        break;
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Option tables */

static const cmdline_option_t common_cmdline_options[] = {
    { "-help", OPTION_CALLS_FUNCTION, 0, init_cmdline_help, NULL, NULL, 0, NULL,
      "Show a list of the available options and exit normally" },
    { "-?", OPTION_CALLS_FUNCTION, 0, init_cmdline_help, NULL, NULL, 0, NULL,
      "Show a list of the available options and exit normally" },
    { "-h", OPTION_CALLS_FUNCTION, 0, init_cmdline_help, NULL, NULL, 0, NULL,
      "Show a list of the available options and exit normally" },
    { "-console", OPTION_CALLS_FUNCTION, 0, init_cmdline_console, NULL, NULL, 0, NULL,
      "Console mode (for music playback)" },
    { "-core", OPTION_SETS_RESOURCE, 0, NULL, NULL, "DoCoreDump", 1, NULL,
      "Allow production of core dumps" },
    { "+core", OPTION_SETS_RESOURCE, 0, NULL, NULL, "DoCoreDump", 0, NULL,
      "Do not produce core dumps" },
    CMDLINE_LIST_END
};

static const cmdline_option_t main_cmdline_options[] = {
    { "-default", OPTION_CALLS_FUNCTION, 0, init_cmdline_default, NULL, NULL, 0, NULL,
      "Restore default (factory) settings" },
    { "-autostart", OPTION_CALLS_FUNCTION, 1, init_cmdline_autostart, NULL, NULL, 0, "<name>",
      "Attach and autostart tape/disk image <name>" },
    { "-autoload", OPTION_CALLS_FUNCTION, 1, init_cmdline_autoload, NULL, NULL, 0, "<name>",
      "Attach and autoload tape/disk image <name>" },
    { "-1", OPTION_CALLS_FUNCTION, 1, cmdline_attach, (void *)1, NULL, 0, "<name>",
      "Attach <name> as a tape image" },
    { "-8", OPTION_CALLS_FUNCTION, 1, cmdline_attach, (void *)8, NULL, 0, "<name>",
      "Attach <name> as a disk image in drive #8" },
    { "-9", OPTION_CALLS_FUNCTION, 1, cmdline_attach, (void *)9, NULL, 0, "<name>",
      "Attach <name> as a disk image in drive #9" },
    { "-10", OPTION_CALLS_FUNCTION, 1, cmdline_attach, (void *)10, NULL, 0, "<name>",
      "Attach <name> as a disk image in drive #10" },
    { "-11", OPTION_CALLS_FUNCTION, 1, cmdline_attach, (void *)11, NULL, 0, "<name>",
      "Attach <name> as a disk image in drive #11" },
    CMDLINE_LIST_END
};

int init_cmdline_main_options(void)
{
    if (cmdline_register_options(common_cmdline_options) < 0)
        return -1;
    if (!zsid_mode && cmdline_register_options(main_cmdline_options) < 0)
        return -1;
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Leftover arguments */

int init_cmdline_check_args(int argc, char **argv)
{
    if (cmdline_parse(&argc, argv) < 0) {
        host_error_printf("Error parsing command-line options, bailing out. For help use '-help'\n");
        return -1;
    }

    /* argv[1..argc] are the leftovers now. */
    int first_extra = 1;
    if (argc >= 1 && autostart_string == NULL) {
        autostart_string = lib_strdup(argv[1]);
        first_extra = 2;
    }
    if (argc >= first_extra) {
        std::string extra;
        for (int i = first_extra; i <= argc; i++) {
            extra += ' ';
            extra += argv[i];
        }
        host_error_printf("Extra arguments on command-line: %s\n", extra.c_str());
        return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* Escapes in the program name */

static int init_cmdline_hex_digit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char *init_cmdline_unescape(const char *text)
{
    std::string out;

    for (const unsigned char *p = (const unsigned char *)text; *p != '\0';) {
        if (*p != '$') {
            out.push_back((char)*p++);
            continue;
        }
        p++;
        int value = 0;
        for (int n = 0; n < 2; n++) {
            int d = init_cmdline_hex_digit(*p);
            if (d < 0)
                break;
            value = value * 16 + d;
            p++;
        }
        if (value == 0)
            break; /* a zero byte ends the name */
        out.push_back((char)value);
    }
    return lib_strdup(out.c_str());
}

/* ------------------------------------------------------------------------ */
/* Start-up images */

int init_cmdline_check_psid(void)
{
    if (!zsid_mode || autostart_string == NULL)
        return 0;
    /* A file that cannot be opened or read has been reported with its
       reason; only wrong content is "not a valid PSID file". */
    int result = c64_load_psid(autostart_string);
    if (result == -1)
        log_error(LOG_GENERAL, "`%s' is not a valid PSID file.", autostart_string);
    return result < 0 ? -1 : 0;
}

/* An autostart name "image:program" names the program to start from the
   image. It is split at the last ":" so that a colon inside the path stays
   with the path; when the part before it is no readable file, the whole
   name is the image. */
static void init_cmdline_autostart_image(void)
{
    char *colon = strrchr(autostart_string, ':');
    if (colon != NULL) {
        std::string image(autostart_string, (size_t)(colon - autostart_string));
        if (util_file_exists(image.c_str())) {
            char *program = lib_strdup(colon + 1);
            charset_convert_string(program, 0);
            char *name = init_cmdline_unescape(program);
            autostart_autodetect(image.c_str(), name, 0, (unsigned int)autostart_mode);
            lib_free(name);
            lib_free(program);
            return;
        }
    }
    autostart_autodetect(autostart_string, NULL, 0, (unsigned int)autostart_mode);
}

void init_cmdline_check_attach(void)
{
    if (!zsid_mode) {
        if (autostart_string != NULL)
            init_cmdline_autostart_image();
        for (int unit = 8; unit <= 11; unit++) {
            const char *name = startup_disk_images[unit - 8];
            if (name != NULL && attach_disk((unsigned int)unit, name) < 0)
                log_error(LOG_GENERAL, "Cannot attach disk image `%s' to unit %d.", name, unit);
        }
        if (startup_tape_image != NULL && tape_image_attach(1, startup_tape_image) < 0)
            log_error(LOG_GENERAL, "Cannot attach tape image `%s'.", startup_tape_image);
    }
    lib_free(autostart_string);
    autostart_string = NULL;
}
