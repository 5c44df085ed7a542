/* Tests of transparent decompression with the real packers (gzip, bzip2,
 * zip/unzip, lha) on fixtures made here, packing back on close, the
 * read-only kinds, the exact command lines of the disk-image tool and the
 * TZX converter (stub scripts first on PATH), and the zipcode sector
 * decoder. */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/zfile.h"
#include "host/host.h"
#include "support/hosttools.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

typedef std::vector<unsigned char> bytes_t;

bytes_t slurp(const std::string &name)
{
    bytes_t data;
    FILE *f = fopen(name.c_str(), "rb");
    if (f == nullptr)
        return data;
    int c;
    while ((c = fgetc(f)) != EOF)
        data.push_back((unsigned char)c);
    fclose(f);
    return data;
}

bytes_t read_stream(FILE *f)
{
    bytes_t data;
    rewind(f);
    int c;
    while ((c = fgetc(f)) != EOF)
        data.push_back((unsigned char)c);
    return data;
}

void spit(const std::string &name, const bytes_t &data)
{
    FILE *f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    ASSERT_EQ(fwrite(data.data(), 1, data.size(), f), data.size());
    fclose(f);
}

bytes_t text(const std::string &s)
{
    return bytes_t(s.begin(), s.end());
}

/* Runs a tool (argument vector, no shell) in `cwd`, standard output into
   `out` when given. */
int run(const std::string &cwd, std::vector<std::string> args, const char *out = nullptr)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    char old[4096];
    if (getcwd(old, sizeof old) == nullptr || chdir(cwd.c_str()) != 0)
        return -1;
    int rc = host_spawn(argv[0], argv.data(), out, nullptr);
    if (chdir(old) != 0)
        return -1;
    return rc;
}

/* A stand-in D64: 683 sectors with a recognisable pattern. */
bytes_t d64_image(int seed)
{
    bytes_t d(174848);
    for (size_t i = 0; i < d.size(); i++)
        d[i] = (unsigned char)(i * 7 + (i >> 8) + seed);
    return d;
}

/* An lha archive of stored (-lh0-) members with level-0 headers; the lha
   tool on this system only unpacks, so the fixture is built here. */
bytes_t lzh_archive(const std::vector<std::pair<std::string, bytes_t>> &members)
{
    auto crc16 = [](const bytes_t &d) {
        unsigned crc = 0;
        for (unsigned char b : d) {
            crc ^= b;
            for (int i = 0; i < 8; i++)
                crc = (crc & 1) ? (crc >> 1) ^ 0xa001 : crc >> 1;
        }
        return crc;
    };
    auto le32 = [](bytes_t &h, unsigned v) {
        for (int i = 0; i < 4; i++)
            h.push_back((unsigned char)(v >> (8 * i)));
    };
    bytes_t out;
    for (const auto &m : members) {
        bytes_t h = text("-lh0-");
        le32(h, (unsigned)m.second.size());
        le32(h, (unsigned)m.second.size());
        le32(h, 0x5a000000); /* DOS time stamp */
        h.push_back(0x20);   /* attribute */
        h.push_back(0);      /* header level */
        h.push_back((unsigned char)m.first.size());
        h.insert(h.end(), m.first.begin(), m.first.end());
        unsigned crc = crc16(m.second);
        h.push_back((unsigned char)crc);
        h.push_back((unsigned char)(crc >> 8));
        unsigned sum = 0;
        for (unsigned char b : h)
            sum += b;
        out.push_back((unsigned char)h.size());
        out.push_back((unsigned char)sum);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), m.second.begin(), m.second.end());
    }
    out.push_back(0);
    return out;
}

/* Zipcode sector records of track `track` for the given sectors, each a
   plain 256-byte sector, after a 4-byte file header. */
bytes_t zipcode_file(int track, const std::vector<int> &sectors)
{
    bytes_t d = {0xfe, 0x03, 'I', 'D'};
    for (int s : sectors) {
        d.push_back((unsigned char)track);
        d.push_back((unsigned char)s);
        for (int i = 0; i < 256; i++)
            d.push_back((unsigned char)(s + i));
    }
    return d;
}

