/* Tests of the TAP file and its decoder on tapes made by the tests' encoder:
 * the new empty tape, the header checks, the size rewritten on close, and
 * files read back from the standard encoding (one copy, the repeat filling
 * the first copy's gaps, bytes lost in both, data files, headers of other
 * types, the end of tape, leaders broken by an overflow entry) and from the
 * turbo encoding, and the n-th file of a tape that mixes both. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/log.h"
#include "storage/tap.h"
#include "storage/tape.h"
#include "support/hosttools.h"
#include "support/tapencoder.h"
#include "support/tempdir.h"

namespace
{

const char EMPTY_TAPE[] = "C64-TAPE-RAW\x01\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00";

std::string text(const std::vector<BYTE> &v)
{
    return std::string(v.begin(), v.end());
}

/* What reading a whole file gave: its bytes, or failed. */
struct read_result_t {
    bool ok;
    std::string data;
};

class TapTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.ok());
        log_init_with_file(nullptr);
        /* The C64's classes in cycles, as the machine hands them over. */
        tap_set_thresholds(288, 432, 440, 584, 592, 800);
    }
    void TearDown() override { close(); }

    void close()
    {
        if (tap_ != nullptr) {
            EXPECT_EQ(tap_close(tap_), 0);
        }
        tap_ = nullptr;
    }

    tap_t *open_bytes(const std::string &bytes, int read_only = 0)
    {
        close();
        path_ = dir_.write("tape.tap", bytes);
        tap_ = tap_open(path_.c_str(), &read_only);
        return tap_;
    }
    tap_t *open(const TapEncoder &enc) { return open_bytes(enc.file()); }

    /* The current file (the next one when none is current), read in
       pieces of 100 bytes. */
    read_result_t read_file()
    {
        read_result_t r = {true, ""};
        BYTE buf[100];
        int n;
        while ((n = tap_read(tap_, buf, sizeof buf)) > 0)
            r.data.append((const char *)buf, (size_t)n);
        r.ok = n == 0;
        return r;
    }

    std::string record_name() const
    {
        return std::string((const char *)tap_->current_record->name);
    }

    TestTempDir dir_;
    std::string path_;
    tap_t *tap_ = nullptr;
};

/* ------------------------------------------------------------------------
 * The file
 * ------------------------------------------------------------------------ */

TEST_F(TapTest, CreateWritesTheEmptyTape)
{
    std::string path = dir_.write("new.tap", "an older file");
    ASSERT_EQ(tap_create(path.c_str()), 0);
    EXPECT_EQ(TestTempDir::read(path), std::string(EMPTY_TAPE, 24));
    EXPECT_EQ(tap_create(dir_.file("no/such/dir.tap").c_str()), -1);

    /* It opens as a tape with nothing on it. */
    int read_only = 0;
    tap_ = tap_open(path.c_str(), &read_only);
    ASSERT_NE(tap_, nullptr);
    EXPECT_EQ(tap_->size, 4);
    EXPECT_EQ(tap_->version, 1);
    EXPECT_EQ(tap_seek_to_next_file(tap_, 1), -1);
}

TEST_F(TapTest, OpenChecksTheHeaderAndTheFileLength)
{
    static const struct {
        const char *magic;
        size_t pulses;
        bool accepted;
    } cases[] = {
        {"C64-TAPE-RAW", 2, false}, {"C64-TAPE-RAW", 3, true}, {"C16-TAPE-RAW", 3, true},
        {"C64-TAPE-RAX", 100, false}, {"c64-tape-raw", 100, false},
    };
    for (const auto &c : cases) {
        /* The size field is not trusted: the file's length counts. */
        std::string file = c.magic + std::string("\x02\x05\x00\x00\x40\x42\x0F\x00", 8);
        file.append(c.pulses, '\x30');
        ASSERT_EQ(file.size(), 20 + c.pulses);
        EXPECT_EQ(open_bytes(file) != nullptr, c.accepted) << c.magic << " " << c.pulses;
        if (tap_ != nullptr) {
            EXPECT_EQ(tap_->size, (long)c.pulses);
            EXPECT_EQ(tap_->version, 2);
            EXPECT_EQ(tap_->system, 5);
            EXPECT_EQ(std::string((const char *)tap_->magic, 12), c.magic);
            EXPECT_EQ(tap_->current_file, -1);
            EXPECT_EQ(tap_->data_offset, 20);
        }
    }
    EXPECT_EQ(open_bytes(std::string("C64-TAPE-RAW\x01", 13)), nullptr);
    int read_only = 0;
    EXPECT_EQ(tap_open(dir_.file("missing.tap").c_str(), &read_only), nullptr);
}

