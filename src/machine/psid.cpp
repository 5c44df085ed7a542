/* psid.cpp - SID-player mode: reads PSID/RSID music files, finds free RAM
 * pages for the player driver, relocates the driver (psiddrv.a65, an o65
 * object) there, copies the tune data to its load address and, at every
 * machine reset, plants an autostart block at $8000 that makes the
 * Kernal's reset routine jump into the driver. Also the tune selection,
 * the played-frame counter and the reports to the log "Zsid" or the
 * SID-player user interface.
 *
 * Callers: start-up (c64_load_psid through the command line), the machine
 * glue (psid_init_driver at start-up, psid_init_tune at every reset,
 * psid_increment_frames once per frame, the settings and options). */
#include "machine/psid.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/machine.h"
#include "app/main.h"
#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/zfile.h"
#include "host/ui.h"
#include "host/vsync.h"
#include "machine/mem.h"
#include "machine/o65.h"
#include "machine/psiddrv.h"

/* ------------------------------------------------------------------------ */
/* State */

#define PSID_V1_HEADER_SIZE 118
#define PSID_V2_HEADER_SIZE 124
#define PSID_TEXT_SIZE 32
#define PSID_MAX_DATA 65536

/* Flag bits of a version-2 header. */
#define PSID_FLAG_MUS 0x01      /* SIDPLAYER MUS data */
#define PSID_FLAG_PLAYSID 0x02  /* written for PlaySID's extended environment */
#define PSID_VIDEO(flags) (((flags) >> 2) & 3) /* 1 PAL, 2 NTSC */
#define PSID_MODEL(flags) (((flags) >> 4) & 3) /* 1 6581, 2 8580 */

/* The autostart block at $8000: cold-start vector (the driver), a zero
   warm-start vector and the Kernal's cartridge signature "CBM80". */
#define PSID_CART_BASE 0x8000
#define PSID_CART_SIZE 9

typedef struct psid_s {
    WORD version;                    /* 1 or 2 */
    WORD data_offset;                /* as in the header; not used for positioning */
    WORD load_addr;                  /* where the data goes */
    WORD init_addr;                  /* called with the song index in A */
    WORD play_addr;                  /* 0: the tune installs its own handler */
    WORD songs;                      /* number of tunes */
    WORD start_song;                 /* default tune, counted from 1 */
    DWORD speed;                     /* bit n for tune n+1 (bit 31 above 32): 1 = CIA1 timer */
    BYTE name[PSID_TEXT_SIZE];       /* texts, the last byte always 0 */
    BYTE author[PSID_TEXT_SIZE];
    BYTE copyright[PSID_TEXT_SIZE];
    WORD flags;                      /* 0 for version 1 */
    BYTE start_page;                 /* driver page; 0xFF: no space */
    BYTE max_pages;                  /* free pages from start_page */
    WORD reserved;                   /* stored */
    WORD data_size;                  /* tune data bytes */
    BYTE data[PSID_MAX_DATA];        /* the tune data as read */
    DWORD frames;                    /* frames played since the tune start */
} psid_t;

static psid_t *psid = nullptr;        /* the loaded file, or none */
static int psid_tune = 0;             /* "PSIDTune": 0 = start song */
static int psid_keep_env = 0;         /* "PSIDKeepEnv" */
static log_t psid_log = LOG_INVALID;  /* "Zsid" */

static void psid_free(void)
{
    delete psid;
    psid = nullptr;
}

static WORD psid_be16(const BYTE *p)
{
    return (WORD)((p[0] << 8) | p[1]);
}

static DWORD psid_be32(const BYTE *p)
{
    return ((DWORD)p[0] << 24) | ((DWORD)p[1] << 16) | ((DWORD)p[2] << 8) | p[3];
}

static int psid_resource_int(const char *name, int fallback)
{
    int value;
    if (resources_get_value(name, &value) < 0)
        return fallback;
    return value;
}

/* ------------------------------------------------------------------------ */
/* Loading */

/* Picks the longest run of free pages (the first among equals) for the
   driver. Pages in use: $00-$03 (zero page, stack, vectors), $A0-$BF
   (BASIC), $D0-$FF (I/O and Kernal) and those of the tune data; a data
   range that runs past $FFFF ends at page $FF. */
static void psid_find_free_pages(psid_t *p)
{
    int first_used = p->load_addr >> 8;
    int last_used = ((int)p->load_addr + (int)p->data_size - 1) >> 8;
    if (last_used > 0xFF)
        last_used = 0xFF;

    int best_start = 0xFF, best_length = 0;
    int run_start = 0, run_length = 0;
    for (int page = 0; page < 256; page++) {
        int used = page <= 0x03 || (page >= 0xA0 && page <= 0xBF) || page >= 0xD0
                   || (page >= first_used && page <= last_used);
        if (used) {
            run_length = 0;
            continue;
        }
        if (run_length == 0)
            run_start = page;
        run_length++;
        if (run_length > best_length) {
            best_start = run_start;
            best_length = run_length;
        }
    }
    p->start_page = (BYTE)best_start;
    p->max_pages = (BYTE)best_length;
}

