/* c1351.cpp - the machine side of the 1351 proportional mouse: its two
 * settings, the POT X/Y values the SID reads (the host computes them from
 * the mouse movement) and the buttons, which act on the joystick port the
 * mouse is plugged into (left = fire, right = up). */
#include "machine/c1351.h"

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "host/mouse.h"
#include "machine/joystick.h"

/* ------------------------------------------------------------------------
 * State and settings */

int c1351_enabled;
int c1351_port = 1;

static int c1351_set_enabled(int value, void *param)
{
    c1351_enabled = value;
    host_mouse_update_callback();
    return 0;
}

static int c1351_set_port(int value, void *param)
{
    if (value != 1 && value != 2)
        return -1;
    c1351_port = value;
    return 0;
}

static const resource_t c1351_resources[] = {
    {"Mouse", RESOURCE_INT, 0, &c1351_enabled, c1351_set_enabled, nullptr},
    {"Mouseport", RESOURCE_INT, 1, &c1351_port, c1351_set_port, nullptr},
    RESOURCE_LIST_END,
};

static const cmdline_option_t c1351_options[] = {
    {"-mouse", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Mouse", 0, nullptr,
     "Enable emulation of the 1351 proportional mouse"},
    {"+mouse", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "Mouse", 0, nullptr,
     "Disable emulation of the 1351 proportional mouse"},
    {"-mouseport", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "Mouseport", 0, "<value>",
     "Select the joystick port the mouse is attached to"},
    CMDLINE_LIST_END,
};

int c1351_resources_init(void)
{
    if (resources_register(c1351_resources) < 0)
        return -1;
    return host_mouse_resources_init();
}

int c1351_cmdline_options_init(void)
{
    if (cmdline_register_options(c1351_options) < 0)
        return -1;
    return host_mouse_cmdline_options_init();
}

void c1351_init(void)
{
    host_mouse_init();
}

/* ------------------------------------------------------------------------
 * Buttons and pots */

void c1351_button_left(int pressed)
{
    if (pressed)
        joystick_set_bits(c1351_port, JOYSTICK_FIRE);
    else
        joystick_mask_bits(c1351_port, (BYTE)~JOYSTICK_FIRE);
}

void c1351_button_right(int pressed)
{
    /* Setting up also lets go of down, as any joystick direction does. */
    if (pressed)
        joystick_set_bits(c1351_port, JOYSTICK_UP);
    else
        joystick_mask_bits(c1351_port, (BYTE)~JOYSTICK_UP);
}

BYTE c1351_get_x(void)
{
    return (BYTE)(host_mouse_get_x() & 0xFF);
}

BYTE c1351_get_y(void)
{
    return (BYTE)(host_mouse_get_y() & 0xFF);
}
