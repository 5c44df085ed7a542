/* Temporary stand-in until the keyboard buffer module exists.
 *
 * kbdbuf.h - what start-up and shutdown call of the keyboard buffer feeder. */
#ifndef ZEMU_MACHINE_KBDBUF_H
#define ZEMU_MACHINE_KBDBUF_H

int kbdbuf_cmdline_options_init(void);
void kbdbuf_shutdown(void);

#endif
