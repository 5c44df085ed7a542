/* host_test.cpp - the host services: program name and directory with the
 * default names made from them, path tests, backup and temporary names,
 * file status, spawning with redirected output, the help printer. */
#include "framework/cmdline.h"
#include "framework/lib.h"
#include "host/host.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Takes over a string that the host functions allocated: copies it, releases it and returns the
// copy, so a check can be a single expression. Null becomes "(null)", which shows up in a failed
// comparison.
std::string take(char *s)
{
    std::string r = s ? s : "(null)";
    lib_free(s);
    return r;
}

std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// A file that cannot be opened also reads as "", so a comparison with "" says nothing about
// whether the file exists.
std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

/* A fresh directory below the system's temporary directory, removed with
   everything in it at the end. */
class HostTempDir : public ::testing::Test
{
  protected:
    TestTempDir tmp;
    std::string dir; /* tmp.path() */
    void SetUp() override
    {
        // Stops before dir is set, so that no test works with paths below an empty directory name.
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
    }
    std::string path(const std::string &name) const { return dir + "/" + name; }
};

/* Environment variables restored when the test ends. */
class HostEnv
{
  public:
    // Takes its snapshot on construction, so it has to be created before the test changes a
    // variable.
    explicit HostEnv(std::initializer_list<const char *> names)
    {
        for (const char *n : names) {
            const char *v = getenv(n);
            // The value is copied because a later setenv may overwrite what getenv points to. The
            // flag tells an unset variable from an empty one.
            saved.push_back({n, v ? std::string(v) : std::string(), v != nullptr});
        }
    }
    // Runs also when a failed ASSERT leaves the test early. A variable that was unset is removed
    // again rather than left empty.
    ~HostEnv()
    {
        for (auto &s : saved) {
            if (s.set)
                setenv(s.name.c_str(), s.value.c_str(), 1);
            else
                unsetenv(s.name.c_str());
        }
    }

  private:
    struct Saved {
        std::string name, value;
        bool set;
    };
    std::vector<Saved> saved;
};

} // namespace

/* ------------------------------------------------------------------------
 * Program name, boot path and default names */

TEST(HostPaths, NamesFromArgv0)
{
    // The rows with a relative program path are expected below this directory.
    const std::string here = cwd();
    struct Row {
        const char *argv0;
        std::string name, boot, config, sysfile, fliplist;
    } rows[] = {
        {"/opt/emu/zemu", "zemu", "/opt/emu", "/opt/emu/zemurc",
         "/opt/emu/C64;/opt/emu/DRIVES;/opt/emu/PRINTER", "/opt/emu/C64.zfl"},
        {"/opt/emu/x.y.exe", "x", "/opt/emu", "/opt/emu/zemurc",
         "/opt/emu/C64;/opt/emu/DRIVES;/opt/emu/PRINTER", "/opt/emu/C64.zfl"},
        {"/opt/e.mu/zemu", "zemu", "/opt/e.mu", "/opt/e.mu/zemurc",
         "/opt/e.mu/C64;/opt/e.mu/DRIVES;/opt/e.mu/PRINTER", "/opt/e.mu/C64.zfl"},
        /* Without a directory the program directory is "./", made absolute. */
        {"zemu", "zemu", here, here + "/zemurc",
         here + "/C64;" + here + "/DRIVES;" + here + "/PRINTER", here + "/C64.zfl"},
        /* A relative directory that does not exist is joined to the cwd. */
        {"no-such-dir/zemu", "zemu", here + "/no-such-dir", here + "/no-such-dir/zemurc",
         here + "/no-such-dir/C64;" + here + "/no-such-dir/DRIVES;" + here + "/no-such-dir/PRINTER",
         here + "/no-such-dir/C64.zfl"},
        {"/zemu", "zemu", "/", "/zemurc", "/C64;/DRIVES;/PRINTER", "/C64.zfl"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.argv0);
        // Replaces what the previous row set up, including the system file path that is otherwise
        // computed once, so the rows do not depend on each other.
        host_init_paths(r.argv0);
        // The name ends at its first dot: "x.y.exe" gives "x". A dot in the directory, as in
        // "/opt/e.mu/zemu", does not count.
        EXPECT_EQ(take(host_program_name()), r.name);
        // The boot path and the system file path remain with the host code and are not released
        // here; the other strings go through take.
        EXPECT_STREQ(host_boot_path(), r.boot.c_str());
        EXPECT_EQ(take(host_default_config_name()), r.config);
        EXPECT_EQ(take(host_default_config_save_name()), r.config);
        EXPECT_STREQ(host_default_sysfile_path("C64"), r.sysfile.c_str());
        EXPECT_EQ(take(host_default_fliplist_name()), r.fliplist);
    }
}

