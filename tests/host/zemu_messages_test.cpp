/* zemu_messages_test.cpp - the built program's messages for bad input, as
 * a user at a terminal sees them: a PSID file that is missing, a directory,
 * unreadable, of the wrong kind or packed wrongly; a log file that cannot
 * be opened or created; a configuration file with a bad line. Each row
 * runs the program in a fresh directory (no ROMs there, so a run that gets
 * as far as the machine ends there with status 255) and looks for the
 * reason on standard error or in "zemu.log". Rows about permissions run
 * the program as the user "nobody" when the test runs as root. */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/zemuproc.h"

namespace
{

struct MessageRow {
    const char *what;
    bool needs_non_root; /* permissions do not stop root: run as "nobody" */
    /* Prepares the program's directory and returns the arguments. */
    std::function<std::vector<std::string>(const ZemuProc &)> setup;
    /* Texts that must appear on standard error ("err") or in the log
       ("log"), in this order; %D stands for the program's directory. */
    std::vector<std::pair<const char *, std::string>> expect;
    std::vector<std::string> absent; /* in neither */
};

std::string replace_dir(std::string text, const std::string &dir)
{
    for (size_t p = text.find("%D"); p != std::string::npos; p = text.find("%D", p))
        text.replace(p, 2, dir);
    return text;
}

std::string write_in(const ZemuProc &proc, const std::string &name, const std::string &data)
{
    FILE *f = fopen(proc.file(name).c_str(), "wb");
    if (f != nullptr) {
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    return proc.file(name);
}

} // namespace

TEST(ZemuMessages, BadInputGivesItsReason)
{
    const std::vector<MessageRow> rows = {
        {"missing PSID", false,
         [](const ZemuProc &p) {
             return std::vector<std::string>{"-console", "-zsid", p.file("missing.sid")};
         },
         {{"log", "Zsid: Error - Cannot open `%D/missing.sid': No such file or directory.\n"}},
         {"not a valid PSID file"}},
        {"directory as PSID", false,
         [](const ZemuProc &p) {
             mkdir(p.file("tune.sid").c_str(), 0700);
             return std::vector<std::string>{"-console", "-zsid", p.file("tune.sid")};
         },
         {{"log", "Zsid: Error - Cannot read `%D/tune.sid': Is a directory.\n"}},
         {"not a valid PSID file"}},
        {"unreadable PSID", true,
         [](const ZemuProc &p) {
             std::string f = write_in(p, "locked.sid", "PSID");
             chmod(f.c_str(), 0);
             return std::vector<std::string>{"-console", "-zsid", f};
         },
         {{"log", "Zsid: Error - Cannot open `%D/locked.sid': Permission denied.\n"}},
         {"not a valid PSID file"}},
        {"PSID of the wrong kind", false,
         [](const ZemuProc &p) {
             return std::vector<std::string>{"-console", "-zsid",
                                             write_in(p, "text.sid", "hello, world\n")};
         },
         {{"log", "`%D/text.sid' is not a valid PSID file.\n"}},
         {"Cannot open", "Cannot read"}},
        {"PSID packed wrongly: the packer's text, then the caller's message", false,
         [](const ZemuProc &p) {
             return std::vector<std::string>{"-console", "-zsid",
                                             write_in(p, "tune.sid.gz", "not gzip\n")};
         },
         {{"log", "ZFile: Error - gzip: %D/tune.sid.gz: not in gzip format\n"},
          {"log", "`%D/tune.sid.gz' is not a valid PSID file.\n"}},
         {}},
        {"log file in a missing folder", false,
         [](const ZemuProc &p) {
             return std::vector<std::string>{"-console", "-logfile", p.file("nowhere/x.log")};
         },
         {{"err", "Cannot startup logging system. `%D/nowhere/x.log': No such file or "
                  "directory.\n"},
          /* The log goes on on standard error. */
          {"err", "Welcome to zemu"}},
         {}},
        {"configuration file with one bad line", false,
         [](const ZemuProc &p) {
             write_in(p, "zemurc", "[C64]\nDirectory=$$\nno equals sign here\n");
             return std::vector<std::string>{"-console"};
         },
         {{"err", "Error in configuration file `%D/zemurc' line 3: using the factory "
                  "settings.\n"},
          {"log", "%D/zemurc: Invalid resource specification at line 3.\n"},
          {"log", "Error in configuration file `%D/zemurc' line 3: using the factory "
                  "settings.\n"},
          {"log", "Welcome to zemu"}},
         {}},
        {"zemu.log cannot be created (a directory of that name)", false,
         [](const ZemuProc &p) {
             mkdir(p.file("zemu.log").c_str(), 0700);
             return std::vector<std::string>{"-console"};
         },
         {{"err", "Warning - cannot create the log file `%D/zemu.log': Is a directory; the log "
                  "goes to standard error.\n"},
          {"err", "Welcome to zemu"},
          {"err", "Couldn't load kernal ROM"}},
         {}},
        {"read-only program folder", true,
         [](const ZemuProc &p) {
             /* The output files exist before the folder is locked. */
             write_in(p, "stdout", "");
             write_in(p, "stderr", "");
             chmod(p.dir().c_str(), 0555);
             return std::vector<std::string>{"-console"};
         },
         {{"err", "Warning - cannot create the log file `%D/zemu.log': Permission denied; the "
                  "log goes to standard error.\n"},
          {"err", "Couldn't load kernal ROM"}},
         {}},
    };

    for (const MessageRow &row : rows) {
        SCOPED_TRACE(row.what);
        ZemuProc proc(true);
        ASSERT_TRUE(proc.ok()) << strerror(errno);
        if (row.needs_non_root && !proc.run_without_root()) {
            printf("skipping \"%s\": root is not stopped by file permissions\n", row.what);
            continue;
        }
        std::vector<std::string> args = row.setup(proc);
        int status = proc.run(args);
        chmod(proc.dir().c_str(), 0700);
        /* Every row fails start-up at the same place as before: no PSID, or
           no ROMs in the fresh directory. */
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 255);

        std::string err = proc.err(), log = proc.log();
        size_t at_err = 0, at_log = 0;
        for (const auto &e : row.expect) {
            std::string want = replace_dir(e.second, proc.dir());
            bool in_err = strcmp(e.first, "err") == 0;
            const std::string &text = in_err ? err : log;
            size_t &at = in_err ? at_err : at_log;
            size_t found = text.find(want, at);
            EXPECT_NE(found, std::string::npos)
                << "missing in " << e.first << ": " << want << "\n--- stderr:\n"
                << err << "\n--- log:\n"
                << log;
            if (found != std::string::npos)
                at = found + want.size();
        }
        for (const std::string &a : row.absent) {
            EXPECT_EQ(err.find(a), std::string::npos) << err;
            EXPECT_EQ(log.find(a), std::string::npos) << log;
        }
    }
}
