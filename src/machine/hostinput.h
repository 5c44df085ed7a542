/* hostinput.h - mouse input handed from the host's input thread to the
 * emulation thread. See hostinput.cpp.
 *
 * The host's mouse callback (one thread) pushes button and movement events
 * into a lock-free single-producer ring, so no push ever blocks or takes a
 * lock. The emulation thread drains it where the machine takes host input
 * (frame step, busy waits, menus), and only there do the events reach the
 * joystick ports and the mouse. Keys take the platform keyboard's scancode
 * ring to the keyboard interrupt handler instead (host/platform/keyboard.h). */
#ifndef ZEMU_MACHINE_HOSTINPUT_H
#define ZEMU_MACHINE_HOSTINPUT_H

#define HOSTINPUT_RING_SIZE 256 /* events in the ring; a power of two */

/* Producer (the mouse thread). 0 queued, -1 ring full: the event is dropped. */
int hostinput_mouse_button(int button, int pressed); /* mouse thread: 0 left, 1 right */
int hostinput_mouse_move(int dx, int dy);            /* mouse thread */

/* Consumer (emulation thread): applies every queued event in order; the
   number applied. */
int hostinput_drain(void);
/* Events dropped because the ring was full since start-up. */
unsigned int hostinput_dropped(void);

#endif