TEST(HostPaths, SysfilePathIsComputedOnce)
{
    host_init_paths("/opt/emu/zemu");
    const char *first = host_default_sysfile_path("C64");
    EXPECT_STREQ(host_default_sysfile_path("VIC20"),
                 "/opt/emu/C64;/opt/emu/DRIVES;/opt/emu/PRINTER");
    // The same pointer comes back and the new machine name is ignored: the path still names C64.
    EXPECT_EQ(host_default_sysfile_path("VIC20"), first);
}

TEST_F(HostTempDir, BootPathStaysAfterChdir)
{
    const std::string here = cwd();
    ASSERT_EQ(mkdir(path("bin").c_str(), 0755), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // "bin" exists below the current directory at this moment, so it is made absolute now; the
    // chdir after it must not change the result.
    host_init_paths("bin/zemu");
    ASSERT_EQ(chdir("/"), 0);
    // The expected path is resolved as well, since the temporary directory may be reached through
    // a symbolic link. realpath allocates with malloc, so free releases it, not lib_free.
    char *real = realpath(path("bin").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_STREQ(host_boot_path(), real);
    EXPECT_EQ(take(host_default_config_name()), std::string(real) + "/zemurc");
    free(real);
    // Leaves the temporary directory's surroundings as they were, since later tests take the
    // working directory as their base.
    ASSERT_EQ(chdir(here.c_str()), 0);
}

TEST_F(HostTempDir, DefaultLogIsCreatedInTheProgramDirectory)
{
    host_init_paths(path("zemu").c_str());
    {
        // The inner block closes the stream, so the old contents are on disk before the log is
        // opened.
        std::ofstream old(path("zemu.log"));
        old << "old contents\n";
    }
    FILE *f = host_open_default_log();
    ASSERT_NE(f, nullptr);
    fputs("new\n", f);
    fclose(f);
    // The old line is gone: opening the log truncates the file instead of appending to it.
    EXPECT_EQ(read_file(path("zemu.log")), "new\n");

    /* A folder where the log cannot be created: one warning with the name
       and the reason on standard error. */
    host_init_paths(path("missing/zemu").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_open_default_log(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning - cannot create the log file `" + path("missing/zemu.log")
                  + "': No such file or directory; the log goes to standard error.\n");
}

TEST(HostPaths, DefaultLoggerWritesStandardError)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(host_default_logger("Sound: ", "a line"), 0);
    EXPECT_EQ(host_default_logger("", ""), 0);
    // The prefix and the text are joined and a newline is added, so two empty strings give an
    // empty line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Sound: a line\n\n");
}

/* ------------------------------------------------------------------------
 * Path tests and names */

TEST(HostNames, PathIsRelative)
{
    struct Row {
        const char *path;
        int relative;
    } rows[] = {
        {nullptr, 0}, {"/foo", 0},  {"/", 0},     {"foo/bar", 1}, {"", 1},
        {"1:x", 1},   {"c:foo", 1}, {"\\foo", 1}, {"./x", 1},     {"../x", 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path ? r.path : "NULL");
        // A path is relative unless it begins with "/". Drive letters and backslashes have no
        // meaning here, the empty path counts as relative and null does not.
        EXPECT_EQ(host_path_is_relative(r.path), r.relative);
    }
}

TEST(HostNames, NameIsGzip)
{
    struct Row {
        const char *name;
        int gzip;
    } rows[] = {
        {"a.GZ", 1},  {"a.gz", 1},  {"a.z", 1}, {"a.Z", 1},   {"disk.d6z", 1},
        {"x.TAZ", 1}, {"x.t6Z", 1}, {"gz", 0},  {"a.zip", 0}, {".z", 0},
        {".gz", 0},   {"a.d64", 0}, {"az", 0},  {"abcz", 0},  {nullptr, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name ? r.name : "NULL");
        // The ending is compared without case and needs a dot with a name before it: "a.z" counts,
        // while ".z", "az" and "abcz" do not.
        EXPECT_EQ(host_name_is_gzip(r.name), r.gzip);
    }
}

TEST(HostNames, BackupName)
{
    struct Row {
        const char *path, *backup;
    } rows[] = {
        {"/opt/emu/zemurc", "/opt/emu/zemurc.BAK"},
        {"/opt/emu/disk.d64", "/opt/emu/disk.BAK"},
        {"/opt/e.mu/zemurc", "/opt/e.mu/zemurc.BAK"},
        {"x.tar.gz", "x.tar.BAK"},
        {"zemurc", "zemurc.BAK"},
        {"/home/u/.zemurc", "/home/u/.zemurc.BAK"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path);
        // The last extension is replaced, so "x.tar.gz" becomes "x.tar.BAK". A dot in a directory
        // name or at the start of the file name begins no extension, and ".BAK" is then appended.
        EXPECT_EQ(take(host_backup_name(r.path)), r.backup);
    }
}

TEST(HostNames, QuotingKeepsArgumentsAndGuardsLeadingDash)
{
    EXPECT_EQ(take(host_quote_filename("my disk.d64")), "my disk.d64");
    // The "./" keeps a program from reading the name as an option. Blanks need no quoting, because
    // host_spawn passes arguments without a shell.
    EXPECT_EQ(take(host_quote_filename("-rf.d64")), "./-rf.d64");
    EXPECT_EQ(take(host_quote_filename("/abs/-x")), "/abs/-x");
    // A parameter keeps its leading dash, unlike a file name.
    EXPECT_EQ(take(host_quote_parameter("-member")), "-member");
    EXPECT_EQ(take(host_quote_parameter("a \"b\" $c")), "a \"b\" $c");
}

TEST_F(HostTempDir, ExpandPath)
{
    const std::string here = cwd();
    // After the chdir below, the expanded paths are expected with symbolic links resolved, so the
    // expectation is resolved too.
    char *real_dir = realpath(dir.c_str(), nullptr);
    ASSERT_NE(real_dir, nullptr);
    const std::string real = real_dir;
    free(real_dir);
    // The unnamed stream is closed at the end of the statement, so the file is complete for what
    // follows.
    std::ofstream(path("file.d64")) << "x";
    ASSERT_EQ(chdir(dir.c_str()), 0);

    char *out = nullptr;
    EXPECT_EQ(host_expand_path(&out, "file.d64"), 0);
    EXPECT_EQ(take(out), real + "/file.d64");
    EXPECT_EQ(host_expand_path(&out, "./sub/../file.d64"), 0);
    EXPECT_EQ(take(out), "./sub/../file.d64");       /* "sub" does not exist */
    EXPECT_EQ(host_expand_path(&out, "new.d64"), 0); /* not there yet */
    // The file itself may be missing as long as its directory exists.
    EXPECT_EQ(take(out), real + "/new.d64");
    EXPECT_EQ(host_expand_path(&out, "missing/new.d64"), 0);
    // Without the directory the path comes back as it was given, and the call still returns 0.
    EXPECT_EQ(take(out), "missing/new.d64");

    ASSERT_EQ(chdir(here.c_str()), 0);
}

/* ------------------------------------------------------------------------
 * Files and directories */

TEST_F(HostTempDir, StatAndMkdir)
{
    std::ofstream(path("five")) << "12345";
    // Values that no result here can have, so the checks prove that host_stat wrote both.
    size_t len = 99;
    unsigned int isdir = 99;
    EXPECT_EQ(host_stat(path("five").c_str(), &len, &isdir), 0);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(isdir, 0u);

    EXPECT_EQ(host_mkdir(path("sub").c_str(), 0755), 0);
    EXPECT_EQ(host_stat(path("sub").c_str(), &len, &isdir), 0);
    EXPECT_EQ(isdir, 1u);
    // A directory that already exists is an error.
    EXPECT_EQ(host_mkdir(path("sub").c_str(), 0755), -1);

    len = 7;
    isdir = 7;
    EXPECT_EQ(host_stat(path("missing").c_str(), &len, &isdir), -1);
    // On failure both outputs keep what the caller put in.
    EXPECT_EQ(len, 7u);
    EXPECT_EQ(isdir, 7u);
}

TEST_F(HostTempDir, TmpNameFollowsTheEnvironment)
{
    HostEnv env({"temp", "tmp", "TMPDIR"});
    ASSERT_EQ(mkdir(path("a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("b").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("c").c_str(), 0700), 0);

    // The values are names below the test's directory; null leaves the variable unset. The rows
    // show the order: temp, then tmp, then TMPDIR, then "/tmp".
    struct Row {
        const char *temp, *tmp, *tmpdir;
        std::string expect_dir;
    } rows[] = {
        {"a", "b", "c", path("a")},         {nullptr, "b", "c", path("b")},
        {"", "b/", "c", path("b")}, /* empty counts as unset; trailing "/" */
        {nullptr, nullptr, "c", path("c")}, {nullptr, nullptr, nullptr, "/tmp"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.expect_dir);
        auto set = [this](const char *var, const char *v) {
            if (v)
                setenv(var, *v ? path(v).c_str() : "", 1);
            else
                unsetenv(var);
        };
        set("temp", r.temp);
        set("tmp", r.tmp);
        set("TMPDIR", r.tmpdir);

        char *name = host_tmp_name();
        ASSERT_NE(name, nullptr);
        std::string n = name;
        lib_free(name);
        // Cutting at the last "/" also shows that the value "b/" does not lead to a doubled slash.
        EXPECT_EQ(n.substr(0, n.rfind('/')), r.expect_dir);
        struct stat st;
        // The file already exists when the name is returned, empty and open to its owner alone.
        ASSERT_EQ(stat(n.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        // Needed for the last row, whose file lies in "/tmp" and is not removed with the test's
        // directory.
        unlink(n.c_str());
    }

    /* Two names are never the same. */
    setenv("temp", path("a").c_str(), 1);
    std::string one = take(host_tmp_name()), two = take(host_tmp_name());
    EXPECT_NE(one, two);

    /* A directory that does not exist gives no name. */
    setenv("temp", path("missing").c_str(), 1);
    // A directory that is set but missing is an error; "/tmp" is not tried in its place.
    EXPECT_EQ(host_tmp_name(), nullptr);
}

/* ------------------------------------------------------------------------
 * Spawning */

TEST_F(HostTempDir, SpawnRedirectsOutputAndPassesArgumentsUnchanged)
{
    /* Every argument reaches the program as it is: no shell sees it. */
    char *argv[] = {(char *)"printf", (char *)"[%s][%s]", (char *)"a b;$(x) *", (char *)"'q'",
                    nullptr};
    EXPECT_EQ(host_spawn("printf", argv, path("out").c_str(), nullptr), 0);
    // The blanks, the "$(x)" and the quotes arrive untouched; a shell would have split or replaced
    // them.
    EXPECT_EQ(read_file(path("out")), "[a b;$(x) *]['q']");

    /* The file is truncated, and standard error goes to its own file. */
    std::string missing = path("no-such-file");
    char *ls_argv[] = {(char *)"ls", (char *)missing.c_str(), nullptr};
    // GNU ls exits with 2 when a name on its command line cannot be accessed. The output file
    // still holds the text of printf before this call.
    EXPECT_EQ(host_spawn("ls", ls_argv, path("out").c_str(), path("err").c_str()), 2);
    EXPECT_EQ(read_file(path("out")), "");
    EXPECT_NE(read_file(path("err")).find("no-such-file"), std::string::npos);
}

TEST_F(HostTempDir, SpawnReturnsTheExitStatus)
{
    char *false_argv[] = {(char *)"false", nullptr};
    EXPECT_EQ(host_spawn("false", false_argv, nullptr, nullptr), 1);
    char *true_argv[] = {(char *)"true", nullptr};
    EXPECT_EQ(host_spawn("true", true_argv, nullptr, nullptr), 0);
    char *none_argv[] = {(char *)"zemu-no-such-program", nullptr};
    // -1 marks a program that could not be started, apart from any exit status.
    EXPECT_EQ(host_spawn("zemu-no-such-program", none_argv, path("out").c_str(), nullptr), -1);
}

TEST_F(HostTempDir, SpawnDoesNotRunWhenARedirectionFails)
{
    // touch creates this file, so its presence tells whether the program ran.
    std::string marker = path("marker");
    char *argv[] = {(char *)"touch", (char *)marker.c_str(), nullptr};
    EXPECT_EQ(host_spawn("touch", argv, path("missing/out").c_str(), nullptr), -1);
    EXPECT_EQ(host_spawn("touch", argv, nullptr, path("missing/err").c_str()), -1);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    // The same arguments without redirection do create the marker, which proves that its absence
    // above came from the failed redirections.
    EXPECT_EQ(host_spawn("touch", argv, nullptr, nullptr), 0);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
}

TEST_F(HostTempDir, SpawnWithQuotedDashName)
{
    const std::string here = cwd();
    std::ofstream(path("-n")) << "inside";
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Without the "./" in front, cat would take "-n" as its option and not open the file. The
    // quoted name is relative, so the test runs in its directory.
    char *quoted = host_quote_filename("-n");
    char *argv[] = {(char *)"cat", quoted, nullptr};
    EXPECT_EQ(host_spawn("cat", argv, path("out").c_str(), nullptr), 0);
    // argv holds this pointer, so it is released after the program has ended.
    lib_free(quoted);
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_EQ(read_file(path("out")), "inside");
}

/* ------------------------------------------------------------------------
 * Help */

TEST(HostHelp, ListsEveryOption)
{
    // The third field says whether an option takes an argument. "-x" takes one but has no name for
    // it, and "-y" has a name but takes none.
    cmdline_option_t rows[] = {
        {"-help", OPTION_CALLS_FUNCTION, 0, nullptr, nullptr, nullptr, 0, nullptr,
         "Show a list of the available options and exit normally"},
        {"-logfile", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "LogFileName", 0, "<name>",
         "Specify log file name"},
        {"-x", OPTION_SETS_RESOURCE, 1, nullptr, nullptr, "X", 0, nullptr, "No parameter name"},
        {"-y", OPTION_SETS_RESOURCE, 0, nullptr, nullptr, "Y", 1, "<ignored>", "No argument"},
    };
    testing::internal::CaptureStdout();
    EXPECT_EQ(host_cmdline_show_help(4, rows), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // A parameter name is printed when the option takes an argument and has a name for it, so
    // "-logfile" alone shows one and "<ignored>" does not appear.
    EXPECT_EQ(out, "\nAvailable command-line options:\n\n"
                   "-help\n\tShow a list of the available options and exit normally\n"
                   "-logfile <name>\n\tSpecify log file name\n"
                   "-x\n\tNo parameter name\n"
                   "-y\n\tNo argument\n"
                   "\n");
}
