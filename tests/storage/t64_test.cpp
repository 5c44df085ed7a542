/* Tests of the T64 reader on archives made by the tests' builder: the
 * magic texts, the maximum and used counts, the next-file search with its
 * wrap, reads that stop at an entry's end or where the file ends, sizes
 * counted at 16 bits, a packed archive, the tape layer's view of an entry,
 * and cbmconvert unpacking the same archives to the same files. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "framework/log.h"
#include "storage/imagecontents.h"
#include "storage/t64.h"
#include "storage/tape.h"
#include "support/hosttools.h"
#include "support/t64builder.h"
#include "support/tempdir.h"

namespace
{

std::string bytes(size_t size, unsigned int seed)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++)
        s[i] = (char)(i * 3 + seed);
    return s;
}

/* Three programs; the second is free and the third has another type. */
t64_archive_t three_entries(void)
{
    t64_archive_t a;
    a.entries = {{"FIRST", 0x0801, bytes(300, 1)},
                 {"FREE SLOT", 0x1000, bytes(10, 2), 0},
                 {"OTHER TYPE", 0x2000, bytes(20, 3), 3},
                 {"LAST", 0xC000, bytes(40, 4)}};
    return a;
}

class T64Test : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        log_init_with_file(nullptr);
    }
    void TearDown() override
    {
        if (t64_ != nullptr)
            t64_close(t64_);
    }

    /* Writes the archive and opens it; NULL when the reader refuses it. */
    t64_t *open(const std::string &image, const std::string &name = "tape.t64")
    {
        if (t64_ != nullptr)
            t64_close(t64_);
        int read_only = 0;
        t64_ = t64_open(dir_.write(name, image).c_str(), &read_only);
        if (t64_ != nullptr) {
            EXPECT_EQ(read_only, 1);
        }
        return t64_;
    }

    /* The whole current entry, read in pieces of `step` bytes. */
    std::string read_entry(int step = 64)
    {
        std::string out;
        std::vector<BYTE> buf((size_t)step);
        int n;
        while ((n = t64_read(t64_, buf.data(), step)) > 0)
            out.append((const char *)buf.data(), (size_t)n);
        return out;
    }

    TestTempDir dir_;
    t64_t *t64_ = nullptr;
};

/* ------------------------------------------------------------------------
 * Header and directory
 * ------------------------------------------------------------------------ */

TEST_F(T64Test, MagicTextsEachOverItsOwnLength)
{
    static const struct {
        const char *description;
        bool accepted;
    } cases[] = {
        {"C64 tape image file", true},
        {"C64S tape file", true},
        {"C64S tape image file", true},
        {"C64S tape file 1.2", true},
        {"C64 tape image fil", false},
        {"c64s tape file", false},
        {"C64-TAPE-RAW", false},
        {"", false},
    };
    for (const auto &c : cases) {
        t64_archive_t a = three_entries();
        a.description = c.description;
        EXPECT_EQ(open(t64_build(a)) != nullptr, c.accepted) << '"' << c.description << '"';
    }
}

TEST_F(T64Test, CountsAndShortFiles)
{
    /* A maximum of 0 reads one entry. */
    t64_archive_t one;
    one.max_entries = 0;
    one.entries = {{"ONLY", 0x0801, bytes(50, 9)}};
    ASSERT_NE(open(t64_build(one)), nullptr);
    EXPECT_EQ(t64_->header.max_entries, 1);
    EXPECT_EQ(t64_seek_to_next_file(t64_, 0), 0);
    EXPECT_EQ(read_entry(), bytes(50, 9));
    EXPECT_EQ(t64_seek_to_file(t64_, 1), -1);

    /* Used entries may not exceed the maximum. */
    t64_archive_t over = three_entries();
    over.max_entries = 4;
    over.used_entries = 5;
    EXPECT_EQ(open(t64_build(over)), nullptr);
    over.used_entries = 4;
    EXPECT_NE(open(t64_build(over)), nullptr);

    /* A header or a directory cut short. */
    std::string image = t64_build(three_entries());
    EXPECT_EQ(open(image.substr(0, 63)), nullptr);
    EXPECT_EQ(open(image.substr(0, 64 + 4 * 32 - 1)), nullptr);
    EXPECT_NE(open(image.substr(0, 64 + 4 * 32)), nullptr) << "the data is read later";
}

