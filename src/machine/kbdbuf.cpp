/* kbdbuf.cpp - the keyboard buffer feeder. Text from autostart, the
 * monitor and "-keybuf" waits in a ring queue and is stored straight into
 * the Kernal's keyboard buffer, one buffer's worth at a time, whenever the
 * Kernal has consumed what was typed before and the start clock has come.
 * Runs on the emulation thread (frame step, option parsing, callers). */
#include "machine/kbdbuf.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/util.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

#include <cstring>
#include <string>

/* ------------------------------------------------------------------------
 * State */

typedef struct kbdbuf_state_s {
    BYTE queue[KBDBUF_QUEUE_SIZE]; /* ring of pending characters */
    int head;                      /* oldest pending character */
    int count;                     /* pending characters */
    WORD buffer_addr;              /* the machine's keyboard buffer */
    WORD count_addr;               /* the machine's count of typed characters */
    int buffer_size;               /* characters the machine's buffer holds */
    cycle_count_t start_clk;       /* nothing is typed before this clock */
    int enabled;                   /* set up with a start clock other than 0 */
    char *kept_text;               /* unescaped "-keybuf" text */
    size_t kept_len;               /* its length (it may hold NUL bytes) */
} kbdbuf_state_t;

static kbdbuf_state_t kbdbuf;

/* ------------------------------------------------------------------------
 * Queueing and typing */

void kbdbuf_unescape(const char *text)
{
    /* Copied first: text may be the kept text itself. */
    std::string src(text, strnlen(text, KBDBUF_QUEUE_SIZE));
    size_t len = src.size();
    text = src.c_str();
    lib_free(kbdbuf.kept_text);
    kbdbuf.kept_text = (char *)lib_calloc(len + 1, 1);
    size_t out = 0;
    for (size_t i = 0; i < len; i++) {
        /* Both digits must lie inside the used length. */
        if (text[i] == '\\' && i + 2 < len) {
            int hi = util_hex_digit_value(text[i + 1]);
            int lo = util_hex_digit_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                kbdbuf.kept_text[out++] = (char)(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        kbdbuf.kept_text[out++] = text[i];
    }
    kbdbuf.kept_len = out;
}

static int kbdbuf_feed_bytes(const char *text, size_t len)
{
    if (!kbdbuf.enabled || len + (size_t)kbdbuf.count > KBDBUF_QUEUE_SIZE)
        return -1;
    int pos = (kbdbuf.head + kbdbuf.count) % KBDBUF_QUEUE_SIZE;
    for (size_t i = 0; i < len; i++) {
        kbdbuf.queue[pos] = (BYTE)text[i];
        pos = (pos + 1) % KBDBUF_QUEUE_SIZE;
    }
    kbdbuf.count += (int)len;
    kbdbuf_flush();
    return 0;
}

int kbdbuf_feed(const char *text)
{
    return kbdbuf_feed_bytes(text, strlen(text));
}

int kbdbuf_feed_string(const char *text)
{
    kbdbuf_unescape(text);
    return kbdbuf_feed_bytes(kbdbuf.kept_text, kbdbuf.kept_len);
}

int kbdbuf_is_empty(void)
{
    return mem_read(kbdbuf.count_addr) == 0;
}

void kbdbuf_flush(void)
{
    if (!kbdbuf.enabled || kbdbuf.count == 0 || maincpu_clk < kbdbuf.start_clk
        || !kbdbuf_is_empty())
        return;
    int n = kbdbuf.count < kbdbuf.buffer_size ? kbdbuf.count : kbdbuf.buffer_size;
    for (int i = 0; i < n; i++) {
        mem_store((WORD)(kbdbuf.buffer_addr + i), kbdbuf.queue[kbdbuf.head]);
        kbdbuf.head = (kbdbuf.head + 1) % KBDBUF_QUEUE_SIZE;
    }
    mem_store(kbdbuf.count_addr, (BYTE)n);
    kbdbuf.count -= n;
}

int kbdbuf_pending(void)
{
    return kbdbuf.count;
}

/* ------------------------------------------------------------------------
 * Option */

static int kbdbuf_option_keybuf(const char *value, void *param)
{
    kbdbuf_unescape(value != nullptr ? value : "");
    return 0;
}

static const cmdline_option_t kbdbuf_options[] = {
    {"-keybuf", OPTION_CALLS_FUNCTION, 1, kbdbuf_option_keybuf, nullptr, nullptr, 0, "<string>",
     "Put the specified string into the keyboard buffer"},
    CMDLINE_LIST_END,
};

int kbdbuf_cmdline_options_init(void)
{
    return cmdline_register_options(kbdbuf_options);
}

/* ------------------------------------------------------------------------
 * Init and shutdown */

void kbdbuf_init(WORD buffer_addr, WORD count_addr, int buffer_size, cycle_count_t start_clk)
{
    kbdbuf.buffer_addr = buffer_addr;
    kbdbuf.count_addr = count_addr;
    kbdbuf.buffer_size = buffer_size > 0 ? buffer_size : 0;
    kbdbuf.start_clk = start_clk;
    kbdbuf.enabled = start_clk != 0;
    if (kbdbuf.kept_text != nullptr)
        kbdbuf_feed_bytes(kbdbuf.kept_text, kbdbuf.kept_len);
}

void kbdbuf_shutdown(void)
{
    lib_free(kbdbuf.kept_text);
    memset(&kbdbuf, 0, sizeof kbdbuf);
}
