/* ide64_test.cpp - the IDE64's settings without the machine: the factory
 * values, the geometry limits (a negative value is refused as one above
 * the limit is) and the clock-RAM text, which always holds 64 characters.
 * Registration runs in a child process, as the program does it once. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "framework/resources.h"
#include "peripherals/cart.h"

namespace
{

[[noreturn]] void child_done(bool ok, const std::string &what)
{
    fprintf(stderr, "%s%s\n", ok ? "child ok: " : "child FAILED: ", what.c_str());
    _exit(ok ? 0 : 1);
}

int int_setting(const char *name)
{
    int v = -99;
    resources_get_value(name, &v);
    return v;
}

std::string string_setting(const char *name)
{
    const char *s = nullptr;
    resources_get_value(name, &s);
    return s != nullptr ? s : "<null>";
}

struct LimitCase {
    const char *name;
    int factory;
    int limit;
};

[[noreturn]] void child_settings(void)
{
    if (resources_init("C64") < 0 || cart_resources_init() < 0 || resources_set_defaults() < 0)
        child_done(false, "registration");
    std::string bad;
    if (string_setting("IDE64Image") != "ide.hdd" || int_setting("IDE64AutodetectSize") != 1)
        bad += "factory values; ";

    for (const LimitCase &c : {LimitCase{"IDE64Cylinders", 256, 1024}, LimitCase{"IDE64Heads", 4, 16},
                               LimitCase{"IDE64Sectors", 16, 63}}) {
        if (int_setting(c.name) != c.factory)
            bad += std::string(c.name) + " factory; ";
        for (int refused : {c.limit + 1, -1, -65536})
            if (resources_set_value(c.name, refused) == 0 || int_setting(c.name) != c.factory)
                bad += std::string(c.name) + " took " + std::to_string(refused) + "; ";
        for (int taken : {c.limit, 0})
            if (resources_set_value(c.name, taken) != 0 || int_setting(c.name) != taken)
                bad += std::string(c.name) + " refused " + std::to_string(taken) + "; ";
    }

    /* $40 fills the rest; at most 64 characters are kept. */
    resources_set_value("IDE64Config", "JE");
    if (string_setting("IDE64Config") != "JE" + std::string(62, '@'))
        bad += "short text; ";
    resources_set_value("IDE64Config", std::string(70, 'A').c_str());
    if (string_setting("IDE64Config") != std::string(64, 'A'))
        bad += "long text; ";
    /* Its own value handed back in changes nothing. */
    const char *own = nullptr;
    resources_get_value("IDE64Config", &own);
    resources_set_value("IDE64Config", own);
    if (string_setting("IDE64Config") != std::string(64, 'A'))
        bad += "own value; ";
    child_done(bad.empty(), bad.empty() ? "settings" : bad);
}

} // namespace

TEST(Ide64Settings, GeometryLimitsAndTheClockRamText)
{
    EXPECT_EXIT(child_settings(), ::testing::ExitedWithCode(0), "child ok: settings");
}
