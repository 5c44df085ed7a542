/* freeroms.h - tests that run the free replacement ROMs of the test
 * material: one check that skips them, with one message, when the ROMs are
 * absent, as a fixture and for test bodies. */
#ifndef ZEMU_TESTS_FREEROMS_H
#define ZEMU_TESTS_FREEROMS_H

#include <gtest/gtest.h>

#include <string>

#include "support/testdata.h"

/* Sets the std::string `dir` to the ROM folder (testdata_free_roms), or
   skips the running test (from its body or from its fixture's SetUp) when
   the ROMs are absent. */
#define FREEROMS_REQUIRE(dir)                                                                  \
    do {                                                                                       \
        (dir) = testdata_free_roms();                                                          \
        if ((dir).empty())                                                                     \
            GTEST_SKIP() << "test material roms/openroms not found (ZEMU_TESTDATA)";           \
    } while (0)

/* Base of the fixtures of such tests: `roms` is the ROM folder. A derived
   SetUp calls this one first and returns when IsSkipped(). */
class FreeRomsTest : public ::testing::Test {
  protected:
    void SetUp() override { FREEROMS_REQUIRE(roms); }

    std::string roms;
};

/* The same for parametrised tests. */
template <typename T>
class FreeRomsTestWithParam : public FreeRomsTest, public ::testing::WithParamInterface<T> {
};

#endif
