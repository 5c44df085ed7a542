/* Tests of the alarm scheduler: tie rules, the 256-slot limit, re-arming,
 * lateness, shifting and destruction, and a randomised run against a simple
 * reference model. */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "support/logcapture.h"

namespace {

struct Fired {
    std::string name;
    cycle_count_t due; /* cpu clock minus offset */
    cycle_count_t offset;
};

/* A context with a fake CPU clock and a dispatch loop like the CPU's. */
class AlarmTest : public ::testing::Test {
  public:
    void SetUp() override { ctx = alarm_context_new("Test"); }
    void TearDown() override { alarm_context_destroy(ctx); }

    struct Slot {
        AlarmTest *test;
        alarm_t *alarm;
        std::string name;
        cycle_count_t rearm; /* 0: unset when fired, else re-arm this much later */
        int runs_left;       /* re-arms while positive */
    };

    static void callback(cycle_count_t offset, void *data)
    {
        Slot *s = (Slot *)data;
        cycle_count_t due = s->test->clk - offset;
        s->test->fired.push_back({s->name, due, offset});
        if (s->rearm != 0 && s->runs_left-- > 0)
            alarm_set(s->alarm, due + s->rearm);
        else
            alarm_unset(s->alarm);
    }

    alarm_t *make(const std::string &name, cycle_count_t rearm = 0, int runs = 0)
    {
        slots.push_back(std::make_unique<Slot>());
        Slot *s = slots.back().get();
        s->test = this;
        s->name = name;
        s->rearm = rearm;
        s->runs_left = runs;
        s->alarm = alarm_new(ctx, name.c_str(), callback, s);
        return s->alarm;
    }

    /* Runs every due alarm at the current clock, as the CPU loop does. */
    void dispatch()
    {
        while (clk >= alarm_context_next_pending_clk(ctx))
            alarm_context_dispatch(ctx, clk);
    }

    /* Steps the clock one cycle at a time up to end, dispatching on the way. */
    void run_to(cycle_count_t end)
    {
        for (; clk <= end; clk++)
            dispatch();
        clk = end;
    }

    /* Every pending slot points back at its alarm, and the cached next entry
       holds the smallest clock. */
    void check_invariants()
    {
        cycle_count_t min = ALARM_NONE_PENDING;
        for (unsigned int i = 0; i < ctx->count; i++) {
            ASSERT_EQ(ctx->pending[i].alarm->pending_index, (int)i);
            if (ctx->pending[i].clk < min)
                min = ctx->pending[i].clk;
        }
        if (ctx->count == 0) {
            ASSERT_EQ(ctx->next_clk, ALARM_NONE_PENDING);
            ASSERT_EQ(ctx->next_index, -1);
        } else {
            ASSERT_EQ(ctx->next_clk, min);
            ASSERT_EQ(ctx->pending[ctx->next_index].clk, min);
        }
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const Fired &f : fired)
            out.push_back(f.name);
        return out;
    }

    alarm_context_t *ctx = nullptr;
    cycle_count_t clk = 0;
    std::vector<Fired> fired;
    std::vector<std::unique_ptr<Slot>> slots;
};

TEST_F(AlarmTest, EmptyContextReportsNothingPending)
{
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 0xFFFFFFFFu);
    EXPECT_EQ(ctx->next_index, -1);
    EXPECT_EQ(alarm_context_next_pending_alarm(ctx), nullptr);
    EXPECT_STREQ(ctx->name, "Test");
}

/* The first one set wins a tie. When it leaves, the rescan gives a tie to
   the last slot: moved later, A keeps slot 0 and C (slot 2) comes next;
   unset, A's slot is taken by C and B (now the last slot) comes next. */
TEST_F(AlarmTest, TiesGoToFirstSetThenToLastSlotOnRescan)
{
    struct Case {
        cycle_count_t rearm; /* what A's callback does */
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {1000, {"A", "C", "B"}},
        {0, {"A", "B", "C"}},
    };
    for (const Case &k : cases) {
        alarm_context_destroy(ctx);
        ctx = alarm_context_new("Test");
        fired.clear();
        alarm_t *a = make("A", k.rearm, 1);
        alarm_t *b = make("B");
        alarm_t *c = make("C");
        alarm_set(a, 100);
        alarm_set(b, 100);
        alarm_set(c, 100);
        EXPECT_EQ(alarm_context_next_pending_alarm(ctx), a);

        clk = 100;
        dispatch();
        EXPECT_EQ(names(), k.order) << "rearm " << k.rearm;
        check_invariants();
    }
}

