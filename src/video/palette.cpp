/* palette.cpp - palette records and the palette file format.
 *
 * A palette is a list of colours (red, green, blue, dither) with optional
 * names. The colour code of the video output computes palettes or loads
 * them from ".zpl" text files through palette_load; the printers load their
 * two-colour palettes the same way. A bad file never touches the palette in
 * use: a file is read into a temporary palette and copied only when it is
 * wholly good. */
#include "video/palette.h"

#include "framework/lib.h"
#include "framework/sysfile.h"
#include "framework/textfile.h"
#include "framework/util.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

/* ------------------------------------------------------------------------
 * State */

/* The log "Palette" once palette_init has opened it. Before that (a
   palette named on the command line is loaded while the settings are
   applied, before the modules start) its lines go to the default log, so
   the user still learns what is wrong with the file. */
static log_t palette_log = LOG_GENERAL;

#define PALETTE_LINE_MAX 1024 /* line buffer of the file reader */

/* ------------------------------------------------------------------------
 * Records */

palette_t *palette_create(unsigned int num_entries, const char *const *entry_names)
{
    palette_t *p = (palette_t *)lib_malloc(sizeof(palette_t));
    p->num_entries = num_entries;
    p->entries = (palette_entry_t *)lib_calloc(num_entries ? num_entries : 1, sizeof(palette_entry_t));
    if (entry_names != NULL) {
        for (unsigned int i = 0; i < num_entries; i++)
            p->entries[i].name = entry_names[i] ? lib_strdup(entry_names[i]) : NULL;
    }
    return p;
}

void palette_free(palette_t *palette)
{
    if (palette == NULL)
        return;
    for (unsigned int i = 0; i < palette->num_entries; i++)
        lib_free(palette->entries[i].name);
    lib_free(palette->entries);
    lib_free(palette);
}

/* ------------------------------------------------------------------------
 * Reading */

/* One colour line: four hexadecimal numbers (red, green, blue, dither),
   then only white space. 0, or -1 after logging why. */
static int palette_parse_line(const char *file_name, int line_num, const char *line, palette_entry_t *entry)
{
    static const long limits[4] = {0xff, 0xff, 0xff, 0xf};
    long values[4];
    const char *p = line;

    for (int i = 0; i < 4; i++) {
        const char *end = NULL;
        if (util_string_to_long(p, &end, 16, &values[i]) < 0) {
            log_error(palette_log, "%s, %d: number expected.", file_name, line_num);
            return -1;
        }
        if (values[i] < 0 || values[i] > limits[i]) {
            log_error(palette_log, "%s, %d: invalid value %lx.", file_name, line_num, values[i]);
            return -1;
        }
        p = end;
    }
    while (*p != '\0') {
        if (!isspace((unsigned char)*p)) {
            log_error(palette_log, "%s, %d: garbage at end of line.", file_name, line_num);
            return -1;
        }
        p++;
    }
    entry->red = (BYTE)values[0];
    entry->green = (BYTE)values[1];
    entry->blue = (BYTE)values[2];
    entry->dither = (BYTE)values[3];
    return 0;
}

/* Reads all colour lines of f into tmp. 0 or -1 (logged). */
static int palette_read(FILE *f, const char *file_name, palette_t *tmp)
{
    char buf[PALETTE_LINE_MAX];
    unsigned int count = 0;
    int line_num = 0;
    int any_line = 0;

    for (;;) {
        int len = util_get_line(buf, sizeof buf, f);
        if (len < 0)
            break;
        any_line = 1;
        line_num++;
        if (buf[0] == '#')
            continue;
        const char *s = buf;
        while (*s != '\0' && isspace((unsigned char)*s))
            s++;
        if (*s == '\0')
            continue;
        if (count == tmp->num_entries) {
            log_error(palette_log, "%s: too many entries, %d expected.", file_name, (int)tmp->num_entries);
            return -1;
        }
        if (palette_parse_line(file_name, line_num, buf, &tmp->entries[count]) < 0)
            return -1;
        count++;
    }
    if (ferror(f))
        return -1; /* too large or unreadable: the stream said why */
    if (!any_line) {
        log_error(palette_log, "Could not read from palette file.");
        return -1;
    }
    if (count < tmp->num_entries) {
        log_error(palette_log, "%s: too few entries, %d found, %d expected.", file_name, (int)count,
                  (int)tmp->num_entries);
        return -1;
    }
    return 0;
}

int palette_load(const char *file_name, palette_t *palette_return)
{
    if (file_name == NULL || palette_return == NULL)
        return -1;

    char *complete_path = NULL;
    FILE *f = sysfile_open(file_name, &complete_path, "r");
    if (f == NULL) {
        char *with_ext = lib_strdup(file_name);
        util_add_extension(&with_ext, "zpl");
        f = sysfile_open(with_ext, &complete_path, "r");
        lib_free(with_ext);
        if (f == NULL)
            return -1;
    }

    log_message(palette_log, "Loading palette `%s'.", complete_path);
    f = textfile_wrap(f, complete_path, palette_log);
    lib_free(complete_path);
    if (f == NULL)
        return -1;

    palette_t *tmp = palette_create(palette_return->num_entries, NULL);
    int result = palette_read(f, file_name, tmp);
    fclose(f);

    if (result == 0) {
        for (unsigned int i = 0; i < tmp->num_entries; i++) {
            palette_return->entries[i].red = tmp->entries[i].red;
            palette_return->entries[i].green = tmp->entries[i].green;
            palette_return->entries[i].blue = tmp->entries[i].blue;
            palette_return->entries[i].dither = tmp->entries[i].dither;
        }
    }
    palette_free(tmp);
    return result;
}

/* ------------------------------------------------------------------------
 * Writing */

int palette_save(const char *file_name, const palette_t *palette)
{
    if (file_name == NULL || palette == NULL)
        return -1;

    std::string text = "#\n# ZEMU Palette file\n#\n# Syntax:\n# Red Green Blue Dither\n#\n\n";
    for (unsigned int i = 0; i < palette->num_entries; i++) {
        const palette_entry_t *e = &palette->entries[i];
        char values[16];
        snprintf(values, sizeof values, "%02X %02X %02X %01X", e->red, e->green, e->blue, e->dither & 0x0f);
        /* An entry without a name is written with an empty one. */
        text += "# ";
        text += e->name ? e->name : "";
        text += "\n";
        text += values;
        text += "\n\n";
    }
    /* Written whole to a temporary file and renamed over the target. */
    return save_file(file_name, text.data(), text.size());
}

/* ------------------------------------------------------------------------
 * Init */

log_t palette_init(void)
{
    palette_log = log_open("Palette");
    return palette_log;
}
