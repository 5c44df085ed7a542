/* uizsid.cpp - the SID-player hooks of host/ui.h: they report what they get on
 * the general log; the interrupt text and the play time are not shown. */
#include "host/ui.h"

#include "framework/log.h"

int ui_zsid_init(void)
{
    return 0;
}

void ui_zsid_shutdown(void) {}

void ui_zsid_set_name(const char *name)
{
    log_message(LOG_GENERAL, "Name: %s", name);
}

void ui_zsid_set_author(const char *author)
{
    log_message(LOG_GENERAL, "Author: %s", author);
}

void ui_zsid_set_release_info(const char *info)
{
    log_message(LOG_GENERAL, "Copyright by: %s", info);
}

void ui_zsid_set_sync(int video_standard)
{
    log_message(LOG_GENERAL, "Using %s sync", video_standard == -1 ? "PAL" : "NTSC");
}

void ui_zsid_set_model(int model)
{
    log_message(LOG_GENERAL, "Using %s emulation", model ? "MOS8580" : "MOS6581");
}

void ui_zsid_set_irq(const char *irq) {}

void ui_zsid_set_tune(int tune)
{
    log_message(LOG_GENERAL, "Playing Tune: %i", tune);
}

void ui_zsid_set_default_tune(int tune)
{
    log_message(LOG_GENERAL, "Default Tune: %i", tune);
}

void ui_zsid_set_number_of_tunes(int count)
{
    log_message(LOG_GENERAL, "Number of Tunes: %i", count);
}

void ui_zsid_display_time(unsigned int seconds) {}
