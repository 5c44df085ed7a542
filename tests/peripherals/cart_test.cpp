/* cart_test.cpp - cartridge images as the attach code reads them: CRT files
 * the reader refuses (nothing is attached then) and where it puts the
 * chips of the generic and Zaxxon types, the fixed sizes of raw images,
 * the Expert's CRT file written and read back, the start-up gate's bits,
 * the IDE64's settings and the freeze button. The files are built by the
 * test; nothing here runs the machine (the page tables do not exist, so
 * attaching only records the banks, as it does while the program
 * starts). */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/machine.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "machine/maincpu.h"
#include "peripherals/cart.h"
#include "peripherals/cartcrt.h"
#include "support/crtbuilder.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"

namespace
{

/* A distinct byte for every offset of an image. */
std::vector<BYTE> counting(size_t size, BYTE seed)
{
    std::vector<BYTE> v(size);
    for (size_t i = 0; i < size; i++)
        v[i] = (BYTE)(i * 7 + seed + (i >> 8));
    return v;
}

std::vector<BYTE> repeat_chips(int type, int count, unsigned int load)
{
    std::vector<crt_chip_t> chips;
    for (int b = 0; b < count; b++)
        chips.push_back({b, load, crt_fill((BYTE)b)});
    return crt_file(type, chips);
}

class CartFiles : public ::testing::Test
{
  protected:
    TestTempDir dir;
    std::vector<BYTE> buffer = std::vector<BYTE>(CART_WORK_BUFFER_SIZE, 0xFF);

    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    void TearDown() override { cart_detach_image(); }

    std::string write(const std::string &name, const std::vector<BYTE> &bytes)
    {
        std::string p = dir.file(name);
        EXPECT_TRUE(crt_write(p, bytes));
        return p;
    }
    int read(const std::vector<BYTE> &file, int *type)
    {
        return cart_crt_read(write("t.crt", file).c_str(), buffer.data(), type);
    }
    bool buffer_holds(size_t offset, const std::vector<BYTE> &data) const
    {
        return memcmp(buffer.data() + offset, data.data(), data.size()) == 0;
    }
};

} // namespace

TEST_F(CartFiles, RefusedCrtFilesAttachNothing)
{
    std::vector<BYTE> ok8k = crt_file(CARTRIDGE_CRT, {{0, 0x8000, crt_fill(1)}});
    std::vector<BYTE> wrong_tail = ok8k;
    wrong_tail[15] = 0x00; /* "C64 CARTRIDGE  " and a zero byte */
    std::vector<BYTE> short_data(ok8k.begin(), ok8k.end() - 1);
    std::vector<BYTE> short_header(ok8k.begin(), ok8k.begin() + 63);

    struct {
        const char *what;
        std::vector<BYTE> file;
    } rows[] = {
        {"hardware type 21", crt_file(21, {{0, 0x8000, crt_fill(1)}})},
        {"signature with another last byte", wrong_tail},
        {"Magic Formel", crt_file(CARTRIDGE_MAGIC_FORMEL, {{0, 0x8000, crt_fill(1)}})},
        {"Action Replay with 3 packets", repeat_chips(CARTRIDGE_ACTION_REPLAY, 3, 0x8000)},
        {"Ocean with bank 64", crt_file(CARTRIDGE_OCEAN, {{0, 0x8000, crt_fill(0)},
                                                          {64, 0x8000, crt_fill(1)}})},
        {"type 0 with a second chip at $A000",
         crt_file(CARTRIDGE_CRT, {{0, 0x8000, crt_fill(1)}, {0, 0xA000, crt_fill(2)}})},
        {"type 0 with a chip at $A000 alone", crt_file(CARTRIDGE_CRT, {{0, 0xA000, crt_fill(2)}})},
        {"type 0 with a chip not ending at $FFFF", crt_file(CARTRIDGE_CRT, {{0, 0xE000, crt_fill(2, 0x1000)}})},
        {"type 0 without a chip", crt_header(CARTRIDGE_CRT)},
        {"data shorter than the chip", short_data},
        {"header shorter than 64 bytes", short_header},
        {"Westermann chip of 8 KB", crt_file(CARTRIDGE_WESTERMANN, {{0, 0x8000, crt_fill(1)}})},
        {"Zaxxon with one ROMH chip", crt_file(CARTRIDGE_ZAXXON, {{0, 0x8000, crt_fill(1, 0x1000)},
                                                                  {0, 0xA000, crt_fill(2)}})},
        {"Zaxxon ROMH bank 2", crt_file(CARTRIDGE_ZAXXON, {{0, 0x8000, crt_fill(1, 0x1000)},
                                                           {0, 0xA000, crt_fill(2)},
                                                           {2, 0xA000, crt_fill(3)}})},
        {"Super Snapshot 5 bank 4", crt_file(CARTRIDGE_SUPER_SNAPSHOT_V5,
                                             {{0, 0x8000, crt_fill(0, 0x4000)}, {1, 0x8000, crt_fill(1, 0x4000)},
                                              {2, 0x8000, crt_fill(2, 0x4000)}, {4, 0x8000, crt_fill(3, 0x4000)}})},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::string p = write("bad.crt", r.file);
        EXPECT_EQ(cart_attach_image(CARTRIDGE_CRT, p.c_str()), -1);
        EXPECT_EQ(cart_current_type, CARTRIDGE_NONE);
        EXPECT_EQ(cart_get_file_name(), nullptr);
    }
    EXPECT_EQ(cart_attach_image(CARTRIDGE_CRT, dir.file("missing.crt").c_str()), -1);
    EXPECT_EQ(cart_current_type, CARTRIDGE_NONE);
}