class ZFileTest : public ::testing::Test {
protected:
    TestTempDir tmpdir;
    std::string dir;     /* fixtures */
    std::string tmp;     /* where unpacked copies go */
    std::string bin;     /* stub programs */
    std::string old_path;
    std::string old_temp;
    bool had_temp = false;

    void SetUp() override
    {
        ASSERT_TRUE(tmpdir.ok());
        dir = tmpdir.path();
        tmp = dir + "/tmp";
        bin = dir + "/bin";
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        old_path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
        if (const char *t = getenv("temp")) {
            had_temp = true;
            old_temp = t;
        }
        setenv("temp", tmp.c_str(), 1);
    }

    void TearDown() override
    {
        setenv("PATH", old_path.c_str(), 1);
        if (had_temp)
            setenv("temp", old_temp.c_str(), 1);
        else
            unsetenv("temp");
    }

    std::string path(const std::string &name) { return dir + "/" + name; }

    /* Puts a stub in front of PATH that logs its arguments, one a line, to
       bin/<name>.args and then runs `body` (a shell snippet). */
    void stub(const std::string &name, const std::string &body)
    {
        std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + bin
                             + "/" + name + ".args'\n" + body + "\n";
        std::string file = bin + "/" + name;
        spit(file, text(script));
        ASSERT_EQ(chmod(file.c_str(), 0755), 0);
        setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    }

    std::vector<std::string> stub_args(const std::string &name)
    {
        std::vector<std::string> lines;
        bytes_t d = slurp(bin + "/" + name + ".args");
        std::string cur;
        for (unsigned char c : d) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += (char)c;
            }
        }
        return lines;
    }

    std::string abs(const std::string &name)
    {
        char *full = nullptr;
        host_expand_path(&full, name.c_str());
        std::string s = full;
        free(full);
        return s;
    }

    /* Opens `name` for reading, checks the contents and that the unpacked
       copy exists only while the stream is open. */
    void expect_opens_as(const std::string &name, const bytes_t &want, bool unpacked = true)
    {
        bytes_t source = slurp(name);
        FILE *f = zfile_fopen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(read_stream(f) == want, true) << name;
        EXPECT_EQ(list_dir(tmp).size(), unpacked ? 1u : 0u) << name;
        EXPECT_EQ(zfile_fclose(f), 0);
        EXPECT_TRUE(list_dir(tmp).empty()) << name;
        EXPECT_EQ(slurp(name) == source, true) << name;
    }
};

TEST_F(ZFileTest, PackedImagesOpenAsTheirContents)
{
    const bytes_t d64 = d64_image(1);
    spit(path("GAME.D64"), d64);
    spit(path("README.TXT"), text("read me\n"));

    struct {
        const char *tool;
        const char *name;
        std::vector<std::string> make; /* command; NULL output: none */
        bool to_stdout;
    } cases[] = {
        {"gzip", "game.d6z", {"gzip", "-c", "GAME.D64"}, true},
        {"gzip", "game.d64.gz", {"gzip", "-c", "GAME.D64"}, true},
        {"gzip", "GAME.D6Z", {"gzip", "-c", "GAME.D64"}, true},
        {"bzip2", "game.d64.bz2", {"bzip2", "-c", "GAME.D64"}, true},
        {"zip", "disks.zip", {"zip", "-q", "disks.zip", "README.TXT", "GAME.D64"}, false},
        {"zip", "DISKS.ZIP", {"zip", "-q", "DISKS.ZIP", "README.TXT", "GAME.D64"}, false},
    };
    /* The forms whose tool is missing are left out and named in a skip. */
    std::string missing;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!have_tool(c.tool)) {
            missing += std::string(" ") + c.name + " (" + c.tool + ")";
            continue;
        }
        ASSERT_EQ(run(dir, c.make, c.to_stdout ? path(c.name).c_str() : nullptr), 0);
        expect_opens_as(path(c.name), d64);
    }

    if (have_tool("lha")) {
        spit(path("disks.lzh"), lzh_archive({{"README.TXT", text("read me\n")}, {"GAME.D64", d64}}));
        expect_opens_as(path("disks.lzh"), d64);
    } else {
        missing += " disks.lzh (lha)";
    }
    if (!missing.empty())
        GTEST_SKIP() << "tools not installed, not checked:" << missing;
}

