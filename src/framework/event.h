/* Temporary stand-in until the event recording module exists.
 *
 * event.h - what start-up and shutdown call of event recording and playback. */
#ifndef ZEMU_FRAMEWORK_EVENT_H
#define ZEMU_FRAMEWORK_EVENT_H

#define EVENT_RESET 8 /* data: the reset mode as a 4-byte int */

int event_resources_init(void);
int event_cmdline_options_init(void);
void event_init(void);
void event_shutdown(void);
void event_record(unsigned int type, void *data, unsigned int size);
int event_record_active(void);
int event_playback_active(void);
void event_reset_ack(void);

#endif