TEST_F(TapTest, ReadOnlyWhenAskedOrWhenItCannotBeWritten)
{
    std::string tape = std::string(EMPTY_TAPE, 24);
    ASSERT_NE(open_bytes(tape, 1), nullptr);
    EXPECT_EQ(tap_->read_only, 1);
    ASSERT_NE(open_bytes(tape, 0), nullptr);
    EXPECT_EQ(tap_->read_only, 0);
    close();

    /* A member of a zip archive opens for reading only. */
    if (!have_tool("zip") || !have_tool("unzip"))
        GTEST_SKIP() << "zip and unzip are not installed";
    ASSERT_EQ(run_tool_in(dir_.path(), {"zip", "-q", "tape.zip", "tape.tap"}), 0);
    int read_only = 0;
    tap_ = tap_open(dir_.file("tape.zip").c_str(), &read_only);
    ASSERT_NE(tap_, nullptr);
    EXPECT_EQ(read_only, 1);
    EXPECT_EQ(tap_->read_only, 1);
    EXPECT_EQ(tap_->size, 4);
}

TEST_F(TapTest, CloseRewritesTheSizeOnlyWhenChanged)
{
    /* A size field that disagrees with the file stays as it is... */
    std::string file = std::string("C64-TAPE-RAW\x01\x00\x00\x00\xEF\xBE\xAD\xDE", 20);
    file.append(300, '\x30');
    ASSERT_NE(open_bytes(file), nullptr);
    close();
    EXPECT_EQ(TestTempDir::read(path_), file);

    /* ...until the datasette has recorded into the file. */
    ASSERT_NE(open_bytes(file), nullptr);
    tap_->changed = 1;
    tap_->size = 0x12345;
    close();
    std::string after = TestTempDir::read(path_);
    EXPECT_EQ(after.substr(16, 4), std::string("\x45\x23\x01\x00", 4));
    EXPECT_EQ(after.substr(0, 16), file.substr(0, 16));
    EXPECT_EQ(after.substr(20), file.substr(20));
}

/* ------------------------------------------------------------------------
 * Standard encoding
 * ------------------------------------------------------------------------ */

TEST_F(TapTest, StandardProgramFromItsFirstCopy)
{
    /* Bad bytes in the repeats are never looked at. */
    std::vector<BYTE> data = tapencoder_pattern(1000);
    TapEncoder enc;
    enc.cbm_program("HELLO", 0x0801, data, 3, {{}, {0, 7}}, {{}, {5, 6, 1000}});
    ASSERT_NE(open(enc), nullptr);
    ASSERT_EQ(tap_seek_to_file(tap_, 0), 0);
    const tape_file_record_t *rec = tap_get_current_file_record(tap_);
    EXPECT_EQ(record_name(), "HELLO           ");
    EXPECT_EQ(rec->type, 3);
    EXPECT_EQ(rec->encoding, 1);
    EXPECT_EQ(rec->start, 0x0801);
    EXPECT_EQ(rec->end, 0x0801 + 1000) << "a standard end is exclusive";
    read_result_t r = read_file();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.data, text(data));
    BYTE rest[10];
    EXPECT_EQ(tap_read(tap_, rest, sizeof rest), 0) << "all delivered";

    /* A clean first copy must pass its checksum. */
    TapEncoder bad;
    bad.pulse(TapEncoder::SHORT, bad.header_leader);
    bad.cbm_block(TapEncoder::cbm_header(3, 0x0801, 0x0801 + 10, "BAD SUM"));
    std::vector<BYTE> block = tapencoder_pattern(10);
    block.push_back(0x55);
    bad.pulse(TapEncoder::SHORT, bad.data_leader);
    bad.cbm_copy(block, false);
    bad.pulse(TapEncoder::SHORT, bad.gap);
    bad.cbm_copy(block, true);
    ASSERT_NE(open(bad), nullptr);
    ASSERT_EQ(tap_seek_to_file(tap_, 0), 0);
    EXPECT_EQ(record_name(), "BAD SUM         ");
    EXPECT_FALSE(read_file().ok);
    EXPECT_EQ(tap_->decoded_len, 1) << "a failed decode is remembered";
    EXPECT_FALSE(read_file().ok);
}

