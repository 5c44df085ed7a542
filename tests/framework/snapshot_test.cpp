/* Tests of the snapshot container: exact header and module bytes, typed
 * reads held against the module end, strings, the module search, packed
 * snapshots, refusal of bad files and the temporary-file commit. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "host/host.h"
#include "support/hosttools.h"
#include "support/tempdir.h"

namespace {

// gtest builds a new fixture object for each test, so the directory is not shared and a file name
// such as event.zsf can be reused between tests. The helpers below use plain stdio beside the
// snapshot functions, so what gets compared or damaged is the file on disk.
class SnapshotTest : public ::testing::Test {
protected:
    TestTempDir tmp;
    std::string dir;

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body. Without it a test would run
        // with an empty dir, and path("event.zsf") would become "/event.zsf" in the root
        // directory.
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
    }

    std::string path(const char *name) { return dir + "/" + name; }

    // The names come back without the directory part. A temporary file left behind by a write
    // would show up as an extra element, which is how the tests notice one.
    std::vector<std::string> entries() { return list_dir(dir); }

    // A file that cannot be opened gives an empty vector, the same as an empty file, so callers
    // compare the size or the whole content.
    static std::vector<unsigned char> slurp(const std::string &name)
    {
        std::vector<unsigned char> data;
        FILE *f = fopen(name.c_str(), "rb");
        if (f == nullptr)
            return data;
        // Has to be an int: in a char, a data byte 0xff could not be told from EOF, or EOF would
        // never be seen.
        int c;
        while ((c = fgetc(f)) != EOF)
            data.push_back((unsigned char)c);
        fclose(f);
        return data;
    }

    // Replaces the whole file. The return type must be void because the ASSERT macros return from
    // the function they stand in; a failure here leaves this helper, not the test that called it.
    static void spit(const std::string &name, const std::vector<unsigned char> &data)
    {
        FILE *f = fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
        fclose(f);
    }

    /* The snapshot of the reference case: "C64" 1.0, module "EVENT" 0.0
       holding one dword. */
    void write_event_snapshot(const std::string &name, DWORD value)
    {
        // The module is closed before its snapshot, and only the last call puts the new content
        // under the final name: AbortedOrFailedWriteKeepsTheOldFile still reads the old bytes
        // after the module has been closed.
        snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_create(s, "EVENT", 0, 0);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(snapshot_module_write_dword(m, value), 0);
        ASSERT_EQ(snapshot_module_close(m), 0);
        ASSERT_EQ(snapshot_close(s), 0);
    }
};

// The file header takes 37 bytes: 18 of text, 0x1a, major, minor and a machine name zero-filled to
// 16. A module header takes 22: a name of 16, major, minor and a little-endian dword size that
// counts the header too, so one dword of data gives 22 + 4 = 26. The total is 37 + 26 = 63. The
// offsets 37, 18 and 22 in the later tests come from here.
const unsigned char event_snapshot_bytes[63] = {
    'Z', 'E', 'M', 'U', ' ', 'S', 'n', 'a', 'p', 's', 'h', 'o', 't', ' ', 'F', 'i', 'l', 'e',
    0x1a, 1, 0, 'C', '6', '4', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* module "EVENT" 0.0, size 26 */
    'E', 'V', 'E', 'N', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0,
    0x78, 0x56, 0x34, 0x12};

TEST_F(SnapshotTest, HeaderAndModuleAreExactBytes)
{
    std::string name = path("event.zsf");
    write_event_snapshot(name, 0x12345678);
    std::vector<unsigned char> data = slurp(name);
    // Must be fatal and come first, as memcmp() reads 63 bytes and would run past a shorter
    // vector.
    ASSERT_EQ(data.size(), sizeof event_snapshot_bytes);
    EXPECT_EQ(memcmp(data.data(), event_snapshot_bytes, sizeof event_snapshot_bytes), 0);
    /* Nothing but the snapshot is left in the directory. */
    EXPECT_EQ(entries(), std::vector<std::string>{"event.zsf"});
}