TEST_F(CartFiles, PacketCountsOfTheFixedTypes)
{
    int type = 99;
    EXPECT_EQ(read(repeat_chips(CARTRIDGE_ACTION_REPLAY, 3, 0x8000), &type), -1);
    EXPECT_EQ(read(repeat_chips(CARTRIDGE_ACTION_REPLAY, 4, 0x8000), &type), 0);
    /* A fifth packet is not looked at, whatever it says. */
    std::vector<BYTE> five = repeat_chips(CARTRIDGE_ACTION_REPLAY, 4, 0x8000);
    std::vector<BYTE> extra = crt_packet({9, 0x1234, crt_fill(0x55, 100)});
    five.insert(five.end(), extra.begin(), extra.end());
    buffer.assign(buffer.size(), 0xFF);
    EXPECT_EQ(read(five, &type), 0);
    EXPECT_EQ(type, CARTRIDGE_ACTION_REPLAY);
    for (int b = 0; b < 4; b++)
        EXPECT_EQ(buffer[b * 0x2000 + 0x1234], b);
    EXPECT_EQ(buffer[4 * 0x2000], 0xFF);

    /* Ocean: banks in any order until the file ends; missing ones keep
       the buffer's bytes. */
    buffer.assign(buffer.size(), 0xFF);
    EXPECT_EQ(read(crt_file(CARTRIDGE_OCEAN, {{63, 0x8000, crt_fill(63)}, {2, 0xA000, crt_fill(2)},
                                              {0, 0x8000, crt_fill(0)}}), &type), 0);
    EXPECT_EQ(type, CARTRIDGE_OCEAN);
    EXPECT_EQ(buffer[63 * 0x2000], 63);
    EXPECT_EQ(buffer[2 * 0x2000 + 0x1FFF], 2);
    EXPECT_EQ(buffer[1 * 0x2000], 0xFF);
}