TEST_F(TapTest, FirstCopyGapsFilledFromTheRepeat)
{
    static const struct {
        const char *what;
        std::vector<size_t> first, repeat;
        bool ok;
    } cases[] = {
        {"one bad byte", {17}, {}, true},
        {"bad bytes in both copies, apart", {0, 17, 400}, {1, 18, 401}, true},
        {"the checksum bad in the first copy", {400}, {}, true},
        {"the same byte bad in both", {17}, {17}, false},
        {"thirty bad bytes", {}, {}, true},
        {"thirty-one: the first copy is dropped", {}, {}, true},
        {"thirty-one, and one more in the repeat", {}, {100}, false},
    };
    std::vector<BYTE> data = tapencoder_pattern(400, 3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<size_t> first = c.first;
        std::string what = c.what;
        if (what.rfind("thirty", 0) == 0)
            for (size_t i = 0; i < (what.rfind("thirty-one", 0) == 0 ? 31u : 30u); i++)
                first.push_back(i * 10 + 3);
        TapEncoder enc;
        enc.cbm_program("MENDED", 0xC000, data, 1, {{5}, {}}, {first, c.repeat});
        ASSERT_NE(open(enc), nullptr);
        ASSERT_EQ(tap_seek_to_file(tap_, 0), 0);
        EXPECT_EQ(record_name(), "MENDED          ") << "the header mended too";
        read_result_t r = read_file();
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(r.data, text(data));
        }
    }
}

TEST_F(TapTest, DataFileReadBlockByBlockToItsEnd)
{
    std::vector<BYTE> data = tapencoder_pattern(500, 9);
    TapEncoder enc;
    enc.cbm_data_file("RECORDS", data);
    enc.cbm_program("AFTER", 0x0801, tapencoder_pattern(20));
    ASSERT_NE(open(enc), nullptr);
    ASSERT_EQ(tap_seek_to_file(tap_, 0), 0);
    EXPECT_EQ(tap_->current_record->type, 4);
    read_result_t r = read_file();
    EXPECT_TRUE(r.ok);
    /* Three blocks of 191 bytes, the last padded. */
    std::string padded = text(data) + std::string(3 * 191 - 500, '\0');
    EXPECT_EQ(r.data, padded);

    ASSERT_EQ(tap_seek_to_next_file(tap_, 0), 0) << "the data blocks are no headers";
    EXPECT_EQ(record_name(), "AFTER           ");
    EXPECT_EQ(tap_->current_file, 1);
    EXPECT_EQ(read_file().data, text(tapencoder_pattern(20)));
}

TEST_F(TapTest, HeadersOfOtherTypesAndTheEndOfTape)
{
    TapEncoder enc;
    enc.cbm_header_block(2, 0x1234, 0x5678, "NOT A HEADER");
    enc.cbm_program("FIRST", 0x0801, tapencoder_pattern(30));
    enc.cbm_header_block(5);
    enc.cbm_program("BEHIND THE END", 0x0801, tapencoder_pattern(30));
    ASSERT_NE(open(enc), nullptr);

    ASSERT_EQ(tap_seek_to_file(tap_, 0), 0);
    EXPECT_EQ(record_name(), "FIRST           ");
    EXPECT_EQ(tap_seek_to_file(tap_, 1), -1);
    /* The end of tape sends a wrapping search back to the start. */
    ASSERT_EQ(tap_seek_to_file(tap_, 0), 0);
    long first = tap_->current_file_pos;
    ASSERT_EQ(tap_seek_to_next_file(tap_, 1), 0);
    EXPECT_EQ(tap_->current_file, 0);
    EXPECT_EQ(tap_->current_file_pos, first);
    EXPECT_EQ(record_name(), "FIRST           ");

    /* A read with nothing current finds the first file itself. */
    ASSERT_EQ(tap_seek_start(tap_), 0);
    EXPECT_EQ(read_file().data, text(tapencoder_pattern(30)));
    EXPECT_EQ(tap_->current_file, 0);
}

TEST_F(TapTest, OverflowEntryBreaksALeader)
{
    for (int version : {0, 1}) {
        SCOPED_TRACE(version);
        for (bool broken : {false, true}) {
            TapEncoder enc(version);
            enc.data_leader = 500; /* no file leader of its own */
            enc.pulse(TapEncoder::SHORT, 600);
            /* The overflow's cycle bytes are short pulses themselves. */
            if (broken)
                enc.overflow(0x303030);
            enc.pulse(TapEncoder::SHORT, 600);
            enc.header_leader = 0;
            enc.cbm_program("LEADER", 0x0801, tapencoder_pattern(10));
            ASSERT_NE(open(enc), nullptr);
            EXPECT_EQ(tap_seek_to_file(tap_, 0), broken ? -1 : 0) << broken;
        }
    }
}