// Writes one item of each kind, checks the raw bytes, then reads them back in the same order. The
// items carry no type or name in the file, so a reader has to repeat the writer's sequence
// exactly.
TEST_F(SnapshotTest, TypedItemsRoundTripLittleEndian)
{
    std::string name = path("typed.zsf");
    snapshot_t *s = snapshot_create(name.c_str(), 2, 3, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "TYPED", 1, 2);
    ASSERT_NE(m, nullptr);
    const BYTE bytes[3] = {1, 2, 3};
    const WORD words[2] = {0x1234, 0xfedc};
    const DWORD dwords[2] = {0xdeadbeef, 7};
    EXPECT_EQ(snapshot_module_write_byte(m, 0xa5), 0);
    EXPECT_EQ(snapshot_module_write_word(m, 0xbeef), 0);
    EXPECT_EQ(snapshot_module_write_dword(m, 0x01020304), 0);
    EXPECT_EQ(snapshot_module_write_byte_array(m, bytes, 3), 0);
    // A count of 0 succeeds and adds nothing: in the expected bytes 1, 2, 3 are followed directly
    // by the first word.
    EXPECT_EQ(snapshot_module_write_byte_array(m, bytes, 0), 0);
    EXPECT_EQ(snapshot_module_write_word_array(m, words, 2), 0);
    EXPECT_EQ(snapshot_module_write_dword_array(m, dwords, 2), 0);
    // The field is exactly 4 bytes wide with no length and no terminator: a longer text is cut to
    // "tool", and "ab" is filled up with 0x20.
    EXPECT_EQ(snapshot_module_write_padded_string(m, "toolongname", 0x20, 4), 0);
    EXPECT_EQ(snapshot_module_write_padded_string(m, "ab", 0x20, 4), 0);
    // The stored length word includes the terminating zero, which leaves 0 free to mean NULL:
    // "abc" is stored as 4, 0, 'a', 'b', 'c', 0, then NULL as 0, 0 and "" as 1, 0, 0.
    EXPECT_EQ(snapshot_module_write_string(m, "abc"), 0);
    EXPECT_EQ(snapshot_module_write_string(m, NULL), 0);
    EXPECT_EQ(snapshot_module_write_string(m, ""), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    /* The data as laid out on disk. */
    const unsigned char expect[] = {
        0xa5, 0xef, 0xbe, 0x04, 0x03, 0x02, 0x01, 1, 2, 3, 0x34, 0x12, 0xdc, 0xfe,
        0xef, 0xbe, 0xad, 0xde, 7, 0, 0, 0, 't', 'o', 'o', 'l', 'a', 'b', ' ', ' ',
        4, 0, 'a', 'b', 'c', 0, 0, 0, 1, 0, 0};
    std::vector<unsigned char> data = slurp(name);
    ASSERT_EQ(data.size(), 37 + 22 + sizeof expect);
    // Looks at the lowest of the four size bytes only, which is enough because 22 + 41 = 63 fits
    // in it.
    EXPECT_EQ(data[37 + 18], 22 + sizeof expect); /* size field */
    EXPECT_EQ(memcmp(data.data() + 37 + 22, expect, sizeof expect), 0);

    BYTE major = 0, minor = 0;
    s = snapshot_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 3);
    m = snapshot_module_open(s, "TYPED", &major, &minor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
    BYTE b;
    WORD w;
    DWORD dw;
    BYTE rb[3];
    WORD rw[2];
    DWORD rdw[2];
    BYTE pad[8];
    EXPECT_EQ(snapshot_module_read_byte(m, &b), 0);
    EXPECT_EQ(b, 0xa5);
    EXPECT_EQ(snapshot_module_read_word(m, &w), 0);
    EXPECT_EQ(w, 0xbeef);
    EXPECT_EQ(snapshot_module_read_dword(m, &dw), 0);
    EXPECT_EQ(dw, 0x01020304u);
    EXPECT_EQ(snapshot_module_read_byte_array(m, rb, 3), 0);
    EXPECT_EQ(memcmp(rb, bytes, 3), 0);
    EXPECT_EQ(snapshot_module_read_word_array(m, rw, 2), 0);
    EXPECT_EQ(rw[0], 0x1234);
    EXPECT_EQ(rw[1], 0xfedc);
    EXPECT_EQ(snapshot_module_read_dword_array(m, rdw, 2), 0);
    EXPECT_EQ(rdw[0], 0xdeadbeefu);
    EXPECT_EQ(rdw[1], 7u);
    // Steps over the two padded strings, 4 bytes each. The content was checked above; the read is
    // needed to bring the position to the first length word.
    EXPECT_EQ(snapshot_module_read_byte_array(m, pad, 8), 0);
    // The string must come from lib_strdup() or be NULL, since the read releases the old value
    // before storing the new one. A literal or an uninitialised pointer would not do.
    char *str = lib_strdup("old value, released by the read");
    EXPECT_EQ(snapshot_module_read_string(m, &str), 0);
    ASSERT_NE(str, nullptr);
    EXPECT_STREQ(str, "abc");
    // Releases "abc" and stores NULL for the length 0, while the next read returns an allocated
    // empty string. The two cases stay distinct after a round trip.
    EXPECT_EQ(snapshot_module_read_string(m, &str), 0);
    EXPECT_EQ(str, nullptr);
    EXPECT_EQ(snapshot_module_read_string(m, &str), 0);
    ASSERT_NE(str, nullptr);
    EXPECT_STREQ(str, "");
    lib_free(str);
    /* The module is used up. */
    EXPECT_EQ(snapshot_module_read_byte(m, &b), -1);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(s), 0);
}

