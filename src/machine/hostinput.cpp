/* hostinput.cpp - a lock-free single-producer single-consumer ring that
 * carries raw mouse input (buttons and movement) from the host's mouse
 * callback thread to the emulation thread, and the drain that applies it
 * there: buttons through the 1351 mouse, movement through the host mouse.
 * The alarms and the joystick ports are therefore only ever touched by the
 * emulation thread. Keys and RESTORE do not come this way: the platform
 * keyboard's scancode ring hands them to the keyboard interrupt handler.
 *
 * Callers: the host mouse (producer), the platform poll and tests (drain). */
#include "machine/hostinput.h"

#include "host/mouse.h"
#include "machine/c1351.h"

#include <atomic>
#include <cstdint>

/* ------------------------------------------------------------------------
 * State */

typedef enum hostinput_kind_e : int32_t {
    HOSTINPUT_MOUSE_BUTTON = 0, /* a: 0 left / 1 right, b: pressed */
    HOSTINPUT_MOUSE_MOVE = 1    /* a: dx, b: dy */
} hostinput_kind_t;

typedef struct hostinput_event_s {
    hostinput_kind_t kind; /* HOSTINPUT_* */
    int32_t a;             /* first argument */
    int32_t b;             /* second argument */
} hostinput_event_t;

/* The ring. head is written only by the consumer, tail only by the
   producer; each publishes its slot with release and reads the other's
   index with acquire. Indexes run freely and are masked on use. */
typedef struct hostinput_ring_s {
    hostinput_event_t slot[HOSTINPUT_RING_SIZE];
    alignas(64) std::atomic<uint32_t> head; /* next slot to read */
    alignas(64) std::atomic<uint32_t> tail; /* next slot to write */
} hostinput_ring_t;

static_assert((HOSTINPUT_RING_SIZE & (HOSTINPUT_RING_SIZE - 1)) == 0, "ring size not a power of two");

static hostinput_ring_t hostinput_mouse; /* mouse buttons and movement */
static std::atomic<unsigned int> hostinput_dropped_count;

/* ------------------------------------------------------------------------
 * Producers */

static int hostinput_push(hostinput_ring_t *ring, hostinput_kind_t kind, int a, int b)
{
    uint32_t tail = ring->tail.load(std::memory_order_relaxed);
    uint32_t head = ring->head.load(std::memory_order_acquire);
    if (tail - head >= HOSTINPUT_RING_SIZE) {
        hostinput_dropped_count.fetch_add(1, std::memory_order_relaxed);
        return -1;
    }
    ring->slot[tail & (HOSTINPUT_RING_SIZE - 1)] = hostinput_event_t{kind, a, b};
    ring->tail.store(tail + 1, std::memory_order_release);
    return 0;
}

int hostinput_mouse_button(int button, int pressed)
{
    return hostinput_push(&hostinput_mouse, HOSTINPUT_MOUSE_BUTTON, button, pressed != 0);
}

int hostinput_mouse_move(int dx, int dy)
{
    return hostinput_push(&hostinput_mouse, HOSTINPUT_MOUSE_MOVE, dx, dy);
}

/* ------------------------------------------------------------------------
 * Consumer */

static void hostinput_apply(const hostinput_event_t *e)
{
    switch (e->kind) {
    case HOSTINPUT_MOUSE_BUTTON:
        if (e->a == 0)
            c1351_button_left(e->b);
        else
            c1351_button_right(e->b);
        break;
    case HOSTINPUT_MOUSE_MOVE: host_mouse_move(e->a, e->b); break;
    }
}

static int hostinput_drain_ring(hostinput_ring_t *ring)
{
    uint32_t head = ring->head.load(std::memory_order_relaxed);
    uint32_t tail = ring->tail.load(std::memory_order_acquire);
    int n = 0;
    while (head != tail) {
        hostinput_event_t e = ring->slot[head & (HOSTINPUT_RING_SIZE - 1)];
        ring->head.store(++head, std::memory_order_release);
        hostinput_apply(&e);
        n++;
    }
    return n;
}

int hostinput_drain(void)
{
    return hostinput_drain_ring(&hostinput_mouse);
}

unsigned int hostinput_dropped(void)
{
    return hostinput_dropped_count.load(std::memory_order_relaxed);
}
