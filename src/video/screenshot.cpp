/* screenshot.cpp - screenshots of a canvas: the video chip describes its
 * screen (through the machine, c64_screenshot), this module completes the
 * description (output size, colour map, line converter) and hands it to a
 * graphics-output driver. A driver with a record operation could record one
 * picture per frame (screenshot_record, called by the machine's frame
 * hook); the BMP driver has none, so no recording ever starts. */
#include "video/screenshot.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "host/ui.h"
#include "machine/c64.h"
#include "video/videocolor.h"

#include <cstring>

/* ------------------------------------------------------------------------
 * State */

static log_t screenshot_log = LOG_INVALID;                 /* "Screenshot" */
// Set together with recording_canvas when a driver with a record operation saves, and cleared with
// it when recording stops. Non-null means that a recording is active.
static gfxoutput_driver_t *recording_driver = nullptr;     /* the active recording */
static canvas_t *recording_canvas = nullptr;

/* ------------------------------------------------------------------------
 * Description */

void screenshot_convert_line(screenshot_t *screenshot, BYTE *dest, int line, int mode)
{
    if (line < 0 || (unsigned int)line > screenshot->height) {
        log_error(screenshot_log, "Invalild line `%i' request.", line);
        return;
    }
    // Mode 0 writes one palette index per pixel, mode 1 four bytes: red, green, blue and a zero.
    // dest must hold width or 4 * width bytes accordingly, and mode 1 needs a palette.
    if (mode != 0 && mode != 1) {
        log_error(screenshot_log, "Invalid mode %i.", mode);
        return;
    }
    const BYTE *src = screenshot->draw_buffer +
                      (size_t)((unsigned int)line + screenshot->y_offset) * screenshot->size_height *
                          screenshot->draw_buffer_line_size +
                      screenshot->x_offset;
    for (unsigned int i = 0; i < screenshot->width; i++) {
        // Stepping by size_width takes one buffer pixel per output pixel, undoing horizontal
        // doubling. The map turns the chip's colour index into a palette index.
        BYTE index = screenshot->color_map[src[i * screenshot->size_width]];
        if (mode == 0) {
            dest[i] = index;
        } else {
            const palette_entry_t *e = &screenshot->palette->entries[index];
            dest[4 * i] = e->red;
            dest[4 * i + 1] = e->green;
            dest[4 * i + 2] = e->blue;
            dest[4 * i + 3] = 0;
        }
    }
}

/* Completes the chip's description: output size, colour map, converter.
   The colour map is new memory. */
static void screenshot_complete(screenshot_t *screenshot, canvas_t *canvas)
{
    // Rounds down to a multiple of four: 387 becomes 384.
    screenshot->width = screenshot->max_width & ~3u;
    screenshot->height = screenshot->last_displayed_line - screenshot->first_displayed_line;
    screenshot->y_offset = screenshot->first_displayed_line;
    // The zero fill matters: an index without a mapping below reads palette entry 0. The caller
    // has to free this map once the driver is done.
    screenshot->color_map = (BYTE *)lib_calloc(256, 1);
    screenshot->convert_line = screenshot_convert_line;

    unsigned int entries = screenshot->palette ? screenshot->palette->num_entries : 0;
    unsigned int count = 0;
    // Only with PAL emulation on and no external palette can the palette be a mixing one;
    // otherwise count stays 0 and the one-to-one map is used.
    if (canvas != nullptr && canvas->render_config != nullptr && canvas->render_config->palette_desc != nullptr &&
        !canvas->render_config->external_palette && palette_pal_emulation_enabled())
        count = canvas->render_config->palette_desc->count;
    // The size test confirms that the palette really has one entry per colour pair. With at most
    // 16 colours the largest entry is 15 * 16 + 15 = 255, which still fits a BYTE. Colour 6 of 16
    // maps to 102.
    if (count > 0 && count <= 16 && entries == count * count) {
        /* The PAL mixing palette: colour j unmixed is entry j * count + j. */
        for (unsigned int j = 0; j < count; j++)
            screenshot->color_map[j] = (BYTE)(j * count + j);
    } else {
        for (unsigned int i = 0; i < entries && i < 256; i++)
            screenshot->color_map[i] = (BYTE)i;
    }
}

