/* cart_fixture.h - what the cartridge tests on the booted machine share:
 * the free ROMs (the test skips without them) and a folder for the images
 * a test writes. */
#ifndef ZEMU_TESTS_CART_FIXTURE_H
#define ZEMU_TESTS_CART_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/types.h"
#include "support/c64machine.h"
#include "support/crtbuilder.h"
#include "support/tempdir.h"

class CartMachineFixture : public ::testing::Test
{
  protected:
    std::string roms;
    TestTempDir dir;
    void SetUp() override
    {
        roms = c64machine_rom_dir();
        if (roms.empty())
            GTEST_SKIP() << "test material roms/openroms not found (ZEMU_TESTDATA)";
        ASSERT_TRUE(dir.ok());
    }
    /* The bytes as the file `name` in the folder; its path. */
    std::string write(const std::string &name, const std::vector<BYTE> &bytes)
    {
        std::string p = dir.file(name);
        EXPECT_TRUE(crt_write(p, bytes));
        return p;
    }
};

#endif