// "THREE" holds three bytes and is followed by more modules, so a read that looked only at the end
// of the file would succeed where these have to fail.
TEST_F(SnapshotTest, ReadsStopAtTheModuleEnd)
{
    std::string name = path("bounds.zsf");
    snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "THREE", 0, 0);
    ASSERT_NE(m, nullptr);
    const BYTE three[3] = {1, 2, 3};
    ASSERT_EQ(snapshot_module_write_byte_array(m, three, 3), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    m = snapshot_module_create(s, "EMPTY", 0, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(snapshot_module_close(m), 0);
    /* A following module, so the file does go on after "THREE". */
    m = snapshot_module_create(s, "NEXT", 0, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(snapshot_module_write_dword(m, 0xffffffff), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    BYTE major, minor;
    s = snapshot_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);

    m = snapshot_module_open(s, "THREE", &major, &minor);
    ASSERT_NE(m, nullptr);
    DWORD dw = 0x55555555;
    WORD words[2];
    int value;
    unsigned long ul;
    char *str = NULL;
    // Needs 4 bytes where 3 are left. A refused read must not consume anything either: after four
    // refusals the word read still starts at the first byte, and 1, 2 give 0x0201.
    EXPECT_EQ(snapshot_module_read_dword(m, &dw), -1);
    EXPECT_EQ(dw, 0x55555555u); /* nothing read */
    EXPECT_EQ(snapshot_module_read_word_array(m, words, 2), -1);
    EXPECT_EQ(snapshot_module_read_dword_into_int(m, &value), -1);
    EXPECT_EQ(snapshot_module_read_dword_into_ulong(m, &ul), -1);
    EXPECT_EQ(snapshot_module_read_word_into_int(m, &value), 0);
    EXPECT_EQ(value, 0x0201);
    EXPECT_EQ(snapshot_module_read_byte_into_int(m, &value), 0);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(snapshot_module_read_byte_into_int(m, &value), -1);
    EXPECT_EQ(snapshot_module_read_string(m, &str), -1);
    EXPECT_EQ(str, nullptr);
    EXPECT_EQ(snapshot_module_close(m), 0);

    m = snapshot_module_open(s, "EMPTY", &major, &minor);
    ASSERT_NE(m, nullptr);
    BYTE b;
    EXPECT_EQ(snapshot_module_read_byte(m, &b), -1);
    // Asking for nothing succeeds even where no data is left; only a read that needs bytes can hit
    // the end.
    EXPECT_EQ(snapshot_module_read_byte_array(m, &b, 0), 0);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(s), 0);

    std::vector<unsigned char> data = slurp(name);
    // The header and three modules: 22 + 3 = 25, 22 for the empty one and 22 + 4 = 26.
    ASSERT_EQ(data.size(), 37u + 25 + 22 + 26);
    EXPECT_EQ(data[37 + 25 + 18], 22); /* the empty module's size field */
}

/* A string whose length field points past the module's end is refused,
   even though the file goes on. */
TEST_F(SnapshotTest, StringLengthIsHeldAgainstTheModuleEnd)
{
    std::string name = path("string.zsf");
    snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "STR", 0, 0);
    ASSERT_NE(m, nullptr);
    // Builds the damaged string by hand, since snapshot_module_write_string() would store a
    // matching length. The module data is 2 + 3 = 5 bytes, so 3 remain when 10 are asked for.
    ASSERT_EQ(snapshot_module_write_word(m, 10), 0); /* claims 10 characters */
    ASSERT_EQ(snapshot_module_write_byte_array(m, (const BYTE *)"abc", 3), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    m = snapshot_module_create(s, "AFTER", 0, 0);
    ASSERT_NE(m, nullptr);
    // Puts 22 + 10 bytes behind the damaged string. Ten characters could therefore be read from
    // the file, and only the check against the module end can refuse them.
    ASSERT_EQ(snapshot_module_write_byte_array(m, (const BYTE *)"0123456789", 10), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    BYTE major, minor;
    s = snapshot_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    m = snapshot_module_open(s, "STR", &major, &minor);
    ASSERT_NE(m, nullptr);
    char *str = NULL;
    EXPECT_EQ(snapshot_module_read_string(m, &str), -1);
    EXPECT_EQ(str, nullptr);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(s), 0);
}

// Each module carries its value both as data and as major version, so a match shows that header
// and data belong to the same module. "SIXTEEN_CHARS_AB" fills the 16-byte name field and leaves
// no room for a terminating zero.
TEST_F(SnapshotTest, ModulesAreFoundByExactNameInAnyOrder)
{
    std::string name = path("search.zsf");
    snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    struct {
        const char *name;
        BYTE value;
    } written[] = {{"CIA1", 1}, {"CIA2", 2}, {"SIXTEEN_CHARS_AB", 3}, {"CIA1", 4}};
    for (auto &w : written) {
        snapshot_module_t *m = snapshot_module_create(s, w.name, w.value, 0);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(snapshot_module_write_byte(m, w.value), 0);
        ASSERT_EQ(snapshot_module_close(m), 0);
    }
    ASSERT_EQ(snapshot_close(s), 0);

    BYTE major, minor;
    s = snapshot_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    // "CIA1" is asked for after "CIA2" although it is stored before it, so each open has to search
    // from the first module and not from the last position. Failed searches in between must not
    // disturb the later ones.
    struct {
        const char *name;
        int value; /* -1: not found */
    } cases[] = {
        {"CIA2", 2}, {"CIA1", 1}, /* the first of two */
        {"CIA", -1},              /* a prefix of a stored name */
        {"CIA12", -1},            /* longer than the stored name */
        {"cia1", -1},             /* case counts */
        {"SIXTEEN_CHARS_AB", 3},  {"SIXTEEN_CHARS_A", -1}, {"MISSING", -1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        snapshot_module_t *m = snapshot_module_open(s, c.name, &major, &minor);
        if (c.value < 0) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        BYTE b;
        EXPECT_EQ(snapshot_module_read_byte(m, &b), 0);
        EXPECT_EQ(b, c.value);
        EXPECT_EQ(major, c.value);
        EXPECT_EQ(snapshot_module_close(m), 0);
    }
    EXPECT_EQ(snapshot_close(s), 0);
}

/* Reads the log output written while `fn` runs: the log may go to the file
   handed to log_init_with_file() or to standard error. */
template <typename F> std::string capture_log(F fn)
{
    FILE *f = tmpfile();
    log_init_with_file(f);
    // Capturing has to start before fn runs and end before the text is used. The result holds the
    // standard error text first and the file's text after it, so callers should search it and not
    // rely on the order between the two.
    testing::internal::CaptureStderr();
    fn();
    std::string text = testing::internal::GetCapturedStderr();
    // Output still in the buffer is written out and the position moved to the start; C requires
    // such a step between writing and reading on one stream.
    fflush(f);
    rewind(f);
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    return text;
}

TEST_F(SnapshotTest, BadHeadersAreRefused)
{
    std::string name = path("event.zsf");
    write_event_snapshot(name, 1);
    BYTE major, minor;

    // "C6" is a prefix of the stored "C64", so the machine name has to match over its full length.
    std::string log = capture_log([&] {
        EXPECT_EQ(snapshot_open(name.c_str(), &major, &minor, "C128"), nullptr);
        EXPECT_EQ(snapshot_open(name.c_str(), &major, &minor, "C6"), nullptr);
    });
    EXPECT_NE(log.find("SNAPSHOT: Wrong machine type."), std::string::npos) << log;

    std::vector<unsigned char> good = slurp(name);
    std::vector<unsigned char> bad_magic = good;
    // Offset 18 is the byte after the 18 characters of text, so the readable part of the header is
    // still right and only the last byte of the signature differs.
    bad_magic[18] = 0x1b;
    // 30 of 37 header bytes: the signature and version are complete, but the file ends inside the
    // machine name.
    std::vector<unsigned char> short_header(good.begin(), good.begin() + 30);
    for (auto *data : {&bad_magic, &short_header}) {
        spit(name, *data);
        EXPECT_EQ(snapshot_open(name.c_str(), &major, &minor, "C64"), nullptr);
    }
    EXPECT_EQ(snapshot_open(path("missing.zsf").c_str(), &major, &minor, "C64"), nullptr);
}

/* Sizes read from a damaged file never send the search out of the file or
   into a loop. */
TEST_F(SnapshotTest, DamagedModuleSizesEndTheSearch)
{
    std::string name = path("event.zsf");
    write_event_snapshot(name, 1);
    std::vector<unsigned char> good = slurp(name);
    BYTE major, minor;

    struct {
        DWORD size;
        const char *wanted;
    } cases[] = {
        {0, "NEXT"},          /* cannot advance */
        {21, "NEXT"},         /* below the header size */
        {0xffffffff, "NEXT"}, /* far beyond the file */
        {1000, "EVENT"},      /* found, but its data ends early */
    };
    // To reach "NEXT" the search must step over "EVENT" by its size field. A size of 0 would
    // return to the same header for ever, 21 would land inside it, and 0xffffffff leads far past
    // the 63-byte file. "EVENT" itself matches by name before its size is needed for a step.
    for (auto &c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<unsigned char> data = good;
        // Stores the size lowest byte first: 1000 is 0x3e8 and becomes 0xe8, 3, 0, 0.
        for (int i = 0; i < 4; i++)
            data[37 + 18 + i] = (unsigned char)(c.size >> (8 * i));
        spit(name, data);
        snapshot_t *s = snapshot_open(name.c_str(), &major, &minor, "C64");
        ASSERT_NE(s, nullptr);
        snapshot_module_t *m = snapshot_module_open(s, c.wanted, &major, &minor);
        if (strcmp(c.wanted, "EVENT") == 0) {
            ASSERT_NE(m, nullptr);
            BYTE buf[100];
            DWORD dw;
            // The size field allows 1000 - 22 = 978 bytes, so the module end does not stop this
            // read. The file has only 4 data bytes, and the short read has to be reported.
            EXPECT_EQ(snapshot_module_read_byte_array(m, buf, sizeof buf), -1);
            EXPECT_EQ(snapshot_module_close(m), 0);
            // Opened again to get back to the start of the data after the failed read.
            m = snapshot_module_open(s, c.wanted, &major, &minor);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(snapshot_module_read_dword(m, &dw), 0);
            EXPECT_EQ(snapshot_module_read_dword(m, &dw), -1); /* the file ends */
            snapshot_module_close(m);
        } else {
            EXPECT_EQ(m, nullptr);
        }
        EXPECT_EQ(snapshot_close(s), 0);
    }
}

TEST_F(SnapshotTest, GzippedSnapshotReadsTheSame)
{
    std::string plain = path("event.zsf");
    write_event_snapshot(plain, 0xcafe);
    std::string packed = path("event.zsz");
    // With -c gzip writes to its standard output and keeps the input file; the output is sent to
    // the packed name. The list has to end with NULL.
    char *argv[] = {(char *)"gzip", (char *)"-c", (char *)plain.c_str(), NULL};
    if (host_spawn("gzip", argv, packed.c_str(), NULL) != 0)
        GTEST_SKIP() << "gzip cannot be run here";

    // Neither value occurs in the file, so 1 and 0 afterwards prove that both were stored.
    BYTE major = 9, minor = 9;
    snapshot_t *s = snapshot_open(packed.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    snapshot_module_t *m = snapshot_module_open(s, "EVENT", &major, &minor);
    ASSERT_NE(m, nullptr);
    DWORD dw;
    EXPECT_EQ(snapshot_module_read_dword(m, &dw), 0);
    EXPECT_EQ(dw, 0xcafeu);
    EXPECT_EQ(snapshot_module_close(m), 0);
    EXPECT_EQ(snapshot_close(s), 0);
}

TEST_F(SnapshotTest, AbortedOrFailedWriteKeepsTheOldFile)
{
    std::string name = path("keep.zsf");
    write_event_snapshot(name, 0x11111111);
    std::vector<unsigned char> before = slurp(name);

    snapshot_t *s = snapshot_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "EVENT", 0, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(snapshot_module_write_dword(m, 0x22222222), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    /* While being written, the old file is still what is on disk. */
    EXPECT_EQ(slurp(name), before);
    // Ends the write in place of snapshot_close(): the new data is dropped and no temporary file
    // stays behind.
    EXPECT_EQ(snapshot_abort(s), 0);
    EXPECT_EQ(slurp(name), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.zsf"});

    /* A committed write replaces it and keeps its permissions. */
    chmod(name.c_str(), 0640);
    write_event_snapshot(name, 0x33333333);
    std::vector<unsigned char> after = slurp(name);
    ASSERT_EQ(after.size(), 63u);
    // Offset 37 + 22 = 59 is the first data byte. The four bytes of the value are equal, so byte
    // order plays no part.
    EXPECT_EQ(after[59], 0x33);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // The new content arrives by way of another file, which would normally have the default
    // permissions, so the mode must be carried over from the old one.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.zsf"});

    /* A directory that cannot be written: nothing is created. */
    EXPECT_EQ(snapshot_create(path("nodir/x.zsf").c_str(), 1, 0, "C64"), nullptr);
}

} // namespace
