/* fdc_fuzz.cpp - any file as a snapshot holding the "FDC0" module of the
 * disk controller of an 8050 with a D80 in each mechanism. Whatever the
 * module let in, the controller then runs its alarm for a few steps on
 * shared RAM that the input's last 256 bytes fill as a DOS would, jobs,
 * headers and zone tables included: track and sector numbers of any
 * value, formats of either side, code the controller is told to run.
 * Seeds: modules the controller's own writer made at each step of its
 * start-up and while it runs, each followed by a page of jobs. */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/fdc.h"
#include "framework/alarm.h"
#include "framework/lib.h"
#include "framework/snapshot.h"
#include "storage/diskimage.h"

#define FDC_FUZZ_ALARMS 8 /* alarms run after each module */

static drive_context_t *fuzz_drv;
static diskimage_t fuzz_images[2];

static void fuzz_run_alarms(unsigned int count)
{
    alarm_context_t *alarms = fuzz_drv->cpu->alarms;
    for (unsigned int i = 0; i < count; i++) {
        cycle_count_t next = alarm_context_next_pending_clk(alarms);
        if (next == ALARM_NONE_PENDING)
            break;
        if (next > *fuzz_drv->clock)
            *fuzz_drv->clock = next;
        alarm_context_dispatch(alarms, *fuzz_drv->clock);
    }
}

/* ------------------------------------------------------------------------
 * Seeds */

/* The shared RAM's page from $0100 of a DOS that posted a job of each
   kind on both mechanisms, with the 8050's zone tables. */
static std::string fuzz_jobs_page(void)
{
    std::string page(0x100, '\0');
    static const BYTE jobs[FDC_SLOTS] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0,
                                         0x81, 0x91, 0xA1, 0xE1, 0xF1, 0x82, 0x80};
    for (unsigned int i = 0; i < FDC_SLOTS; i++) {
        page[FDC_RAM_JOBS - 0x100 + i] = (char)jobs[i];
        std::string header = {0, 0, (char)(1 + 5 * i), (char)i};
        page.replace(FDC_RAM_HEADERS - 0x100 + 8 * i, 4, header);
    }
    static const BYTE zones[] = {23, 25, 27, 29};
    static const BYTE limits[] = {78, 65, 54, 40, 155, 142, 131, 117};
    page.replace(FDC_RAM_ZONE_SECTORS - 0x100, 4, (const char *)zones, 4);
    page.replace(FDC_RAM_ZONE_TRACKS - 0x100, 8, (const char *)limits, 8);
    page[FDC_RAM_SIDES - 0x100] = 2;
    return page;
}

/* The module in a snapshot of its own, the page of jobs behind it. */
static int fuzz_write_seed(const std::string &path)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    if (s == nullptr)
        return -1;
    if (fdc_snapshot_write_module(s, 0) < 0) {
        snapshot_abort(s);
        return -1;
    }
    if (snapshot_close(s) < 0)
        return -1;
    FILE *f = fopen(path.c_str(), "ab");
    if (f == nullptr)
        return -1;
    std::string page = fuzz_jobs_page();
    int rc = fwrite(page.data(), 1, page.size(), f) == page.size() ? 0 : -1;
    return fclose(f) == 0 ? rc : -1;
}

/* The controller's module after each start-up step (the DOS clearing the
   handshake byte each time) and after two scans. */
static int write_seeds(const std::string &dir)
{
    *fuzz_drv->clock = 6;
    fdc_reset(0, DRIVE_TYPE_8050);
    for (unsigned int step = 0; step < 6; step++) {
        fuzz_run_alarms(1);
        fuzz_drv->cpu_data->ram[FDC_RAM_HANDSHAKE] = 0;
        if (fuzz_write_seed(dir + "/step" + std::to_string(step) + ".zsn") < 0)
            return -1;
    }
    return 0;
}

/* ------------------------------------------------------------------------
 * The input */

/* A new D80 in a scratch file for each mechanism. */
static void fuzz_attach(unsigned int unit)
{
    diskimage_t *image = &fuzz_images[unit - 8];
    std::string input = fuzz_input_file((const uint8_t *)"", 0, ".tmp");
    std::string path = input.substr(0, input.rfind('/')) + "/mech" + std::to_string(unit) + ".d80";
    if (diskimage_create(path.c_str(), DISKIMAGE_TYPE_D80) < 0)
        return;
    diskimage_media_create(image);
    diskimage_set_name(image, lib_strdup(path.c_str()));
    if (diskimage_open(image) == 0)
        fdc_attach_image(image, unit);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_drives_init();
    fuzz_drv = drive_contexts[0];
    fuzz_drv->drive->type = DRIVE_TYPE_8050;
    fdc_init(fuzz_drv);
    fuzz_init(argc, argv, FUZZ_START_NOTHING, write_seeds);
    *fuzz_drv->clock = 6;
    fdc_reset(0, DRIVE_TYPE_8050);
    fuzz_attach(8);
    fuzz_attach(9);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *name = fuzz_input_file(data, size, ".zsn");
    BYTE major, minor;
    snapshot_t *s = snapshot_open(name, &major, &minor, "C64");
    if (s == nullptr)
        return 0;
    int rc = fdc_snapshot_read_module(s, 0);
    snapshot_close(s);
    if (rc < 0)
        return 0;

    /* The input's last bytes as the DOS's side of the shared RAM, from the
       handshake byte over the jobs and headers to the zone tables. */
    BYTE *ram = fuzz_drv->cpu_data->ram;
    size_t n = size < 0x100 ? size : 0x100;
    memcpy(ram + FDC_RAM_HANDSHAKE, data + size - n, n);
    fuzz_run_alarms(FDC_FUZZ_ALARMS);
    return 0;
}