/* Reads the file `name` behind `f` into `p`. 0; -1 when the content is
   no PSID file (reported, except for a short first read and a bad magic);
   -2 when the file cannot be read (reported with the system's reason). */
static int psid_read(FILE *f, const char *name, psid_t *p)
{
    BYTE header[PSID_V2_HEADER_SIZE];

    errno = 0;
    size_t first = fread(header, 1, 6, f);
    if (first == 0 && ferror(f)) {
        /* A directory opens, but cannot be read. */
        log_error(psid_log, "Cannot read `%s': %s.", name, strerror(errno != 0 ? errno : EIO));
        return -2;
    }
    if (first == 0) {
        log_error(psid_log, "`%s' is empty.", name);
        return -1;
    }
    if (first != 6)
        return -1;
    if (memcmp(header, "PSID", 4) != 0 && memcmp(header, "RSID", 4) != 0)
        return -1;

    p->version = psid_be16(header + 4);
    if (p->version != 1 && p->version != 2) {
        log_error(psid_log, "Unknown PSID version number: %d.", (int)p->version);
        return -1;
    }

    size_t header_size = p->version == 1 ? PSID_V1_HEADER_SIZE : PSID_V2_HEADER_SIZE;
    if (fread(header + 6, 1, header_size - 6, f) != header_size - 6) {
        log_error(psid_log, "Reading PSID header.");
        return -1;
    }

    p->data_offset = psid_be16(header + 6);
    p->load_addr = psid_be16(header + 8);
    p->init_addr = psid_be16(header + 10);
    p->play_addr = psid_be16(header + 12);
    p->songs = psid_be16(header + 14);
    p->start_song = psid_be16(header + 16);
    p->speed = psid_be32(header + 18);
    memcpy(p->name, header + 22, PSID_TEXT_SIZE);
    memcpy(p->author, header + 54, PSID_TEXT_SIZE);
    memcpy(p->copyright, header + 86, PSID_TEXT_SIZE);
    p->name[PSID_TEXT_SIZE - 1] = 0;
    p->author[PSID_TEXT_SIZE - 1] = 0;
    p->copyright[PSID_TEXT_SIZE - 1] = 0;
    p->frames = 0;
    if (p->version == 2) {
        p->flags = psid_be16(header + 118);
        p->start_page = header[120];
        p->max_pages = header[121];
        p->reserved = psid_be16(header + 122);
    } else {
        p->flags = 0;
        p->start_page = 0;
        p->max_pages = 0;
        p->reserved = 0;
    }

    if (p->flags & PSID_FLAG_MUS) {
        log_error(psid_log, "SIDPLAYER MUS files not supported.");
        return -1;
    }

    if (p->load_addr == 0) {
        BYTE addr[2];
        if (fread(addr, 1, 2, f) != 2) {
            log_error(psid_log, "Reading PSID load address.");
            return -1;
        }
        p->load_addr = (WORD)(addr[0] | (addr[1] << 8));
    }
    if (p->init_addr == 0)
        p->init_addr = p->load_addr;

    /* A full 64 KB read leaves the end of the file unseen, so at most
       65,535 data bytes pass. */
    size_t count = fread(p->data, 1, PSID_MAX_DATA, f);
    if (ferror(f)) {
        log_error(psid_log, "Reading PSID data.");
        return -1;
    }
    if (!feof(f)) {
        log_error(psid_log, "More than 64K PSID data.");
        return -1;
    }
    p->data_size = (WORD)count;

    if (p->start_page == 0)
        psid_find_free_pages(p);
    if (p->start_page == 0xFF || p->max_pages < 2) {
        log_error(psid_log, "No space for driver.");
        return -1;
    }
    return 0;
}

int psid_load_file(const char *filename)
{
    if (psid_log == LOG_INVALID)
        psid_log = log_open("Zsid");

    if (filename == nullptr)
        return -1;
    FILE *f = zfile_fopen(filename, "rb");
    if (f == nullptr) {
        log_error(psid_log, "Cannot open `%s': %s.", filename, strerror(errno));
        return -2;
    }

    psid_free();
    psid = new psid_t();

    int result = psid_read(f, filename, psid);
    zfile_fclose(f);
    if (result < 0) {
        psid_free();
        return result;
    }
    return 0;
}

int c64_load_psid(const char *name)
{
    if (name == nullptr)
        return -1;
    return psid_load_file(name);
}