/* The name column comes from the column header line; the archive's path
   and its comment, printed above it by unzip, may hold the word too. */
TEST_F(ZFileTest, ZipListingColumnComesFromTheHeaderLine)
{
    if (!have_tool("zip") || !have_tool("unzip"))
        GTEST_SKIP() << "zip/unzip are not installed";
    std::string sub = path("username with Name in it");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const bytes_t d64 = d64_image(2);
    spit(sub + "/GAME.D64", d64);
    ASSERT_EQ(run(sub, {"zip", "-q", "disks.zip", "GAME.D64"}), 0);
    /* A zip comment, which unzip prints above the column header: patch the
       end record (the last 22 bytes while there is no comment). */
    std::string zipname = sub + "/disks.zip";
    bytes_t zip = slurp(zipname);
    ASSERT_GE(zip.size(), 22u);
    ASSERT_EQ(zip[zip.size() - 22], 0x50); /* "PK\5\6" */
    const std::string comment = "File Name list follows";
    zip[zip.size() - 2] = (unsigned char)comment.size();
    zip.insert(zip.end(), comment.begin(), comment.end());
    spit(zipname, zip);
    bytes_t listing_check;
    ASSERT_EQ(run(sub, {"unzip", "-l", "disks.zip"}, (sub + "/listing").c_str()), 0);
    listing_check = slurp(sub + "/listing");
    ASSERT_NE(std::string(listing_check.begin(), listing_check.end()).find(comment),
              std::string::npos);
    expect_opens_as(zipname, d64);
}

TEST_F(ZFileTest, ArchiveYieldsFirstRecognisedMemberAndIsReadOnly)
{
    if (!have_tool("zip") || !have_tool("unzip"))
        GTEST_SKIP() << "zip/unzip are not installed";
    const bytes_t first = d64_image(3), second = d64_image(4);
    spit(path("NOTES.DOC"), text("notes"));
    spit(path("-evil.d64"), text("option-like member"));
    spit(path("GAME.D64"), first);
    spit(path("TAPE.T64"), second);
    ASSERT_EQ(run(dir, {"zip", "-q", "disks.zip", "NOTES.DOC", "./-evil.d64", "GAME.D64",
                        "TAPE.T64"}),
              0);
    /* "-evil.d64" is refused as a member name; GAME.D64 is the first
       usable one. */
    expect_opens_as(path("disks.zip"), first);

    bytes_t before = slurp(path("disks.zip"));
    for (const char *mode : {"r+b", "wb", "ab+"}) {
        SCOPED_TRACE(mode);
        errno = 0;
        EXPECT_EQ(zfile_fopen(path("disks.zip").c_str(), mode), nullptr);
        EXPECT_EQ(errno, EACCES);
    }
    EXPECT_EQ(slurp(path("disks.zip")) == before, true);
    EXPECT_TRUE(list_dir(tmp).empty());

    /* An archive without a usable member is opened as it is. */
    ASSERT_EQ(run(dir, {"zip", "-q", "other.zip", "NOTES.DOC"}), 0);
    expect_opens_as(path("other.zip"), slurp(path("other.zip")), false);

    if (have_tool("lha")) {
        spit(path("disks.lzh"), lzh_archive({{"GAME.D64", first}}));
        errno = 0;
        EXPECT_EQ(zfile_fopen(path("disks.lzh").c_str(), "r+b"), nullptr);
        EXPECT_EQ(errno, EACCES);
    }
}

TEST_F(ZFileTest, ZipcodeSetInsideArchiveIsExtractedInOrder)
{
    if (!have_tool("zip") || !have_tool("unzip"))
        GTEST_SKIP() << "zip/unzip are not installed";
    bytes_t want;
    spit(path("README.TXT"), text("x"));
    std::vector<std::string> make = {"zip", "-q", "set.zip", "README.TXT"};
    for (int i = 1; i <= 4; i++) {
        bytes_t part = text(std::to_string(i) + "!GAME part\n");
        spit(path(std::to_string(i) + "!GAME"), part);
        want.insert(want.end(), part.begin(), part.end());
        make.push_back(std::to_string(i) + "!GAME");
    }
    ASSERT_EQ(run(dir, make), 0);
    expect_opens_as(path("set.zip"), want);
}