TEST_F(T64Test, NextFileSkipsOtherTypesAndWrapsOnce)
{
    ASSERT_NE(open(t64_build(three_entries())), nullptr);
    EXPECT_EQ(t64_get_current_file_record(t64_), nullptr);
    EXPECT_EQ(t64_seek_to_next_file(t64_, 0), 0);
    EXPECT_EQ(t64_seek_to_next_file(t64_, 0), 3);
    EXPECT_EQ(t64_seek_to_next_file(t64_, 0), -1);
    EXPECT_EQ(t64_seek_to_next_file(t64_, 1), 0);
    EXPECT_EQ(t64_seek_to_next_file(t64_, 1), 3);
    EXPECT_EQ(t64_seek_to_next_file(t64_, 1), 0);

    /* Entry 2 can be made current directly, but is never found. */
    EXPECT_EQ(t64_seek_to_file(t64_, 2), 0);
    EXPECT_EQ(t64_get_current_file_record(t64_)->entry_type, 3);
    EXPECT_EQ(t64_seek_to_file(t64_, 4), -1);
    EXPECT_EQ(t64_seek_to_file(t64_, -1), -1);

    t64_archive_t none = three_entries();
    none.entries[0].entry_type = 0;
    none.entries[3].entry_type = 2;
    ASSERT_NE(open(t64_build(none)), nullptr);
    EXPECT_EQ(t64_seek_to_next_file(t64_, 1), -1);
    EXPECT_EQ(t64_seek_to_next_file(t64_, 0), -1);
}

/* ------------------------------------------------------------------------
 * Reading
 * ------------------------------------------------------------------------ */

TEST_F(T64Test, ReadsStopAtTheEntryAndTheFile)
{
    t64_archive_t a = three_entries();
    /* The last entry claims 256 bytes; the file ends after 40. */
    a.entries[3].end = 0xC100;
    ASSERT_NE(open(t64_build(a)), nullptr);
    BYTE buf[512];
    EXPECT_EQ(t64_read(t64_, buf, 1), -1) << "nothing current";

    ASSERT_EQ(t64_seek_start(t64_), 0);
    EXPECT_EQ(t64_read(t64_, buf, 0), 0);
    EXPECT_EQ(t64_read(t64_, buf, -1), -1);
    EXPECT_EQ(t64_read(t64_, buf, 200), 200);
    EXPECT_EQ(t64_read(t64_, buf, 200), 100) << "the rest of the entry";
    EXPECT_EQ(std::string((const char *)buf, 100), bytes(300, 1).substr(200));
    EXPECT_EQ(t64_read(t64_, buf, 200), -1);
    EXPECT_EQ(t64_read_byte(t64_), -1);

    ASSERT_EQ(t64_seek_to_file(t64_, 3), 0);
    EXPECT_EQ(t64_read_byte(t64_), (BYTE)bytes(40, 4)[0]);
    EXPECT_EQ(t64_read(t64_, buf, 512), 39) << "the file ends first";
    EXPECT_EQ(t64_read(t64_, buf, 512), 0);

    /* A new seek starts the entry again. */
    ASSERT_EQ(t64_seek_to_file(t64_, 0), 0);
    EXPECT_EQ(read_entry(7), bytes(300, 1));
}

TEST_F(T64Test, SizesAreUnsigned16BitDifferences)
{
    t64_archive_t a;
    a.entries = {{"WRAPS", 0xFFF0, bytes(100, 5)}};
    ASSERT_EQ((0xFFF0 + 100) & 0xFFFF, 0x0054);
    ASSERT_NE(open(t64_build(a)), nullptr);
    ASSERT_EQ(t64_seek_start(t64_), 0);
    t64_file_record_t *rec = t64_get_current_file_record(t64_);
    EXPECT_EQ(rec->end_addr, 0x0054);
    EXPECT_EQ(t64_get_file_size(rec), 100u);
    EXPECT_EQ(read_entry(), bytes(100, 5));
}

TEST_F(T64Test, PackedArchiveOpensThroughTheDecompressionLayer)
{
    std::string path = dir_.write("packed.t64", t64_build(three_entries()));
    ASSERT_EQ(run_tool_in(dir_.path(), {"gzip", "-9", path}), 0);
    int read_only = 0;
    t64_ = t64_open((path + ".gz").c_str(), &read_only);
    ASSERT_NE(t64_, nullptr);
    ASSERT_EQ(t64_seek_to_file(t64_, 3), 0);
    EXPECT_EQ(read_entry(), bytes(40, 4));
}

