/* gfxoutput.cpp - the registry of graphics-output drivers: records of
 * operations registered by name that turn a screen description into a
 * picture file. Screenshots (screenshot.cpp) and the printers' graphics
 * output find their driver here; the only driver is BMP (bmpdrv.cpp). */
#include "video/gfxoutput.h"

#include "framework/lib.h"
#include "framework/log.h"
#include "video/bmpdrv.h"

#include <cstring>

/* ------------------------------------------------------------------------
 * State */

/* The list of drivers in registration order; it always ends with an empty
   node. */
typedef struct gfxoutput_list_s {
    gfxoutput_driver_t *driver;    /* NULL in the end node */
    struct gfxoutput_list_s *next;
} gfxoutput_list_t;

static gfxoutput_list_t *gfxoutput_list = nullptr;
static gfxoutput_list_t *gfxoutput_iter = nullptr;
static int gfxoutput_count = 0;
static log_t gfxoutput_log = LOG_INVALID; /* "Graphics Output" */

/* ------------------------------------------------------------------------
 * Registry */

int gfxoutput_register(gfxoutput_driver_t *driver)
{
    if (gfxoutput_list == nullptr)
        gfxoutput_list = (gfxoutput_list_t *)lib_calloc(1, sizeof(gfxoutput_list_t));
    gfxoutput_list_t *end = gfxoutput_list;
    while (end->next != nullptr)
        end = end->next;
    end->driver = driver;
    end->next = (gfxoutput_list_t *)lib_calloc(1, sizeof(gfxoutput_list_t));
    gfxoutput_count++;
    return 0;
}

int gfxoutput_num_drivers(void)
{
    return gfxoutput_count;
}

gfxoutput_driver_t *gfxoutput_drivers_iter_init(void)
{
    gfxoutput_iter = gfxoutput_list;
    return gfxoutput_iter ? gfxoutput_iter->driver : nullptr;
}

gfxoutput_driver_t *gfxoutput_drivers_iter_next(void)
{
    if (gfxoutput_iter == nullptr || gfxoutput_iter->driver == nullptr)
        return nullptr;
    gfxoutput_iter = gfxoutput_iter->next;
    return gfxoutput_iter ? gfxoutput_iter->driver : nullptr;
}

gfxoutput_driver_t *gfxoutput_get_driver(const char *name)
{
    for (gfxoutput_list_t *n = gfxoutput_list; n != nullptr && n->driver != nullptr; n = n->next) {
        if (name != nullptr && (strcmp(n->driver->name, name) == 0 || strcmp(n->driver->displayname, name) == 0))
            return n->driver;
    }
    log_error(gfxoutput_log, "Requested graphics output driver %s not found.", name ? name : "");
    return nullptr;
}

/* ------------------------------------------------------------------------
 * Init and shutdown */

int gfxoutput_resources_init(void)
{
    return 0;
}

int gfxoutput_cmdline_options_init(void)
{
    return 0;
}

int gfxoutput_init(void)
{
    gfxoutput_shutdown();
    gfxoutput_log = log_open("Graphics Output");
    gfxoutput_list = (gfxoutput_list_t *)lib_calloc(1, sizeof(gfxoutput_list_t));
    gfxoutput_count = 0;
    bmpdrv_init();
    return 0;
}

void gfxoutput_shutdown(void)
{
    gfxoutput_list_t *n = gfxoutput_list;
    while (n != nullptr) {
        gfxoutput_list_t *next = n->next;
        lib_free(n);
        n = next;
    }
    gfxoutput_list = nullptr;
    gfxoutput_iter = nullptr;
    gfxoutput_count = 0;
}
