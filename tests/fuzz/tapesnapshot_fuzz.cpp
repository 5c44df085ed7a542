/* tapesnapshot_fuzz.cpp - the cassette port's snapshot modules read from
 * any bytes: "TAPIMAGE" (a whole TAP put into a temporary file and
 * attached), "TAPE" (the tape's position and format fields) and
 * "DATASETTE" (the deck), over a TAP attached beforehand; then the deck
 * reads durations forward and backward from wherever the modules left it,
 * and plays on its alarm for a while. Seeds: snapshots the modules' own
 * writers make of a tape playing, paused in a long pause and rewinding,
 * with the image and without. */
#include "fuzzsupport.h"

#include <cstdio>
#include <string>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/snapshot.h"
#include "machine/maincpu.h"
#include "storage/datasette.h"
#include "storage/tape.h"
#include "storage/tapesnapshot.h"
#include "support/tapencoder.h"

#define TAPESNAP_FUZZ_GAPS 64       /* durations read each way */
#define TAPESNAP_FUZZ_ALARMS 256    /* alarms run afterwards */

static std::string tapesnap_tape_path;

/* The TAP in the port before a module is read. */
static const std::string &tapesnap_tape(void)
{
    if (tapesnap_tape_path.empty()) {
        TapEncoder enc(1);
        enc.header_leader = 200;
        enc.data_leader = 50;
        enc.pulse(TapEncoder::SHORT, 20);
        enc.overflow(250000);
        enc.cbm_program("SNAP", 0x0801, tapencoder_pattern(40, 1));
        enc.overflow(0);
        enc.pulse(TapEncoder::LONG, 20);
        /* Beside the scratch input, which fuzz_input_file names. */
        std::string input = fuzz_input_file((const uint8_t *)"", 0, ".tmp");
        std::string dir = input.substr(0, input.rfind('/'));
        fuzz_write(dir, "tape.tap", enc.file());
        tapesnap_tape_path = dir + "/tape.tap";
    }
    return tapesnap_tape_path;
}

static void tapesnap_run_alarms(unsigned int count)
{
    for (unsigned int i = 0; i < count; i++) {
        cycle_count_t next = alarm_context_next_pending_clk(maincpu_alarm_context);
        if (next == ALARM_NONE_PENDING)
            break;
        if (next > maincpu_clk)
            maincpu_clk = next;
        alarm_context_dispatch(maincpu_alarm_context, maincpu_clk);
    }
}

/* ------------------------------------------------------------------------
 * Seeds */

static int tapesnap_write(const std::string &path, int save_image)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64");
    if (s == nullptr)
        return -1;
    if (tape_snapshot_write_module(s, save_image) < 0) {
        snapshot_abort(s);
        return -1;
    }
    return snapshot_close(s);
}

static int write_seeds(const std::string &dir)
{
    int rc = 0;
    if (tape_image_attach(1, tapesnap_tape().c_str()) < 0)
        return 1;
    datasette_control(DATASETTE_CONTROL_START);
    datasette_set_motor(1);
    tapesnap_run_alarms(10);
    rc |= tapesnap_write(dir + "/playing.zsn", 0);
    rc |= tapesnap_write(dir + "/image.zsn", 1);
    tapesnap_run_alarms(12);
    rc |= tapesnap_write(dir + "/pause.zsn", 0);
    datasette_control(DATASETTE_CONTROL_REWIND);
    tapesnap_run_alarms(3);
    rc |= tapesnap_write(dir + "/rewind.zsn", 1);
    tape_image_detach(1);
    return rc != 0 ? 1 : 0;
}

/* ------------------------------------------------------------------------
 * One input */

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz_init(argc, argv, FUZZ_START_MACHINE, write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* The tape first: its name comes from the scratch file's, which the
       input's then replaces. */
    std::string tape = tapesnap_tape();
    const char *path = fuzz_input_file(data, size, ".zsn");
    if (tape_image_attach(1, tape.c_str()) < 0)
        return 0;
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path, &major, &minor, "C64");
    if (s != nullptr) {
        tape_snapshot_read_module(s);
        snapshot_close(s);
    }
    for (int i = 0; i < TAPESNAP_FUZZ_GAPS; i++)
        datasette_read_gap(1);
    for (int i = 0; i < 2 * TAPESNAP_FUZZ_GAPS; i++)
        datasette_read_gap(-1);
    datasette_set_motor(1);
    tapesnap_run_alarms(TAPESNAP_FUZZ_ALARMS);
    datasette_set_motor(0);

    /* A tape the modules brought in goes away with its temporary file. */
    const char *name = tape_get_file_name();
    std::string attached = name != nullptr ? name : "";
    tape_image_detach(1);
    if (!attached.empty() && attached != tape)
        remove(attached.c_str());
    return 0;
}