/* ------------------------------------------------------------------------
 * Through the tape layer
 * ------------------------------------------------------------------------ */

TEST_F(T64Test, TapeLayerReportsEntriesAndTheTapeName)
{
    t64_archive_t a = three_entries();
    a.tape_name = "A TAPE NAME OF 24 CHARS!";
    std::string path = dir_.write("layer.t64", t64_build(a));
    tape_image_t *tape = tape_image_open_file(path.c_str(), 0);
    ASSERT_NE(tape, nullptr);
    EXPECT_EQ(tape->type, TAPE_TYPE_T64);
    EXPECT_EQ(tape->read_only, 1);

    imagecontents_t *contents = imagecontents_new();
    EXPECT_EQ(tape_image_get_header(tape, contents), 0);
    EXPECT_STREQ((const char *)contents->name, "A TAPE NAME OF 2");
    imagecontents_destroy(contents);

    EXPECT_EQ(tape_image_get_current_file(tape), nullptr);
    ASSERT_EQ(tape_image_seek_to_next_file(tape, 0), 0);
    ASSERT_EQ(tape_image_seek_to_next_file(tape, 0), 3);
    tape_file_record_t *rec = tape_image_get_current_file(tape);
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ((const char *)rec->name, "LAST            ");
    EXPECT_EQ(rec->type, 1);
    EXPECT_EQ(rec->encoding, 0);
    EXPECT_EQ(rec->start, 0xC000);
    EXPECT_EQ(rec->end, 0xC000 + 40);

    /* A free entry made current reports type 0. */
    ASSERT_EQ(tape_image_seek_to_file(tape, 1), 0);
    EXPECT_EQ(tape_image_get_current_file(tape)->type, 0);
    ASSERT_EQ(tape_image_seek_to_file(tape, 3), 0);
    BYTE buf[64];
    EXPECT_EQ(tape_image_read(tape, buf, sizeof buf), 40);
    EXPECT_EQ(tape_image_close_file(tape), 0);
}

/* ------------------------------------------------------------------------
 * cbmconvert as a peer
 * ------------------------------------------------------------------------ */

/* cbmconvert's native file name: the CBM name lower-cased, trailing
   spaces dropped, ".prg" (it writes every type as a program). */
std::string peer_name(const std::string &cbm)
{
    std::string s = cbm.substr(0, cbm.find_last_not_of(' ') + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)tolower(c); });
    return s + ".prg";
}

std::map<std::string, std::string> files_in(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const std::string &name : list_dir(dir))
        files[name] = TestTempDir::read(dir + "/" + name);
    return files;
}

TEST_F(T64Test, CbmconvertUnpacksTheSameFiles)
{
    if (!have_tool("cbmconvert"))
        GTEST_SKIP() << "cbmconvert is not installed";
    /* Well-formed archives as cbmconvert reads them: a maximum of at least
       one and the programs in the first used slots. */
    t64_archive_t two;
    two.entries = {{"HELLO", 0x0801, bytes(100, 6)}, {"SECOND FILE", 0xC000, bytes(10, 7)}};
    t64_archive_t spare = two;
    spare.max_entries = 30;
    spare.description = "C64 tape image file";
    t64_archive_t big;
    big.entries = {{"BIG", 0x0801, bytes(40000, 8)}, {"WRAPS", 0xFFF0, bytes(100, 9)}};

    int n = 0;
    for (const t64_archive_t *a : {&two, &spare, &big}) {
        SCOPED_TRACE(n);
        std::string name = "peer" + std::to_string(n++) + ".t64";
        std::string path = dir_.write(name, t64_build(*a));
        std::string out = dir_.file("out" + std::to_string(n));
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        ASSERT_EQ(run_tool_in(out, {"cbmconvert", "-v0", "-N", "-t", path}), 0);

        std::map<std::string, std::string> ours;
        ASSERT_NE(open(TestTempDir::read(path), name), nullptr);
        while (t64_seek_to_next_file(t64_, 0) >= 0) {
            t64_file_record_t *rec = t64_get_current_file_record(t64_);
            std::string prg = {(char)(rec->start_addr & 0xFF), (char)(rec->start_addr >> 8)};
            ours[peer_name(std::string((const char *)rec->cbm_name, 16))] = prg + read_entry();
        }
        EXPECT_EQ(ours.size(), a->entries.size());
        EXPECT_TRUE(files_in(out) == ours);
    }
}

} // namespace