TEST_F(ZFileTest, WritableGzipImageIsPackedBackOnClose)
{
    std::string missing;
    for (const char *tool : {"gzip", "bzip2"}) {
        SCOPED_TRACE(tool);
        if (!have_tool(tool)) {
            missing += std::string(" ") + tool;
            continue;
        }
        std::string name = path(strcmp(tool, "gzip") == 0 ? "game.d6z" : "game.d64.bz2");
        bytes_t d64 = d64_image(5);
        spit(path("GAME.D64"), d64);
        ASSERT_EQ(run(dir, {tool, "-c", "GAME.D64"}, name.c_str()), 0);
        ASSERT_EQ(chmod(name.c_str(), 0640), 0);

        FILE *f = zfile_fopen(name.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fseek(f, 1000, SEEK_SET), 0);
        ASSERT_EQ(fputc(0xee, f), 0xee);
        d64[1000] = 0xee;
        EXPECT_EQ(zfile_fclose(f), 0);

        std::string check = path("check.d64");
        ASSERT_EQ(run(dir, {tool, "-cd", name}, check.c_str()), 0);
        EXPECT_EQ(slurp(check) == d64, true);
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        /* No backup and no leftover packing file. */
        std::vector<std::string> names = list_dir(dir);
        for (const std::string &n : names)
            EXPECT_TRUE(n == "tmp" || n == "bin" || n == "GAME.D64" || n == "check.d64"
                        || path(n) == name)
                << n;
        EXPECT_TRUE(list_dir(tmp).empty());
        unlink(check.c_str());
        unlink(name.c_str());
    }
    if (!missing.empty())
        GTEST_SKIP() << "tools not installed, not checked:" << missing;
}

