/* tapesnapshot.cpp - the cassette port's snapshot modules, written after
 * the machine's own: "TAPIMAGE" (1.0), the whole TAP file, only when the
 * snapshot saves its images; "TAPE" (1.0), the tape's state and position;
 * then the deck's "DATASETTE". Reading a "TAPIMAGE" puts the file into a
 * new temporary file, which is attached to the cassette port. */
#include "storage/tapesnapshot.h"

#include <cstdio>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "host/host.h"
#include "storage/datasette.h"
#include "storage/tap.h"
#include "storage/tape.h"

// One version pair serves both the "TAPIMAGE" and the "TAPE" module, on writing as well as in the
// newer check, so raising it for one raises it for the other.
#define TAPE_SNAP_MAJOR 1
#define TAPE_SNAP_MINOR 0
#define TAPE_SNAP_PIECE 256 /* bytes copied at a time */
// Must equal the unit number in tape.cpp, where attaching or detaching any other unit is refused
// with -1.
#define TAPE_UNIT 1

static log_t tape_snapshot_log = LOG_INVALID;

// Both public entry points call this first, so the helpers can log without checking; the handle is
// kept for later calls.
static void tape_snapshot_log_open(void)
{
    if (tape_snapshot_log == LOG_INVALID)
        tape_snapshot_log = log_open("Tape");
}

static int tape_snapshot_newer(BYTE major, BYTE minor)
{
    return major > TAPE_SNAP_MAJOR || (major == TAPE_SNAP_MAJOR && minor > TAPE_SNAP_MINOR);
}

/* ------------------------------------------------------------------------
 * "TAPIMAGE"
 * ------------------------------------------------------------------------ */

/* Copies the file's `length` bytes from its start into the module. */
static int tape_snapshot_copy_out(snapshot_module_t *m, FILE *f, long length)
{
    BYTE piece[TAPE_SNAP_PIECE];
    while (length > 0) {
        size_t n = length < TAPE_SNAP_PIECE ? (size_t)length : TAPE_SNAP_PIECE;
        // A read shorter than asked counts as failure, because the module's length field has
        // already promised the full count.
        if (fread(piece, 1, n, f) != n
            || snapshot_module_write_byte_array(m, piece, (unsigned int)n) < 0) {
            log_error(tape_snapshot_log, "Cannot write tap image");
            return -1;
        }
        length -= (long)n;
    }
    return 0;
}

// Borrows the attached tape's own open stream instead of opening the file again. The stream
// position is therefore noted first and put back after the copy, so that taking a snapshot does
// not move the stream under its other users.
static int tap_snapshot_write_image(snapshot_t *s, tap_t *tap)
{
    if (tap == nullptr || tap->stream == nullptr) {
        log_error(tape_snapshot_log, "Cannot open tapfile for reading");
        return -1;
    }
    FILE *f = tap->stream;
    long pos = ftell(f);
    if (pos < 0 || fseek(f, 0, SEEK_END) != 0) {
        log_error(tape_snapshot_log, "Cannot move to end of tapfile");
        return -1;
    }
    long length = ftell(f);
    // The length is stored as a 32-bit value, so a larger file is refused. The seek to the start
    // also makes reading legal if the stream was last written to, as C requires a repositioning
    // between the two on an update stream.
    if (length < 0 || length > 0xFFFFFFFFL || fseek(f, 0, SEEK_SET) != 0) {
        log_error(tape_snapshot_log, "Cannot move to beginning of tapfile");
        fseek(f, pos, SEEK_SET);
        return -1;
    }

    snapshot_module_t *m = snapshot_module_create(s, "TAPIMAGE", TAPE_SNAP_MAJOR, TAPE_SNAP_MINOR);
    int rc = m == nullptr ? -1 : 0;
    if (rc == 0) {
        if (snapshot_module_write_dword(m, (DWORD)length) < 0)
            log_error(tape_snapshot_log, "Cannot write size of tap image");
        rc = tape_snapshot_copy_out(m, f, length);
        if (snapshot_module_close(m) < 0)
            rc = -1;
    }
    // Reached whether or not the module could be created and filled, so a failed snapshot leaves
    // the stream where it was too.
    fseek(f, pos, SEEK_SET);
    return rc;
}