TEST_F(AlarmTest, MovingTheNextOneLaterRescansToTheOther)
{
    alarm_t *a = make("A");
    alarm_t *b = make("B");
    alarm_set(a, 50);
    alarm_set(b, 50);
    alarm_set(a, 80);
    EXPECT_EQ(alarm_context_next_pending_alarm(ctx), b);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 50u);
    check_invariants();
}

TEST_F(AlarmTest, SettingAPendingAlarmEarlierMakesItNext)
{
    alarm_t *a = make("A");
    alarm_t *b = make("B");
    alarm_set(a, 100);
    alarm_set(b, 200);
    alarm_set(b, 40);
    EXPECT_EQ(alarm_context_next_pending_alarm(ctx), b);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 40u);
    check_invariants();
}

TEST_F(AlarmTest, SettingALaterAlarmKeepsTheCachedNextWithoutScan)
{
    alarm_t *a = make("A");
    alarm_set(a, 10);
    int before = ctx->next_index;
    for (int i = 0; i < 20; i++)
        alarm_set(make("x" + std::to_string(i)), 1000 + i);
    EXPECT_EQ(ctx->next_index, before);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 10u);
    check_invariants();
}

TEST_F(AlarmTest, CallbackThatRearmsRunsAgainAtItsNewClock)
{
    alarm_t *a = make("tick", 30, 3);
    alarm_set(a, 10);
    run_to(200);
    ASSERT_EQ(fired.size(), 4u);
    const cycle_count_t want[] = {10, 40, 70, 100};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(fired[i].due, want[i]);
        EXPECT_EQ(fired[i].offset, 0u);
    }
    EXPECT_EQ(a->pending_index, -1);
}

TEST_F(AlarmTest, LatenessIsHandedToTheCallback)
{
    /* The CPU reaches the boundary only after a long instruction. */
    alarm_t *a = make("late");
    alarm_t *b = make("later");
    alarm_set(a, 100);
    alarm_set(b, 103);
    clk = 107;
    dispatch();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].name, "late");
    EXPECT_EQ(fired[0].offset, 7u);
    EXPECT_EQ(fired[0].due, 100u);
    EXPECT_EQ(fired[1].offset, 4u);
}

TEST_F(AlarmTest, The257thPendingAlarmIsRefused)
{
    std::vector<alarm_t *> all;
    for (int i = 0; i < 257; i++)
        all.push_back(make("a" + std::to_string(i)));
    for (int i = 0; i < 256; i++)
        alarm_set(all[i], 1000 + i);
    EXPECT_EQ(ctx->count, 256u);

    LogCapture log;
    alarm_set(all[256], 5);
    EXPECT_EQ(log.text(), "alarm_set(): Too many alarms set!\n");
    EXPECT_EQ(all[256]->pending_index, -1);
    EXPECT_EQ(ctx->count, 256u);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 1000u);

    /* Moving one that is already pending still works when full. */
    alarm_set(all[10], 7);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 7u);
    /* After one leaves, the refused one gets in. */
    alarm_unset(all[0]);
    alarm_set(all[256], 5);
    EXPECT_EQ(all[256]->pending_index, 255);
    EXPECT_EQ(alarm_context_next_pending_alarm(ctx), all[256]);
    check_invariants();
}

TEST_F(AlarmTest, UnsettingTheOnlyAlarmEmptiesTheContext)
{
    alarm_t *a = make("A");
    alarm_unset(a); /* not pending: nothing */
    alarm_set(a, 12);
    alarm_unset(a);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 0xFFFFFFFFu);
    EXPECT_EQ(ctx->next_index, -1);
    EXPECT_EQ(ctx->count, 0u);
    EXPECT_EQ(a->pending_index, -1);
}

/* Unsetting a slot moves the last entry into it; when that entry was the
   next one, the cached index follows it. */
TEST_F(AlarmTest, UnsetMovesTheLastEntryAndTheNextIndexFollows)
{
    alarm_t *a = make("A");
    alarm_t *b = make("B");
    alarm_t *c = make("C");
    alarm_set(a, 300);
    alarm_set(b, 200);
    alarm_set(c, 100); /* slot 2, next */
    alarm_unset(a);    /* C moves to slot 0 */
    EXPECT_EQ(c->pending_index, 0);
    EXPECT_EQ(ctx->next_index, 0);
    EXPECT_EQ(alarm_context_next_pending_alarm(ctx), c);
    check_invariants();
    alarm_unset(c); /* the next one leaves: rescan finds B */
    EXPECT_EQ(alarm_context_next_pending_alarm(ctx), b);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 200u);
    check_invariants();
}