TEST_F(ZFileTest, MissingPackerOpensRawAndFailedPackBackKeepsSource)
{
    if (!have_tool("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    std::string name = path("game.d6z");
    spit(path("GAME.D64"), d64_image(6));
    ASSERT_EQ(run(dir, {"gzip", "-c", "GAME.D64"}, name.c_str()), 0);
    bytes_t packed = slurp(name);

    /* Unpacking fails like a missing program: the file opens as it is. */
    setenv("PATH", bin.c_str(), 1);
    expect_opens_as(name, packed, false);
    setenv("PATH", old_path.c_str(), 1);

    /* Opened writable with gzip present, but gzip is gone at close: the
       close fails, the source is unchanged and the copy is kept. */
    FILE *f = zfile_fopen(name.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fputc(0x42, f), 0x42);
    setenv("PATH", bin.c_str(), 1);
    errno = 0;
    EXPECT_EQ(zfile_fclose(f), -1);
    EXPECT_EQ(errno, EBADF);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(slurp(name) == packed, true);
    EXPECT_EQ(list_dir(tmp).size(), 1u);
    for (const std::string &n : list_dir(dir))
        EXPECT_TRUE(n == "tmp" || n == "bin" || n == "GAME.D64" || n == "game.d6z") << n;
}

/* Unpackers run with a size limit: a small file that unpacks past 64 MiB
   is refused with its name and leaves nothing in the temporary folder; a
   normal one still reads. Needs prlimit (util-linux). */
TEST_F(ZFileTest, FileUnpackingPastTheLimitIsRefused)
{
    if (!have_tool("gzip") || !have_tool("prlimit"))
        GTEST_SKIP() << "gzip or prlimit is not installed";
    /* A sparse file of zeros one byte over the limit packs to about
       65 KB. */
    std::string zeros = path("zeros");
    int fd = open(zeros.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64L * 1024 * 1024 + 1), 0);
    close(fd);
    std::string bomb = path("bomb.d64.gz");
    ASSERT_EQ(run(dir, {"gzip", "-1", "-c", "zeros"}, bomb.c_str()), 0);
    unlink(zeros.c_str());

    LogCapture log;
    errno = 0;
    EXPECT_EQ(zfile_fopen(bomb.c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(log.text(), "ZFile: Error - `" + bomb + "' unpacks to more than 64 MiB.\n");
    EXPECT_TRUE(list_dir(tmp).empty());

    spit(path("GAME.D64"), d64_image(9));
    ASSERT_EQ(run(dir, {"gzip", "-c", "GAME.D64"}, path("game.d6z").c_str()), 0);
    expect_opens_as(path("game.d6z"), d64_image(9));
}

/* A failing unpacker's own error text reaches the log; the file then opens
   as it is, and the caller's message (here none) follows. */
TEST_F(ZFileTest, FailingUnpackerLogsItsErrorText)
{
    if (!have_tool("gzip") || !have_tool("prlimit"))
        GTEST_SKIP() << "gzip or prlimit is not installed";
    std::string bad = path("bad.d64.gz");
    spit(bad, text("not packed at all\n"));
    LogCapture log;
    expect_opens_as(bad, text("not packed at all\n"), false);
    EXPECT_EQ(log.text(), "ZFile: Error - gzip: " + bad + ": not in gzip format\n");

    /* A full disk, as a packer stand-in reports it: every line is kept. */
    stub("gzip", "echo 'gzip: stdout: No space left on device' >&2; echo second >&2; exit 1");
    LogCapture log2;
    expect_opens_as(bad, text("not packed at all\n"), false);
    EXPECT_EQ(log2.text(), "ZFile: Error - gzip: stdout: No space left on device\n"
                           "ZFile: Error - second\n");
}

/* The listing parser alone, on listings as unzip and lha print them. */
TEST(ZFileListing, FirstUsableMemberUnderTheHeaderWord)
{
    struct {
        const char *what;
        std::string listing;
        const char *search;
        const char *member; /* NULL: none */
    } cases[] = {
        {"unzip",
         "Archive:  disks.zip\n"
         "  Length      Date    Time    Name\n"
         "---------  ---------- -----   ----\n"
         "        8  2024-01-01 00:00   README.TXT\n"
         "   174848  2024-01-01 00:00   GAME.D64\n"
         "---------                     -------\n",
         "Name", "GAME.D64"},
        {"lha, header word right of the column",
         "   SIZE  NAME\n"
         "------- --------\n"
         " 174848 1!GAME\n",
         "Name", "1!GAME"},
        {"no header line", "GAME.D64\n", "Name", nullptr},
        {"option-like member only",
         " Name\n ----\n -x.d64\n", "Name", nullptr},
        {"empty", "", "Name", nullptr},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *f = fmemopen((void *)c.listing.data(), c.listing.size(), "r");
        if (c.listing.empty())
            f = fopen("/dev/null", "r");
        ASSERT_NE(f, nullptr);
        char *member = zfile_listing_member(f, c.search);
        fclose(f);
        if (c.member == nullptr) {
            EXPECT_EQ(member, nullptr) << member;
        } else {
            ASSERT_NE(member, nullptr);
            EXPECT_STREQ(member, c.member);
        }
        free(member);
    }
}

TEST_F(ZFileTest, ZipcodeSetRunsTheDiskToolWithItsCommandLine)
{
    stub("zdisk", "printf 'zipcode image' > \"$2\"");
    std::vector<int> sectors;
    for (int s = 0; s < 20; s++)
        sectors.push_back((s * 11) % 21);
    spit(path("1!game"), zipcode_file(1, sectors));

    FILE *f = zfile_fopen(path("1!game").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f) == text("zipcode image"), true);
    std::vector<std::string> args = stub_args("zdisk");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "-zcreate");
    EXPECT_EQ(args[1].rfind(tmp + "/", 0), 0u) << args[1];
    EXPECT_EQ(args[2], path("1!game"));
    EXPECT_EQ(zfile_fclose(f), 0);
    EXPECT_TRUE(list_dir(tmp).empty());

    /* Read only. */
    errno = 0;
    EXPECT_EQ(zfile_fopen(path("1!game").c_str(), "r+b"), nullptr);
    EXPECT_EQ(errno, EACCES);

    /* Not a zipcode set: a sector repeats, a wrong track, a wrong name. */
    unlink((bin + "/zdisk.args").c_str());
    std::vector<int> repeated(sectors.begin(), sectors.begin() + 10);
    repeated.push_back(sectors[3]);
    bytes_t whole = zipcode_file(1, sectors);
    struct {
        const char *name;
        bytes_t data;
    } cases[] = {
        {"1!again", zipcode_file(1, repeated)},
        {"1!track", zipcode_file(2, sectors)},
        {"1-game", zipcode_file(1, sectors)},
        {"1!", zipcode_file(1, sectors)},
        {"1!short", bytes_t(whole.begin(), whole.begin() + 3000)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        spit(path(c.name), c.data);
        expect_opens_as(path(c.name), c.data, false);
    }
    EXPECT_TRUE(stub_args("zdisk").empty());
}

TEST_F(ZFileTest, LynxArchiveRunsTheDiskToolWithItsCommandLine)
{
    stub("zdisk", "printf 'lynx image' > \"$4\"");
    auto lynx = [](const char *count) {
        bytes_t d = {0x01, 0x08, 0x5b, 0x08, 0x0a, 0x00, 0x97, '5', '3', 0x00, 0x00, 0x00, 0x0d};
        bytes_t line = text(count);
        d.insert(d.end(), line.begin(), line.end());
        d.push_back(0x0d);
        bytes_t rest = text("GAME\r   4\rP\r");
        d.insert(d.end(), rest.begin(), rest.end());
        return d;
    };
    spit(path("game.lnx"), lynx(" 1  *LYNX XII  BY WILL CORLEY"));
    FILE *f = zfile_fopen(path("game.lnx").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f) == text("lynx image"), true);
    std::vector<std::string> args = stub_args("zdisk");
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "-format");
    EXPECT_EQ(args[1], "lynximage,00");
    EXPECT_EQ(args[2], "qdi");
    EXPECT_EQ(args[3].rfind(tmp + "/", 0), 0u) << args[3];
    EXPECT_EQ(args[4], "-unlynx");
    EXPECT_EQ(args[5], path("game.lnx"));
    EXPECT_EQ(zfile_fclose(f), 0);

    errno = 0;
    EXPECT_EQ(zfile_fopen(path("game.lnx").c_str(), "r+b"), nullptr);
    EXPECT_EQ(errno, EACCES);

    /* A header number of 0, or no header line end within 254 bytes, is no
       lynx archive. */
    unlink((bin + "/zdisk.args").c_str());
    bytes_t zero = lynx("  0  *LYNX");
    bytes_t long_line = lynx(std::string(300, '7').c_str());
    for (const bytes_t *d : {&zero, &long_line}) {
        spit(path("other.lnx"), *d);
        expect_opens_as(path("other.lnx"), *d, false);
    }
    EXPECT_TRUE(stub_args("zdisk").empty());
}