/* The module's bytes into a new temporary file, which is attached. */
static int tap_snapshot_read_image(snapshot_t *s)
{
    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "TAPIMAGE", &major, &minor);
    // No image in the snapshot is not an error: the tape attached at this moment stays, and the
    // "TAPE" module is then checked against it.
    if (m == nullptr)
        return 0;
    if (tape_snapshot_newer(major, minor))
        log_error(tape_snapshot_log, "Snapshot module version (%d.%d) newer than %d.%d.", major,
                  minor, TAPE_SNAP_MAJOR, TAPE_SNAP_MINOR);

    DWORD length;
    /* The length is the module's own claim: it must fit in what it holds. */
    if (snapshot_module_read_dword(m, &length) < 0
        || (unsigned long)length > snapshot_module_bytes_left(m)) {
        log_error(tape_snapshot_log, "Tape image in snapshot is damaged.");
        snapshot_module_close(m);
        return -1;
    }

    // The name is an allocated string that every path below must free.
    char *name = host_tmp_name();
    if (name == nullptr) {
        log_error(tape_snapshot_log, "Could not create temporary filename");
        snapshot_module_close(m);
        return -1;
    }
    FILE *f = fopen(name, "wb");
    int rc = f == nullptr ? -1 : 0;
    BYTE piece[TAPE_SNAP_PIECE];
    // When the open failed, rc is already -1 and the loop is skipped, so the null stream is never
    // written to. A piece is never larger than what is left, so the unsigned count ends exactly at
    // 0.
    for (DWORD left = length; rc == 0 && left > 0;) {
        unsigned int n = left < TAPE_SNAP_PIECE ? (unsigned int)left : TAPE_SNAP_PIECE;
        if (snapshot_module_read_byte_array(m, piece, n) < 0 || fwrite(piece, 1, n, f) != n)
            rc = -1;
        left -= n;
    }
    // Closing flushes buffered bytes, so a full disk may show only here. It must also come before
    // the attach, which opens the file again by name.
    if (f != nullptr && fclose(f) != 0)
        rc = -1;
    snapshot_module_close(m);
    if (rc < 0) {
        log_error(tape_snapshot_log, "Could not create temporary file");
        log_error(tape_snapshot_log, "filename=%s", name);
        remove(name);
        lib_free(name);
        return -1;
    }
    // Attaching opens the image by content and gives unit 1 a fresh tap_t, which the "TAPE" fields
    // fill in later. It keeps its own copy of the name, so this one can be freed; during event
    // playback it answers -1 and the restore fails.
    rc = tape_image_attach(TAPE_UNIT, name);
    lib_free(name);
    return rc;
}

/* ------------------------------------------------------------------------
 * "TAPE"
 * ------------------------------------------------------------------------ */

static int tap_snapshot_write_fields(snapshot_module_t *m, const tap_t *tap)
{
    if (snapshot_module_write_dword(m, (DWORD)tap->size) < 0
        || snapshot_module_write_byte(m, tap->version) < 0
        || snapshot_module_write_byte(m, tap->system) < 0
        || snapshot_module_write_dword(m, (DWORD)tap->current_file_pos) < 0
        || snapshot_module_write_dword(m, (DWORD)tap->data_offset) < 0
        || snapshot_module_write_dword(m, (DWORD)tap->deck_position) < 0
        || snapshot_module_write_dword(m, (DWORD)tap->tape_length) < 0
        || snapshot_module_write_dword(m, (DWORD)tap->counter) < 0
        || snapshot_module_write_dword(m, (DWORD)tap->deck_mode) < 0
        || snapshot_module_write_dword(m, (DWORD)tap->read_only) < 0
        || snapshot_module_write_dword(m, (DWORD)tap->changed) < 0)
        return -1;
    return 0;
}

/* The fields checked as far as the deck depends on them: a button it
   knows, the pulse data behind the header. */