/* ------------------------------------------------------------------------ */
/* Driver installation and tune start */

static WORD psid_driver_addr(void)
{
    return (WORD)(psid->start_page << 8);
}

void psid_init_driver(void)
{
    if (psid == nullptr)
        return;

    /* The file's video standard and SID model; a change of the standard
       requests a hard reset, which powers RAM up at once, before the
       writes below. */
    if (!psid_keep_env) {
        switch (PSID_VIDEO(psid->flags)) {
        case 1:
            resources_set_value("MachineVideoStandard", -1);
            break;
        case 2:
            resources_set_value("MachineVideoStandard", -2);
            break;
        default:
            break;
        }
        switch (PSID_MODEL(psid->flags)) {
        case 1:
            resources_set_value("SidModel", 0);
            break;
        case 2:
            resources_set_value("SidModel", 1);
            break;
        default:
            break;
        }
    }

    for (unsigned int addr = 0; addr < 0x0800; addr++)
        mem_ram_store((WORD)addr, 0);

    WORD driver = psid_driver_addr();
    std::vector<BYTE> object(psiddrv_object, psiddrv_object + psiddrv_object_size);
    BYTE *text = object.data();
    int text_length = (int)object.size();
    if (o65_relocate(&text, &text_length, driver) != 1) {
        log_error(psid_log, "Relocation.");
        psid_tune = 0;
        psid_free();
        return;
    }

    for (int i = 0; i < text_length; i++)
        mem_ram_store((WORD)(driver + i), text[i]);

    for (unsigned int i = 0; i < psid->data_size; i++)
        mem_ram_store((WORD)(psid->load_addr + i), psid->data[i]);

    int pal = psid_resource_int("MachineVideoStandard", -1) == -1;
    mem_ram_store((WORD)(driver + PSIDDRV_TUNE), 0);
    mem_ram_store((WORD)(driver + PSIDDRV_SONGS), (BYTE)(psid->songs & 0xFF));
    mem_ram_store((WORD)(driver + PSIDDRV_LOAD), (BYTE)(psid->load_addr & 0xFF));
    mem_ram_store((WORD)(driver + PSIDDRV_LOAD + 1), (BYTE)(psid->load_addr >> 8));
    mem_ram_store((WORD)(driver + PSIDDRV_INIT), (BYTE)(psid->init_addr & 0xFF));
    mem_ram_store((WORD)(driver + PSIDDRV_INIT + 1), (BYTE)(psid->init_addr >> 8));
    mem_ram_store((WORD)(driver + PSIDDRV_PLAY), (BYTE)(psid->play_addr & 0xFF));
    mem_ram_store((WORD)(driver + PSIDDRV_PLAY + 1), (BYTE)(psid->play_addr >> 8));
    for (int i = 0; i < 4; i++)
        mem_ram_store((WORD)(driver + PSIDDRV_SPEED + i), (BYTE)(psid->speed >> (8 * i)));
    mem_ram_store((WORD)(driver + PSIDDRV_PAL), (BYTE)pal);
}

