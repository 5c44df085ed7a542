/* kbdbuf.h - the keyboard buffer feeder: types text into the Kernal's
 * keyboard buffer. See kbdbuf.cpp. */
#ifndef ZEMU_MACHINE_KBDBUF_H
#define ZEMU_MACHINE_KBDBUF_H

#include "framework/types.h"

#define KBDBUF_QUEUE_SIZE 16384 /* pending characters */

/* Set-up: the machine's buffer and count addresses, the buffer size and
   the clock before which nothing is typed (0 disables the feeder). Queues
   a text kept from "-keybuf". */
void kbdbuf_init(WORD buffer_addr, WORD count_addr, int buffer_size, cycle_count_t start_clk);
void kbdbuf_shutdown(void);
int kbdbuf_cmdline_options_init(void);

/* Queues a text; -1 (nothing queued) when the feeder is disabled or the
   text does not fit. Tries to type at once. */
int kbdbuf_feed(const char *text);
/* The same after unescaping "\xx" hexadecimal pairs. */
int kbdbuf_feed_string(const char *text);
/* Types at most one buffer's worth when the Kernal's buffer is empty.
   Once per frame and after every feed. */
void kbdbuf_flush(void);
/* 1 when the machine's count of typed characters is 0. */
int kbdbuf_is_empty(void);
/* Replaces the kept text by the unescaped copy of text. */
void kbdbuf_unescape(const char *text);
/* Characters still queued. */
int kbdbuf_pending(void);

#endif
