#include <gtest/gtest.h>

#include "framework/lib.h"

TEST(Lib, SprintfAllocFormats)
{
    char *s = lib_sprintf_alloc("%d-%s", 42, "x");
    EXPECT_STREQ(s, "42-x");
    lib_free(s);
}