TEST_F(AlarmTest, ShiftingKeepsDistances)
{
    struct Case {
        int direction;
        cycle_count_t a, b, next;
    };
    const Case cases[] = {
        {-1, 500, 1500, 500},
        {+1, 1500, 2500, 1500},
        {0, 1000, 2000, 1000},
    };
    for (const Case &k : cases) {
        alarm_t *a = make("A");
        alarm_t *b = make("B");
        alarm_set(a, 1000);
        alarm_set(b, 2000);
        alarm_context_shift_clocks(ctx, 500, k.direction);
        EXPECT_EQ(alarm_clk(a), k.a) << k.direction;
        EXPECT_EQ(alarm_clk(b), k.b) << k.direction;
        EXPECT_EQ(alarm_context_next_pending_clk(ctx), k.next) << k.direction;
        alarm_destroy(a);
        alarm_destroy(b);
    }
    /* Nothing pending: next_clk stays at the idle value. */
    alarm_context_shift_clocks(ctx, 500, -1);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 0xFFFFFFFFu);
    alarm_context_shift_clocks(ctx, 500, 1);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 0xFFFFFFFFu);
}

TEST_F(AlarmTest, DestroyUnsetsAndUnlinks)
{
    alarm_t *a = make("A");
    alarm_t *b = make("B");
    alarm_t *c = make("C"); /* list head */
    alarm_set(a, 10);
    alarm_set(c, 20);
    EXPECT_EQ(ctx->alarms, c);

    alarm_destroy(c);
    EXPECT_EQ(ctx->alarms, b);
    EXPECT_EQ(b->prev, nullptr);
    EXPECT_EQ(ctx->count, 1u);
    alarm_destroy(a);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(alarm_context_next_pending_clk(ctx), 0xFFFFFFFFu);
    alarm_destroy(nullptr);
    EXPECT_EQ(ctx->alarms, b);
    EXPECT_STREQ(b->name, "B");
}

/* A callback may set and unset other alarms of its context; the loop reads
   the next clock again after every call. */
TEST_F(AlarmTest, CallbackMaySetOtherAlarms)
{
    static alarm_t *other;
    struct Local {
        static void first(cycle_count_t offset, void *data)
        {
            AlarmTest *t = (AlarmTest *)data;
            t->fired.push_back({"first", t->clk - offset, offset});
            alarm_unset(t->ctx->pending[t->ctx->next_index].alarm);
            alarm_set(other, t->clk - offset); /* due at once */
        }
    };
    alarm_t *f = alarm_new(ctx, "first", Local::first, this);
    other = make("other");
    alarm_set(f, 5);
    run_to(10);
    EXPECT_EQ(names(), (std::vector<std::string>{"first", "other"}));
    EXPECT_EQ(fired[1].due, 5u);
}

/* Random operations against a map of due clocks: the context must always
   name a smallest clock, and dispatch must run alarms in clock order. */
TEST_F(AlarmTest, RandomOperationsKeepTheInvariants)
{
    std::mt19937 rng(1234);
    std::vector<alarm_t *> all;
    for (int i = 0; i < 300; i++)
        all.push_back(make("r" + std::to_string(i)));
    std::map<alarm_t *, cycle_count_t> model;

    for (int step = 0; step < 20000; step++) {
        alarm_t *a = all[rng() % all.size()];
        if (rng() % 3 == 0) {
            alarm_unset(a);
            model.erase(a);
        } else {
            cycle_count_t when = 1000 + rng() % 5000;
            bool was = model.count(a) != 0;
            if (was || model.size() < 256) {
                alarm_set(a, when);
                model[a] = when;
            }
        }
        ASSERT_EQ(ctx->count, model.size());
        ASSERT_NO_FATAL_FAILURE(check_invariants());
        for (auto &kv : model) {
            ASSERT_EQ(alarm_clk(kv.first), kv.second);
        }
    }

    clk = 0;
    run_to(10000);
    ASSERT_EQ(fired.size(), model.size());
    for (size_t i = 1; i < fired.size(); i++) {
        ASSERT_LE(fired[i - 1].due, fired[i].due);
    }
}

} // namespace