TEST_F(CartFiles, GenericChipsMakeTheGenericTypes)
{
    std::vector<BYTE> low8 = counting(0x2000, 1), low16 = counting(0x4000, 2), high = counting(0x2000, 3);
    struct {
        const char *what;
        std::vector<crt_chip_t> chips;
        int type;
        size_t offset;             /* where the last chip's data lands */
    } rows[] = {
        {"8 KB at $8000", {{0, 0x8000, low8}}, CARTRIDGE_GENERIC_8KB, 0},
        {"16 KB at $8000", {{0, 0x8000, low16}}, CARTRIDGE_GENERIC_16KB, 0},
        {"8 KB at $E000", {{0, 0xE000, high}}, CARTRIDGE_ULTIMAX, 0x2000},
        {"8 KB at $8000 and $E000", {{0, 0x8000, low8}, {0, 0xE000, high}}, CARTRIDGE_ULTIMAX, 0x2000},
        {"4 KB at $F000", {{0, 0xF000, std::vector<BYTE>(high.begin(), high.begin() + 0x1000)}},
         CARTRIDGE_ULTIMAX, 0x3000},
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.what);
        buffer.assign(buffer.size(), 0xFF);
        int type = 99;
        ASSERT_EQ(read(crt_file(CARTRIDGE_CRT, r.chips), &type), 0);
        EXPECT_EQ(type, r.type);
        EXPECT_TRUE(buffer_holds(r.offset, r.chips.back().data));
        if (r.chips.size() == 2) {
            EXPECT_TRUE(buffer_holds(0, r.chips.front().data));
        }
    }

    /* Attached, the $E000 chip is ROMH bank 0. */
    std::string p = write("ultimax.crt", crt_file(CARTRIDGE_CRT, {{0, 0xE000, high}}));
    ASSERT_EQ(cart_attach_image(CARTRIDGE_CRT, p.c_str()), 0);
    EXPECT_EQ(cart_current_type, CARTRIDGE_ULTIMAX);
    EXPECT_EQ(memcmp(cart_romh_data, high.data(), high.size()), 0);
    EXPECT_EQ(cart_config.ultimax_phi1, 1);
    EXPECT_EQ(cart_config.ultimax_phi2, 1);
    EXPECT_STREQ(cart_get_file_name(), p.c_str());
}

TEST_F(CartFiles, ZaxxonFourKilobyteChipShowsTwice)
{
    std::vector<BYTE> low = counting(0x1000, 4), h0 = counting(0x2000, 5), h1 = counting(0x2000, 6);
    std::string p = write("zaxxon.crt", crt_file(CARTRIDGE_ZAXXON, {{0, 0x8000, low}, {1, 0xA000, h1},
                                                                     {0, 0xA000, h0}}));
    ASSERT_EQ(cart_attach_image(CARTRIDGE_CRT, p.c_str()), 0);
    EXPECT_EQ(cart_current_type, CARTRIDGE_ZAXXON);
    EXPECT_EQ(memcmp(cart_roml_data, low.data(), low.size()), 0);
    EXPECT_EQ(memcmp(cart_roml_data + 0x1000, low.data(), low.size()), 0);
    EXPECT_EQ(memcmp(cart_romh_data, h0.data(), h0.size()), 0);
    EXPECT_EQ(memcmp(cart_romh_data + 0x2000, h1.data(), h1.size()), 0);
    /* $8000 and $9000 read the same byte; each picks its ROMH bank. */
    BYTE high_half = cart_roml_read(0x9123);
    EXPECT_EQ(cart_romh_read(0xA010), h1[0x10]);
    EXPECT_EQ(cart_roml_read(0x8123), high_half);
    EXPECT_EQ(cart_romh_read(0xA010), h0[0x10]);
    cart_roml_read(0x9000);
    EXPECT_EQ(cart_romh_read(0xA010), h1[0x10]);
}

