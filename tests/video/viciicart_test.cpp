/* viciicart_test.cpp - the cartridge's ultimax view of the VIC-II's fetches:
 * with the flag set, character, bitmap and sprite fetches whose chip address
 * lies in $3000-$3FFF of the 16 KB bank read bytes $1000-$1FFF of the
 * current ROMH bank; without it they read RAM (or the character ROM). */
#include "vicii_fixture.h"

#include "peripherals/cart.h"

namespace
{

class ViciiCart : public ViciiFixture {
  protected:
    void SetUp() override
    {
        ViciiFixture::SetUp();
        memset(cart_romh_data, 0, sizeof cart_romh_data);
        cart_config.ultimax_phi1 = 0;
        cart_config.romh_bank = 0;
        vicii_update_memory_ptrs_external();
    }
    void TearDown() override
    {
        cart_config.ultimax_phi1 = 0;
        cart_config.romh_bank = 0;
        vicii_set_vbank(0);
        vicii_update_memory_ptrs_external();
        ViciiFixture::TearDown();
    }

    static void set_cart(int ultimax, int bank)
    {
        cart_config.ultimax_phi1 = ultimax;
        cart_config.romh_bank = bank;
        vicii_update_memory_ptrs_external();
    }

    /* Text mode, screen at $0400 of the bank, characters at $3000 of the
       bank; border 14, background 6; line 51 is row 0 of text row 0. */
    static void text_at_3000(WORD bank_base)
    {
        c64_ram[(WORD)(bank_base + 0x400)] = 1;
        c64_color_ram[0] = 2;
        vicii_store(0xD018, 0x1C);
        vicii_store(0xD016, 0x08);
        vicii_store(0xD011, 0x1B);
        vicii_store(0xD021, 6);
        vicii_store(0xD020, 14);
    }

    static std::vector<int> column0(int line)
    {
        std::vector<int> px;
        for (int i = 0; i < 8; i++)
            px.push_back(pixel(line, 32 + i));
        return px;
    }
};

const std::vector<int> ROMH_PATTERN = {2, 2, 2, 2, 6, 6, 6, 6}; /* $F0 */
const std::vector<int> RAM_PATTERN = {6, 6, 6, 6, 2, 2, 2, 2};  /* $0F */

TEST_F(ViciiCart, CharacterFetchesAt3000ReadTheCurrentRomhBank)
{
    struct {
        int ultimax;
        int bank;
        const std::vector<int> *want;
    } cases[] = {{0, 2, &RAM_PATTERN}, {1, 2, &ROMH_PATTERN}, {1, 3, &RAM_PATTERN}};

    for (auto &tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.ultimax << "/" << tc.bank);
        reset_chip();
        c64_ram[0x3008] = 0x0F;                              /* character 1, row 0 in RAM */
        cart_romh_data[2 * CART_BANK_SIZE + 0x1008] = 0xF0;  /* the same in ROMH bank 2 */
        cart_romh_data[3 * CART_BANK_SIZE + 0x1008] = 0x0F;  /* bank 3 looks like RAM */
        set_cart(tc.ultimax, tc.bank);
        text_at_3000(0x0000);
        step_to(at(53, 0));
        EXPECT_EQ(column0(51), *tc.want);
    }
}

/* The window is $3000-$3FFF of every bank: in bank 3 that is $F000. */
TEST_F(ViciiCart, WindowFollowsTheVideoBank)
{
    c64_ram[0xF008] = 0x0F;
    cart_romh_data[0x1008] = 0xF0;
    vicii_set_vbank(3);
    set_cart(1, 0);
    text_at_3000(0xC000);
    step_to(at(53, 0));
    EXPECT_EQ(column0(51), ROMH_PATTERN);

    /* Below $3000 of the bank the fetches still read RAM. */
    reset_chip();
    vicii_set_vbank(3);
    set_cart(1, 0);
    c64_ram[0xC400] = 1;
    c64_ram[0xE008] = 0x0F;
    cart_romh_data[0x0008] = 0xF0;
    vicii_store(0xD018, 0x18); /* characters at $2000 of the bank */
    vicii_store(0xD016, 0x08);
    vicii_store(0xD011, 0x1B);
    vicii_store(0xD021, 6);
    c64_color_ram[0] = 2;
    step_to(at(53, 0));
    EXPECT_EQ(column0(51), RAM_PATTERN);
}

/* The bitmap half with bit 12 set lies at $3000 for a bitmap at $2000. */
TEST_F(ViciiCart, BitmapHighHalfReadsRomh)
{
    /* Text row 13 (raster line 51 + 104) starts at VCBASE 520: column 0's
       byte of its first raster row is at $2000 + 520 * 8 = $3040. */
    c64_ram[0x3040] = 0x0F;
    cart_romh_data[CART_BANK_SIZE + 0x1040] = 0xF0;
    c64_ram[0x400 + 520] = 0x25; /* colours 2 on 5 */
    set_cart(1, 1);
    vicii_store(0xD018, 0x18);
    vicii_store(0xD016, 0x08);
    vicii_store(0xD011, 0x3B);
    step_to(at(157, 0));
    EXPECT_EQ(column0(155), (std::vector<int>{2, 2, 2, 2, 5, 5, 5, 5}));

    reset_chip();
    c64_ram[0x400 + 520] = 0x25;
    set_cart(0, 1);
    vicii_store(0xD018, 0x18);
    vicii_store(0xD016, 0x08);
    vicii_store(0xD011, 0x3B);
    step_to(at(157, 0));
    EXPECT_EQ(column0(155), (std::vector<int>{5, 5, 5, 5, 2, 2, 2, 2}));
}

/* Sprite pointer $C0 addresses block $3000 of the bank. */
TEST_F(ViciiCart, SpriteDataFetchesReadRomh)
{
    for (int ultimax = 0; ultimax < 2; ultimax++) {
        SCOPED_TRACE(ultimax);
        reset_chip();
        c64_ram[0x07F8] = 0xC0;
        c64_ram[0x3000] = 0x01;                      /* RAM: rightmost pixel of byte 0 */
        cart_romh_data[4 * CART_BANK_SIZE + 0x1000] = 0x80; /* ROMH bank 4: leftmost */
        set_cart(ultimax, 4);
        vicii_store(0xD018, 0x14);
        vicii_store(0xD011, 0x1B);
        vicii_store(0xD021, 6);
        vicii_store(0xD027, 1);
        vicii_store(0xD000, 100);
        vicii_store(0xD001, 60);
        vicii_store(0xD015, 0x01);
        step_to(at(63, 0));
        /* X 100 starts at raster pixel 108. */
        EXPECT_EQ(pixel(61, 108), ultimax ? 1 : 6);
        EXPECT_EQ(pixel(61, 115), ultimax ? 6 : 1);
    }
}

} // namespace
