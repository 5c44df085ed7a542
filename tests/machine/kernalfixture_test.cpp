/* kernalfixture_test.cpp - the synthetic Kernal of the ROM-trap tests
 * against the machine's own trap tables: every row's check bytes stand
 * at its address and an RTS at its resume address, so each trap installs
 * over the fixture and a served one returns to its caller; a test's own
 * bytes are laid over the image, and bytes outside the ROM are refused. */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "framework/traps.h"
#include "machine/c64.h"
#include "support/kernalfixture.h"
#include "support/tempdir.h"

namespace
{

const unsigned int KERNAL_BASE = 0xE000;
const BYTE RTS = 0x60;

BYTE at(const std::string &image, unsigned int address)
{
    return (BYTE)image.at(address - KERNAL_BASE);
}

TEST(KernalFixture, HoldsEveryTrapsCheckBytesAndResumesWithRts)
{
    std::string image = kernalfixture_image();
    ASSERT_EQ(image.size(), 8192u);
    int rows = 0;
    for (const trap_t *table : {c64_serial_traps, c64_tape_traps}) {
        for (const trap_t *t = table; t->func != nullptr; t++, rows++) {
            SCOPED_TRACE(t->name);
            for (unsigned int i = 0; i < 3; i++)
                EXPECT_EQ(at(image, t->address + i), t->check[i]);
            EXPECT_EQ(at(image, t->resume_address), RTS);
        }
    }
    EXPECT_EQ(rows, 7);
    /* The reset vector leads into the ROM. */
    unsigned int reset = at(image, 0xFFFC) | (at(image, 0xFFFD) << 8);
    EXPECT_GE(reset, KERNAL_BASE);
}

TEST(KernalFixture, ExtraBytesLieOverTheImage)
{
    std::string plain = kernalfixture_image();
    std::string image = kernalfixture_image({{0xED25, {0x12, 0x34}}, {0xFFFF, {0xAB}}});
    EXPECT_EQ(at(image, 0xED24), 0x20);
    EXPECT_EQ(at(image, 0xED25), 0x12);
    EXPECT_EQ(at(image, 0xED26), 0x34);
    EXPECT_EQ(at(image, 0xFFFF), 0xAB);
    EXPECT_EQ(image.substr(0, 0xD25), plain.substr(0, 0xD25));
    EXPECT_THROW(kernalfixture_image({{0xDFFF, {0xEA}}}), std::out_of_range);
    EXPECT_THROW(kernalfixture_image({{0xFFFF, {0xEA, 0xEA}}}), std::out_of_range);

    TestTempDir dir;
    std::string roms = kernalfixture_rom_dir(dir, {{0xE000, {0xEA}}});
    if (roms.empty())
        GTEST_SKIP() << "the free replacement ROMs are absent";
    std::string kernal = TestTempDir::read(dir.file("kernal"));
    EXPECT_EQ(kernal.size(), 8192u);
    EXPECT_EQ(at(kernal, 0xE000), 0xEA);
    EXPECT_EQ(TestTempDir::read(dir.file("basic")).size(), 8192u);
    EXPECT_EQ(TestTempDir::read(dir.file("chargen")).size(), 4096u);
}

} // namespace
