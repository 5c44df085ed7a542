/* mouse.h - the host half of the 1351 mouse: the display library's mouse
 * driver, its buttons and movement, and the POT values made from the
 * movement. See mouse.cpp. */
#ifndef ZEMU_HOST_MOUSE_H
#define ZEMU_HOST_MOUSE_H

int host_mouse_init(void);
int host_mouse_resources_init(void);
int host_mouse_cmdline_options_init(void);
/* "Mouse" changed: the driver's callback is on while it is set and a
   driver is available, off otherwise. */
void host_mouse_update_callback(void);
/* Movement in host mouse counts, on the emulation thread (the host input
   drain and the POT readings). */
void host_mouse_move(int dx, int dy);
/* The driver's callback, on the emulation thread: 0x01 moved, 0x02/0x04
   left button down/up, 0x08/0x10 right button down/up. */
void host_mouse_callback(int flags);
/* POT X / POT Y; 255 while the mouse is off or not available. */
int host_mouse_get_x(void);
int host_mouse_get_y(void);

/* Tests: a mouse without a driver that counts as available. */
void host_mouse_set_available(int available);

#endif