void psid_init_tune(void)
{
    if (psid == nullptr)
        return;

    psid->frames = 0;
    WORD driver = psid_driver_addr();

    log_message(psid_log, "driver=$%04X, image=$%04X-$%04X, init=$%04X, play=$%04X",
                (unsigned int)driver, (unsigned int)psid->load_addr,
                (unsigned int)(psid->load_addr + psid->data_size - 1),
                (unsigned int)psid->init_addr, (unsigned int)psid->play_addr);

    int sync = psid_resource_int("MachineVideoStandard", -1);
    int model = psid_resource_int("SidModel", 0);

    int tune = psid_tune;
    if (tune == 0) {
        tune = psid->start_song;
    } else if (tune < 1 || tune > psid->songs) {
        log_warning(psid_log, "Tune out of range.");
        tune = psid->start_song;
    }

    if (psid->flags & PSID_FLAG_PLAYSID)
        log_warning(psid_log, "Image is PlaySID specific - trying anyway.");

    /* Tunes above 32 share the top bit. */
    int bit = tune > 32 ? 31 : tune - 1;
    const char *source = (bit >= 0 && (psid->speed >> bit) & 1) ? "CIA 1" : "VICII";
    char irq[32];
    if (psid->play_addr == 0)
        snprintf(irq, sizeof irq, "custom (%s ?)", source);
    else
        snprintf(irq, sizeof irq, "%s", source);

    if (console_mode) {
        log_message(psid_log, "Name: %s", (const char *)psid->name);
        log_message(psid_log, "Author: %s", (const char *)psid->author);
        log_message(psid_log, "Copyright: %s", (const char *)psid->copyright);
        log_message(psid_log, "Using %s sync", sync == -1 ? "PAL" : "NTSC");
        log_message(psid_log, "Using %s emulation", model != 0 ? "MOS8580" : "MOS6581");
        log_message(psid_log, "Using %s interrupt", irq);
        log_message(psid_log, "Playing tune %d out of %d (default=%d)", tune, (int)psid->songs,
                    (int)psid->start_song);
    } else {
        ui_zsid_set_name((const char *)psid->name);
        ui_zsid_set_author((const char *)psid->author);
        ui_zsid_set_release_info((const char *)psid->copyright);
        ui_zsid_set_sync(sync);
        ui_zsid_set_model(model);
        ui_zsid_set_irq(irq);
        ui_zsid_set_tune(tune);
        ui_zsid_set_default_tune(psid->start_song);
        ui_zsid_set_number_of_tunes(psid->songs);
        ui_zsid_display_time(0);
    }

    /* The driver keeps what the block covers and puts it back first. */
    static const BYTE block_tail[PSID_CART_SIZE - 2] = {0, 0, 0xC3, 0xC2, 0xCD, 0x38, 0x30};
    for (int i = 0; i < PSID_CART_SIZE; i++) {
        WORD at = (WORD)(PSID_CART_BASE + i);
        mem_ram_store((WORD)(driver + PSIDDRV_SAVED + i), mem_ram_read(at));
        BYTE value = i == 0 ? (BYTE)(driver & 0xFF) : i == 1 ? (BYTE)(driver >> 8) : block_tail[i - 2];
        mem_ram_store(at, value);
    }
    mem_ram_store((WORD)(driver + PSIDDRV_TUNE), (BYTE)(tune & 0xFF));
}

/* ------------------------------------------------------------------------ */
/* Tunes and frames */

void psid_set_tune(int tune)
{
    if (tune == -1) {
        psid_tune = 0;
        psid_free();
    } else {
        psid_tune = tune;
    }
}

int psid_get_tunes(int *default_tune)
{
    if (psid == nullptr) {
        if (default_tune)
            *default_tune = 0;
        return 0;
    }
    if (default_tune)
        *default_tune = psid->start_song;
    return psid->songs;
}

DWORD psid_increment_frames(void)
{
    if (psid == nullptr)
        return 0;
    return ++psid->frames;
}

DWORD psid_play_seconds(DWORD frames, DWORD cycles_per_frame, DWORD cycles_per_second)
{
    if (cycles_per_second == 0)
        return 0;
    return (DWORD)((uint64_t)frames * cycles_per_frame / cycles_per_second);
}

/* ------------------------------------------------------------------------ */
/* Settings and options */

static int psid_set_keep_env(int value, void *param)
{
    psid_keep_env = value;
    return 0;
}

static int psid_set_tune_resource(int value, void *param)
{
    psid_tune = value == -1 ? 0 : value;
    vsync_suspend_speed_eval();
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    return 0;
}

static const resource_t psid_resources[] = {
    {"PSIDKeepEnv", RESOURCE_INT, 0, &psid_keep_env, psid_set_keep_env, nullptr},
    {"PSIDTune", RESOURCE_INT, 0, &psid_tune, psid_set_tune_resource, nullptr},
    RESOURCE_LIST_END};

int psid_resources_init(void)
{
    return resources_register(psid_resources);
}

static int psid_option_player_mode(const char *param, void *extra_param)
{
    zsid_mode = 1;
    return 0;
}

static int psid_option_keepenv(const char *param, void *extra_param)
{
    psid_keep_env = 1;
    return 0;
}

static int psid_option_tune(const char *param, void *extra_param)
{
    psid_tune = param ? (int)strtol(param, nullptr, 10) : 0;
    return 0;
}

static const cmdline_option_t psid_cmdline_options[] = {
    {"-pal", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard", -1, nullptr,
     "Use PAL sync factor"},
    {"-ntsc", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard", -2, nullptr,
     "Use NTSC sync factor"},
    {"-ntscold", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard", -3, nullptr,
     "Use old NTSC sync factor"},
    {"-zsid", OPTION_CALLS_FUNCTION, 0, psid_option_player_mode, nullptr, nullptr, 0, nullptr,
     "SID player mode"},
    {"-keepenv", OPTION_CALLS_FUNCTION, 0, psid_option_keepenv, nullptr, nullptr, 0, nullptr,
     "Override PSID settings for Video standard and SID model"},
    {"-tune", OPTION_CALLS_FUNCTION, 1, psid_option_tune, nullptr, nullptr, 0, "<number>",
     "Specify PSID tune <number>"},
    CMDLINE_LIST_END};

int psid_cmdline_options_init(void)
{
    return cmdline_register_options(psid_cmdline_options);
}