TEST_F(ZFileTest, TzxTapeIsConvertedAndReadOnly)
{
    bytes_t tzx = text("ZXTape!\x1a\x01\x14");
    spit(path("tape.tzx"), tzx);

    /* Without the converter the tape opens as it is. */
    setenv("PATH", bin.c_str(), 1);
    expect_opens_as(path("tape.tzx"), tzx, false);

    stub("64tzxtap", "printf 'C64-TAPE-RAW'");
    FILE *f = zfile_fopen(path("tape.tzx").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f) == text("C64-TAPE-RAW"), true);
    EXPECT_EQ(stub_args("64tzxtap"), std::vector<std::string>{path("tape.tzx")});
    EXPECT_EQ(zfile_fclose(f), 0);
    EXPECT_TRUE(list_dir(tmp).empty());

    /* Writing is refused before the converter runs. */
    unlink((bin + "/64tzxtap.args").c_str());
    errno = 0;
    EXPECT_EQ(zfile_fopen(path("tape.tzx").c_str(), "r+b"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(stub_args("64tzxtap").empty());
    EXPECT_TRUE(list_dir(tmp).empty());
}

TEST_F(ZFileTest, CloseActionDeletesTheSource)
{
    std::string name = path("imported.d64");
    spit(name, d64_image(7));
    FILE *f = zfile_fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zfile_close_action(path("missing.d64").c_str(), 1, NULL), -1);
    /* The entry is found by the absolute form of the name. */
    std::string indirect = dir + "/tmp/../imported.d64";
    EXPECT_EQ(zfile_close_action(indirect.c_str(), 1, "Disk image unit #8 imported"), 0);
    EXPECT_EQ(zfile_fclose(f), 0);
    EXPECT_NE(access(name.c_str(), F_OK), 0);

    /* A stream zfile did not open is simply closed. */
    FILE *plain = fopen(path("plain").c_str(), "wb");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(zfile_fclose(plain), 0);

    /* Writing needs an existing, writable file. */
    EXPECT_EQ(zfile_fopen(path("new.d64").c_str(), "wb"), nullptr);
    EXPECT_EQ(zfile_fopen(path("new.d64").c_str(), "rb"), nullptr);
}