/* ------------------------------------------------------------------------
 * Saving and recording */

int screenshot_save_described(const char *drvname, const char *filename, screenshot_t *screenshot,
                              canvas_t *canvas)
{
    gfxoutput_driver_t *driver = gfxoutput_get_driver(drvname);
    if (driver == nullptr)
        return -1;
    // There is one recording state for the whole module, so a driver that is already recording
    // can't be started again.
    if (recording_driver != nullptr && recording_driver == driver) {
        ui_report_error("Sorry. Multiple recording is not supported.");
        return -1;
    }
    // For a driver that can record, saving also starts the recording; the save call below then
    // runs for it as for the others.
    if (driver->record != nullptr) {
        recording_driver = driver;
        recording_canvas = canvas;
    }
    screenshot_complete(screenshot, canvas);
    int result = driver->save(screenshot, filename);
    // The map is freed before the result is checked, so a failed save releases it too. The pointer
    // is cleared because the description belongs to the caller and outlives this call.
    lib_free(screenshot->color_map);
    screenshot->color_map = nullptr;
    if (result < 0) {
        log_error(screenshot_log, "Saving failed...");
        return -1;
    }
    return 0;
}

int screenshot_save(const char *drvname, const char *filename, canvas_t *canvas)
{
    screenshot_t screenshot;
    // Zeroing first gives defined values to fields that the machine does not fill in.
    memset(&screenshot, 0, sizeof screenshot);
    // An unknown driver is refused before the machine is asked for its screen.
    if (gfxoutput_get_driver(drvname) == nullptr)
        return -1;
    if (c64_screenshot(&screenshot, canvas) < 0) {
        log_error(screenshot_log, "Retrieving screen geometry failed.");
        return -1;
    }
    return screenshot_save_described(drvname, filename, &screenshot, canvas);
}

int screenshot_record(void)
{
    // Not recording counts as success, so a per-frame caller needs no check of its own.
    if (recording_driver == nullptr)
        return 0;
    if (recording_canvas == nullptr) {
        log_error(screenshot_log, "Canvas is unknown.");
        return -1;
    }
    screenshot_t screenshot;
    memset(&screenshot, 0, sizeof screenshot);
    if (c64_screenshot(&screenshot, recording_canvas) < 0) {
        log_error(screenshot_log, "Retrieving screen geometry failed.");
        return -1;
    }
    // The description and its colour map are rebuilt for each picture, so changes of palette or
    // screen geometry are picked up between frames.
    screenshot_complete(&screenshot, recording_canvas);
    int result = recording_driver->record(&screenshot);
    lib_free(screenshot.color_map);
    if (result < 0) {
        log_error(screenshot_log, "Recording failed...");
        return -1;
    }
    return 0;
}

void screenshot_stop_recording(void)
{
    // close is optional and receives a zeroed description, not the last picture. The state is
    // cleared either way, which makes a second call harmless.
    if (recording_driver != nullptr && recording_driver->close != nullptr) {
        screenshot_t screenshot;
        memset(&screenshot, 0, sizeof screenshot);
        recording_driver->close(&screenshot);
    }
    recording_driver = nullptr;
    recording_canvas = nullptr;
}

int screenshot_is_recording(void)
{
    return recording_driver != nullptr;
}

/* ------------------------------------------------------------------------
 * Init */

void screenshot_init(void)
{
    screenshot_log = log_open("Screenshot");
    // Resets the state without calling close, so a recording should be stopped before this runs
    // again.
    recording_driver = nullptr;
    recording_canvas = nullptr;
}

void screenshot_shutdown(void)
{
    // Gives an active recording's driver its close call before the module goes away.
    screenshot_stop_recording();
}