static int tap_snapshot_read_fields(snapshot_module_t *m, tap_t *tap)
{
    // Everything is read into locals and checked before the first assignment, so a short or
    // damaged module leaves the tap_t as it was.
    DWORD size, pos, offset, position, length, counter, mode, read_only, changed;
    BYTE version, system;
    if (snapshot_module_read_dword(m, &size) < 0 || snapshot_module_read_byte(m, &version) < 0
        || snapshot_module_read_byte(m, &system) < 0 || snapshot_module_read_dword(m, &pos) < 0
        || snapshot_module_read_dword(m, &offset) < 0
        || snapshot_module_read_dword(m, &position) < 0
        || snapshot_module_read_dword(m, &length) < 0
        || snapshot_module_read_dword(m, &counter) < 0
        || snapshot_module_read_dword(m, &mode) < 0
        || snapshot_module_read_dword(m, &read_only) < 0
        || snapshot_module_read_dword(m, &changed) < 0)
        return -1;
    // Sizes and positions are signed longs in tap_t but travel as 32-bit unsigned values; any from
    // 0x80000000 up, such as 0xFFFFFFFF for -1, is refused as negative.
    if (mode > DATASETTE_CONTROL_RECORD || offset < TAP_HDR_SIZE || (int32_t)size < 0
        || (int32_t)pos < 0 || (int32_t)position < 0 || (int32_t)length < 0) {
        log_error(tape_snapshot_log, "Tape state in snapshot is damaged.");
        return -1;
    }
    tap->size = (long)size;
    tap->version = version;
    tap->system = system;
    tap->current_file_pos = (long)pos;
    tap->data_offset = (long)offset;
    tap->deck_position = (long)position;
    tap->tape_length = (long)length;
    // Keeps the counter within its three digits: a stored 1234 becomes 234.
    tap->counter = (int)(counter % 1000);
    tap->deck_mode = (int)mode;
    /* A file opened read-only stays so, whatever the snapshot says. */
    tap->read_only = tap->read_only || read_only != 0;
    // Carried over because tap_close writes the pulse data size into the header only for a changed
    // file.
    tap->changed = changed != 0;
    return 0;
}

// An empty port writes no module at all and succeeds; the reader takes the missing "TAPE" as an
// empty port. For a T64 only the two leading bytes are written, even when images are to be saved.
int tape_snapshot_write_module(snapshot_t *s, int save_image)
{
    tape_snapshot_log_open();
    tape_image_t *tape = tape_get_image();
    if (tape == nullptr || tape->name == nullptr)
        return 0;
    tap_t *tap = tape->type == TAPE_TYPE_TAP ? (tap_t *)tape->data : nullptr;
    if (tap != nullptr && save_image && tap_snapshot_write_image(s, tap) < 0)
        return -1;

    snapshot_module_t *m = snapshot_module_create(s, "TAPE", TAPE_SNAP_MAJOR, TAPE_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    if (snapshot_module_write_byte(m, (BYTE)tape->read_only) < 0
        || snapshot_module_write_byte(m, (BYTE)tape->type) < 0
        || (tap != nullptr && tap_snapshot_write_fields(m, tap) < 0)) {
        snapshot_module_close(m);
        return -1;
    }
    if (snapshot_module_close(m) < 0)
        return -1;
    return datasette_snapshot_write_module(s);
}

// The order matters: the image is attached first, so that the "TAPE" fields land in the new tap_t,
// and the deck's module is read last, on top of that state.
int tape_snapshot_read_module(snapshot_t *s)
{
    tape_snapshot_log_open();
    if (tap_snapshot_read_image(s) < 0)
        return -1;

    BYTE major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "TAPE", &major, &minor);
    if (m == nullptr) {
        tape_image_detach(TAPE_UNIT);
        return 0;
    }
    if (tape_snapshot_newer(major, minor))
        log_error(tape_snapshot_log, "Snapshot module version (%d.%d) newer than %d.%d.", major,
                  minor, TAPE_SNAP_MAJOR, TAPE_SNAP_MINOR);

    tape_image_t *tape = tape_get_image();
    BYTE read_only, type;
    int rc = 0;
    if (snapshot_module_read_byte(m, &read_only) < 0 || snapshot_module_read_byte(m, &type) < 0) {
        // The type has to match before tape->data is cast to tap_t, since a T64 keeps a different
        // record there.
        rc = -1;
    } else if (tape == nullptr || tape->name == nullptr || type != tape->type) {
        log_error(tape_snapshot_log, "No tape image attached or type not correct.");
        rc = -1;
    } else {
        // Read-only access can be added by the snapshot but not lifted.
        tape->read_only = tape->read_only || read_only != 0;
        if (tape->type == TAPE_TYPE_TAP)
            rc = tap_snapshot_read_fields(m, (tap_t *)tape->data);
    }
    snapshot_module_close(m);
    if (rc < 0)
        return -1;
    return datasette_snapshot_read_module(s);
}