TEST_F(CartFiles, RawImagesHaveFixedSizes)
{
    std::vector<BYTE> image = counting(0x4002, 7);
    std::string p16 = write("c16.bin", image);
    ASSERT_EQ(cart_attach_image(CARTRIDGE_GENERIC_16KB, p16.c_str()), 0);
    EXPECT_EQ(cart_current_type, CARTRIDGE_GENERIC_16KB);
    EXPECT_EQ(memcmp(cart_roml_data, image.data() + 2, 0x2000), 0); /* the start address dropped */
    EXPECT_EQ(memcmp(cart_romh_data, image.data() + 2 + 0x2000, 0x2000), 0);
    cart_detach_image();

    std::string odd = write("c16odd.bin", std::vector<BYTE>(image.begin(), image.end() - 1));
    EXPECT_EQ(cart_attach_image(CARTRIDGE_GENERIC_16KB, odd.c_str()), -1);
    EXPECT_EQ(cart_current_type, CARTRIDGE_NONE);

    /* The IEEE-488 ROM is the file's first 4 KB; the rest of the bank is
       the work buffer's $FF. */
    memset(cart_roml_data, 0x00, CART_BANK_SIZE);
    std::vector<BYTE> ieee = counting(5000, 8);
    ASSERT_EQ(cart_attach_image(CARTRIDGE_IEEE488, write("ieee.bin", ieee).c_str()), 0);
    EXPECT_EQ(cart_current_type, CARTRIDGE_IEEE488);
    EXPECT_EQ(memcmp(cart_roml_data, ieee.data(), 0x1000), 0);
    EXPECT_EQ(std::vector<BYTE>(cart_roml_data + 0x1000, cart_roml_data + 0x2000), crt_fill(0xFF, 0x1000));
    cart_detach_image();
    EXPECT_EQ(cart_attach_image(CARTRIDGE_IEEE488, write("short.bin", counting(4095, 9)).c_str()), -1);

    /* The Super Snapshot 5's 64 KB are exact: one byte short is refused
       (a length with bit 1 set that then is not 64 KB either). */
    std::vector<BYTE> ss5 = counting(0x10000, 12);
    std::string short_ss5 = write("ss5short.bin", std::vector<BYTE>(ss5.begin(), ss5.end() - 1));
    EXPECT_EQ(cart_attach_image(CARTRIDGE_SUPER_SNAPSHOT_V5, short_ss5.c_str()), -1);
    EXPECT_EQ(cart_current_type, CARTRIDGE_NONE);
    ASSERT_EQ(cart_attach_image(CARTRIDGE_SUPER_SNAPSHOT_V5, write("ss5.bin", ss5).c_str()), 0);
    EXPECT_EQ(cart_current_type, CARTRIDGE_SUPER_SNAPSHOT_V5);
    /* image bank 3: ROML bank 3, then ROMH bank 3 */
    EXPECT_EQ(memcmp(cart_roml_data + 3 * 0x2000, ss5.data() + 6 * 0x2000, 0x2000), 0);
    EXPECT_EQ(memcmp(cart_romh_data + 3 * 0x2000, ss5.data() + 7 * 0x2000, 0x2000), 0);
    cart_detach_image();

    /* Only CRT files carry the banked games. */
    EXPECT_EQ(cart_attach_image(CARTRIDGE_OCEAN, p16.c_str()), -1);
    /* Nothing asked for: nothing changes, no failure. */
    EXPECT_EQ(cart_attach_image(CARTRIDGE_NONE, p16.c_str()), 0);
    EXPECT_EQ(cart_attach_image(CARTRIDGE_GENERIC_8KB, ""), 0);
    EXPECT_EQ(cart_current_type, CARTRIDGE_NONE);
}

TEST_F(CartFiles, ExpertFileIsWrittenWholeAndReadBack)
{
    std::vector<BYTE> ram = counting(0x2000, 10);
    memcpy(cart_roml_data, ram.data(), ram.size());
    std::string p = dir.file("expert.crt");
    ASSERT_EQ(cart_crt_write_expert(p.c_str()), 0);

    std::string text = TestTempDir::read(p);
    std::vector<BYTE> file(text.begin(), text.end());
    const std::vector<BYTE> head = {
        'C', '6', '4', ' ', 'C', 'A', 'R', 'T', 'R', 'I', 'D', 'G', 'E', ' ', ' ', ' ',
        0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0x06, 0x01, 0x01, 0, 0, 0, 0, 0, 0,
        'E', 'x', 'p', 'e', 'r', 't', ' ', 'C', 'a', 'r', 't', 'r', 'i', 'd', 'g', 'e',
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        'C', 'H', 'I', 'P', 0x00, 0x00, 0x20, 0x10, 0x00, 0x02, 0x00, 0x00, 0x80, 0x00, 0x20, 0x00,
    };
    ASSERT_EQ(file.size(), 8272u);
    EXPECT_EQ(std::vector<BYTE>(file.begin(), file.begin() + 80), head);
    EXPECT_EQ(std::vector<BYTE>(file.begin() + 80, file.end()), ram);

    int type = 99;
    cart_store_mode(0);
    ASSERT_EQ(cart_crt_read(p.c_str(), buffer.data(), &type), 0);
    EXPECT_EQ(type, CARTRIDGE_EXPERT);
    EXPECT_TRUE(buffer_holds(0, ram));
    EXPECT_EQ(buffer[0x2000], 0xFF); /* one packet of 8 KB */

    /* A write that fails part-way keeps the old file. */
    std::string old = TestTempDir::read(p);
    memset(cart_roml_data, 0x11, CART_BANK_SIZE);
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(cart_crt_write_expert(p.c_str()), -1);
    }
    EXPECT_EQ(TestTempDir::read(p), old);
    /* Only the Expert saves its image. */
    EXPECT_EQ(cart_save_image(p.c_str()), -1);
}

