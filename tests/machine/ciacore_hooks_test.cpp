/* Tests of the CIA core's optional hooks before every store, read and peek:
 * they get the chip, so two chips (a computer's and a drive's, or four
 * drives') share one hook function and still tell their owners apart. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/chipline.h"
#include "machine/ciacore.h"

#include "ciacore_fixture.h"

namespace {

using zemu_test::CiaRig;

/* What the shared hooks saw: "<chip>:<hook>". */
std::vector<std::string> seen;

void shared_pre_store(cia_context_t *ctx)
{
    seen.push_back(std::string(ctx->name) + ":store");
}

void shared_pre_read(cia_context_t *ctx)
{
    seen.push_back(std::string(ctx->name) + ":read");
}

void shared_pre_peek(cia_context_t *ctx)
{
    seen.push_back(std::string(ctx->name) + ":peek");
}

TEST(CiacoreHooks, PreHooksGetTheirChip)
{
    CiaRig first(CHIP_LINE_IRQ, "CIA1");
    CiaRig second(CHIP_LINE_NMI, "CIA2");
    for (CiaRig *r : {&first, &second}) {
        r->ctx->pre_store = shared_pre_store;
        r->ctx->pre_read = shared_pre_read;
        r->ctx->pre_peek = shared_pre_peek;
        r->reset_at(100);
    }
    seen.clear();

    first.store(200, CIA_TAL, 0x10);
    second.read(201, CIA_PRA);
    first.peek(202, CIA_ICR);
    second.store(203, CIA_TAL, 0x20);
    EXPECT_EQ(seen, (std::vector<std::string>{"CIA1:store", "CIA2:read", "CIA1:peek",
                                              "CIA2:store"}));
}

} // namespace