/* Sector records: plain, filled, run-length coded, and broken ones. */
TEST(ZFileZipcode, SectorRecordsDecode)
{
    struct {
        const char *what;
        bytes_t record;
        int track;
        int rc; /* 0 ok, -1 wrong track/no header, 1 any other failure */
        int sector;
        bytes_t expect; /* 256 bytes when rc == 0 */
    } cases[8];
    int n = 0;

    bytes_t plain = {0x05, 0x07};
    bytes_t plain_data(256);
    for (int i = 0; i < 256; i++)
        plain_data[i] = (unsigned char)(255 - i);
    plain.insert(plain.end(), plain_data.begin(), plain_data.end());
    cases[n++] = {"plain", plain, 5, 0, 7, plain_data};

    cases[n++] = {"fill", {0x40 | 0x11, 3, 0xab}, 0x11, 0, 3, bytes_t(256, 0xab)};

    /* 10 literal bytes, a run of 200 0x00, a literal escape-free tail of
       43 bytes and a run of 3 x 0x55: 10 + 200 + 43 + 3 = 256. */
    bytes_t rle = {0x80 | 0x01, 9};
    bytes_t coded, rle_data;
    for (int i = 0; i < 10; i++) {
        coded.push_back((unsigned char)(i + 1));
        rle_data.push_back((unsigned char)(i + 1));
    }
    coded.insert(coded.end(), {0xe5, 200, 0x00});
    rle_data.insert(rle_data.end(), 200, 0x00);
    for (int i = 0; i < 43; i++) {
        coded.push_back((unsigned char)(0x20 + i));
        rle_data.push_back((unsigned char)(0x20 + i));
    }
    coded.insert(coded.end(), {0xe5, 3, 0x55});
    rle_data.insert(rle_data.end(), 3, 0x55);
    rle.push_back((unsigned char)coded.size());
    rle.push_back(0xe5);
    rle.insert(rle.end(), coded.begin(), coded.end());
    cases[n++] = {"run-length", rle, 1, 0, 9, rle_data};

    cases[n++] = {"wrong track", plain, 6, -1, 0, {}};
    cases[n++] = {"no header", {0x05}, 5, -1, 0, {}};
    cases[n++] = {"run too long", {0x81, 0, 5, 0xe5, 0xe5, 200, 1, 0xe5, 100, 2}, 1, 1, 0, {}};
    cases[n++] = {"plain cut short", bytes_t(plain.begin(), plain.begin() + 100), 5, 1, 0, {}};
    cases[n++] = {"run cut short", {0x81, 0, 10, 0xe5, 1, 2}, 1, 1, 0, {}};

    for (int i = 0; i < n; i++) {
        auto &c = cases[i];
        SCOPED_TRACE(c.what);
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        fwrite(c.record.data(), 1, c.record.size(), f);
        rewind(f);
        int sector = -1;
        BYTE buf[256];
        int rc = zfile_read_zipcode_sector(f, c.track, &sector, buf);
        if (c.rc == 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(sector, c.sector);
            ASSERT_EQ(c.expect.size(), 256u);
            EXPECT_EQ(memcmp(buf, c.expect.data(), 256), 0);
            EXPECT_EQ(fgetc(f), EOF); /* the whole record was used */
        } else if (c.rc == -1) {
            EXPECT_EQ(rc, -1);
        } else {
            EXPECT_NE(rc, 0);
        }
        fclose(f);
    }
}

} // namespace