TEST_F(TapTest, ThresholdsComeInCyclesRoundedDown)
{
    TapEncoder enc;
    enc.cbm_program("SHORTS", 0x0801, tapencoder_pattern(10));
    ASSERT_NE(open(enc), nullptr);
    /* 383 cycles are 47 units: the encoder's short pulse (48) no longer
       counts; 384 are 48 and it does again. */
    tap_set_thresholds(288, 383, 440, 584, 592, 800);
    EXPECT_EQ(tap_seek_to_file(tap_, 0), -1);
    tap_set_thresholds(288, 384, 440, 584, 592, 800);
    EXPECT_EQ(tap_seek_to_file(tap_, 0), 0);
}

/* ------------------------------------------------------------------------
 * Turbo encoding and mixed tapes
 * ------------------------------------------------------------------------ */

TEST_F(TapTest, TurboProgramWithItsInclusiveEnd)
{
    std::vector<BYTE> data = tapencoder_pattern(300, 4);
    TapEncoder enc;
    enc.turbo_program("TURBO", 0x1000, data);
    ASSERT_NE(open(enc), nullptr);
    ASSERT_EQ(tap_seek_to_file(tap_, 0), 0);
    const tape_file_record_t *rec = tap_get_current_file_record(tap_);
    EXPECT_EQ(record_name(), "TURBO           ");
    EXPECT_EQ(rec->type, 1);
    EXPECT_EQ(rec->encoding, 2);
    EXPECT_EQ(rec->start, 0x1000);
    EXPECT_EQ(rec->end, 0x1000 + 299);
    read_result_t r = read_file();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.data, text(data));
}

TEST_F(TapTest, TurboFileEndingBelowItsStartFails)
{
    TapEncoder enc;
    enc.turbo_file("BACKWARDS", 0x2000, 0x1000, tapencoder_pattern(16));
    enc.cbm_program("BEHIND", 0x0801, tapencoder_pattern(8));
    ASSERT_NE(open(enc), nullptr);
    ASSERT_EQ(tap_seek_to_file(tap_, 0), 0) << "its header reads";
    EXPECT_EQ(tap_->current_record->end, 0x1000);
    EXPECT_FALSE(read_file().ok);
    /* It cannot be skipped either; the search goes on behind its header. */
    ASSERT_EQ(tap_seek_to_file(tap_, 1), 0);
    EXPECT_EQ(record_name(), "BEHIND          ");
    EXPECT_EQ(read_file().data, text(tapencoder_pattern(8)));
}

TEST_F(TapTest, NthFileOfAMixedTape)
{
    struct file_t {
        const char *name;
        int encoding;
        int type;
        std::vector<BYTE> data;
    };
    std::vector<file_t> files = {
        {"STANDARD ONE", 1, 3, tapencoder_pattern(700, 1)},
        {"TURBO ONE", 2, 1, tapencoder_pattern(2000, 2)},
        {"DATA", 1, 4, tapencoder_pattern(191, 3)},
        {"TURBO TWO", 2, 1, tapencoder_pattern(1, 4)},
        {"RELOCATABLE", 1, 1, tapencoder_pattern(64, 5)},
    };
    TapEncoder enc;
    for (const file_t &f : files) {
        if (f.encoding == 2)
            enc.turbo_program(f.name, 0x0801, f.data);
        else if (f.type == 4)
            enc.cbm_data_file(f.name, f.data);
        else
            enc.cbm_program(f.name, 0x0801, f.data, (BYTE)f.type);
    }
    std::string path = dir_.write("mixed.tap", enc.file());
    tape_image_t *tape = tape_image_open_file(path.c_str(), 1);
    ASSERT_NE(tape, nullptr);
    EXPECT_EQ(tape->type, TAPE_TYPE_TAP);

    /* Out of order, so that every seek starts from another file. */
    for (unsigned int n : {3u, 0u, 4u, 1u, 2u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(tape_image_seek_to_file(tape, n), 0);
        const tape_file_record_t *rec = tape_image_get_current_file(tape);
        ASSERT_NE(rec, nullptr);
        std::string name = files[n].name;
        name.resize(16, ' ');
        EXPECT_EQ(std::string((const char *)rec->name), name);
        EXPECT_EQ(rec->encoding, files[n].encoding);
        EXPECT_EQ(rec->type, files[n].type);
        std::string got;
        BYTE buf[333];
        int count;
        while ((count = tape_image_read(tape, buf, sizeof buf)) > 0)
            got.append((const char *)buf, (size_t)count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(got, text(files[n].data));
    }
    EXPECT_EQ(tape_image_seek_to_file(tape, 5), -1);
    EXPECT_EQ(tape_image_close_file(tape), 0);
}

} // namespace
