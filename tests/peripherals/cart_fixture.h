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
#include "support/freeroms.h"
#include "support/tempdir.h"

class CartMachineFixture : public FreeRomsTest
{
  protected:
    TestTempDir dir;
    void SetUp() override
    {
        FreeRomsTest::SetUp();
        if (IsSkipped())
            return;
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