/* ------------------------------------------------------------------------
 * Settings, the gate and the freeze button (each in a fresh process: the
 * gate is once per start-up) */

namespace
{

[[noreturn]] void child_done(bool ok, const std::string &what)
{
    fprintf(stderr, "%s%s\n", ok ? "child ok: " : "child FAILED: ", what.c_str());
    _exit(ok ? 0 : 1);
}

int setting(const char *name)
{
    int v = -99;
    resources_get_value(name, &v);
    return v;
}

void register_settings(void)
{
    if (resources_init("C64") < 0 || cart_resources_init() < 0 || resources_set_defaults() < 0)
        child_done(false, "registration");
}

/* The factory values leave every gated bit set; the IDE64's two settings
   gate the attach as much as the four of this module. Expert files set the
   mode without touching the gate. */
[[noreturn]] void child_gate_bits(const std::string &file)
{
    register_settings();
    int type = 0;
    BYTE *buffer = new BYTE[CART_WORK_BUFFER_SIZE];
    cart_crt_write_expert((file + ".expert").c_str());
    if (cart_crt_read((file + ".expert").c_str(), buffer, &type) != 0 || setting("CartridgeMode") != 2)
        child_done(false, "mode of an Expert file");
    delete[] buffer;
    resources_set_value("CartridgeType", CARTRIDGE_GENERIC_8KB);
    resources_set_value("CartridgeFile", file.c_str());
    resources_set_value("CartridgeMode", 0);
    resources_set_value("CartridgeReset", 0);
    if (cart_current_type != CARTRIDGE_NONE)
        child_done(false, "attached with the IDE64 bits set");
    resources_set_value("IDE64Config", "");
    if (cart_current_type != CARTRIDGE_NONE)
        child_done(false, "attached with one IDE64 bit set");
    if (resources_set_value("IDE64Image", "ide.hdd") != 0 || cart_current_type != CARTRIDGE_GENERIC_8KB)
        child_done(false, "not attached at mask 0");

    /* After start-up the setters store only. */
    maincpu_int_status_new();
    machine_maincpu_init();
    cart_init();
    resources_set_value("CartridgeType", -1);
    resources_set_value("CartridgeFile", "");
    const char *name = cart_get_file_name();
    if (cart_current_type != CARTRIDGE_GENERIC_8KB || name == nullptr || file != name)
        child_done(false, "a setter changed the cartridge after start-up");
    cart_set_default();
    const char *f = nullptr;
    resources_get_value("CartridgeFile", &f);
    child_done(setting("CartridgeType") == CARTRIDGE_GENERIC_8KB && f != nullptr && file == f,
               "gate bits");
}

std::string string_setting(const char *name)
{
    const char *s = nullptr;
    resources_get_value(name, &s);
    return s != nullptr ? s : "<null>";
}

/* The IDE64's geometry settings refuse a negative value as they refuse one
   above the limit (the words are 16 bits; the sector arithmetic would
   reach wrong sectors). Its clock-RAM text always holds 64 characters. */
[[noreturn]] void child_ide64_settings(void)
{
    register_settings();
    struct LimitCase {
        const char *name;
        int factory;
        int limit;
    };
    std::string bad;
    if (string_setting("IDE64Image") != "ide.hdd" || setting("IDE64AutodetectSize") != 1)
        bad += "factory values; ";
    for (const LimitCase &c : {LimitCase{"IDE64Cylinders", 256, 1024}, LimitCase{"IDE64Heads", 4, 16},
                               LimitCase{"IDE64Sectors", 16, 63}}) {
        if (setting(c.name) != c.factory)
            bad += std::string(c.name) + " factory; ";
        for (int refused : {c.limit + 1, -1, -65536})
            if (resources_set_value(c.name, refused) == 0 || setting(c.name) != c.factory)
                bad += std::string(c.name) + " took " + std::to_string(refused) + "; ";
        for (int taken : {c.limit, 0})
            if (resources_set_value(c.name, taken) != 0 || setting(c.name) != taken)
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
    child_done(bad.empty(), bad.empty() ? "IDE64 settings" : bad);
}

/* Twice pressed before the alarm: one NMI, the alarm 3 cycles after the
   second press, and the alarm switches to the freeze configuration. The
   CPU taking the NMI before the alarm (the main CPU's NMI hook) freezes
   at once instead. A non-freezer ignores the button. The NMI stays until
   a mode write releases it, or the cartridge goes. */
[[noreturn]] void child_freeze(void)
{
    maincpu_int_status_new();
    machine_maincpu_init();
    cart_init();
    alarm_context_t *ac = maincpu_alarm_context;
    interrupt_status_t *is = maincpu_int_status;

    cart_current_type = CARTRIDGE_OCEAN;
    cart_trigger_freeze();
    if (ac->count != 0 || is->nnmi != 0)
        child_done(false, "Ocean froze");

    cart_current_type = CARTRIDGE_ACTION_REPLAY;
    cart_cpu_hooks_install();
    maincpu_clk = 1000;
    cart_trigger_freeze();
    maincpu_clk = 1001;
    cart_trigger_freeze();
    if (is->nnmi != 1 || !(is->global_pending_int & INTFLAG_NMI) || ac->count != 1 || ac->next_clk != 1004)
        child_done(false, "button");
    alarm_t *a = ac->pending[ac->next_index].alarm;
    if (strcmp(a->name, "Cartridge") != 0)
        child_done(false, "alarm name");
    maincpu_clk = 1004;
    a->callback(0, a->data);
    if (ac->count != 0 || is->nnmi != 1 || !cart_config.ultimax_phi2 || !cart_config.ram_enabled)
        child_done(false, "alarm");
    cart_config_change(CART_MODE_OFF, CART_MODE_OFF | CART_MODE_RELEASE_FREEZE, 0);
    cart_release_freeze(); /* not asserted any more: nothing happens */
    if (is->nnmi != 0)
        child_done(false, "release");

    cart_trigger_freeze();
    interrupt_ack_nmi(is); /* the CPU takes it before the alarm */
    if (ac->count != 0 || !cart_config.ultimax_phi2 || is->nnmi != 1)
        child_done(false, "NMI hook");
    cart_trigger_freeze();
    cart_detach_image(); /* nothing attached: the glue's own detach */
    cart_detach_type(CARTRIDGE_ACTION_REPLAY);
    child_done(is->nnmi == 0 && ac->count == 0 && is->nmi_hook == nullptr, "freeze");
}

} // namespace

TEST_F(CartFiles, GateCountsEverySettingAndClosesAtStartUp)
{
    std::string p = write("c8.bin", counting(0x2000, 11));
    EXPECT_EXIT(child_gate_bits(p), ::testing::ExitedWithCode(0), "child ok: gate bits");
}

TEST(CartSettings, Ide64GeometryLimitsAndTheClockRamText)
{
    EXPECT_EXIT(child_ide64_settings(), ::testing::ExitedWithCode(0), "child ok: IDE64 settings");
}

TEST(CartFreeze, ButtonAssertsTheNmiOnceAndFreezesThreeCyclesLater)
{
    EXPECT_EXIT(child_freeze(), ::testing::ExitedWithCode(0), "child ok: freeze");
}
