/* zemuproc.h - the built program run from a test: a fresh directory that
 * holds a link to (or a copy of) the program, so that its log "zemu.log"
 * lands there; starts with an argument vector, DISPLAY unset (or set to a
 * test's own X server) and standard output and error in files of that
 * directory; waits with a time limit; and what /proc says about a running
 * process's signals. */
#ifndef ZEMU_TESTS_ZEMUPROC_H
#define ZEMU_TESTS_ZEMUPROC_H

#include <string>
#include <sys/types.h>
#include <vector>

#include "support/tempdir.h"

class ZemuProc
{
  public:
    /* copy: a copy of the program instead of a link (the program then
       finds its own directory there, e.g. for a configuration file). */
    explicit ZemuProc(bool copy = false);
    ZemuProc(const ZemuProc &) = delete;
    ZemuProc &operator=(const ZemuProc &) = delete;

    /* The directory and the program in it exist. */
    bool ok() const { return ok_; }
    const std::string &dir() const { return tmp_.path(); }
    std::string program() const { return tmp_.file("zemu"); }
    std::string file(const std::string &name) const { return tmp_.file(name); }

    /* The DISPLAY the program gets from now on (":N"); empty: unset. */
    void set_display(const std::string &display) { display_ = display; }

    /* Starts the program with the arguments; standard output and error
       into dir()/stdout and dir()/stderr; working directory `cwd`
       (unchanged when NULL). The process id, or -1. */
    pid_t start(const std::vector<std::string> &args, const char *cwd = "/") const;

    /* From now on the program runs as the user "nobody" (through
       util-linux setpriv) when the test runs as root, so that file
       permissions stop it as they stop a user; the directory becomes that
       user's. false when the test is root and that cannot be arranged. */
    bool run_without_root();

    /* Waits at most timeout_ms for the process; once it catches
       `hang_up_signal` (nonzero), sends it that signal once. The raw wait
       status, or -1 when it did not end (the process is then killed). */
    static int wait(pid_t pid, int timeout_ms = 20000, int hang_up_signal = 0);

    /* start and wait; -1 also when it did not start. */
    int run(const std::vector<std::string> &args, const char *cwd = "/") const;

    /* The program's log, standard output and error as text. */
    std::string log() const { return TestTempDir::read(file("zemu.log")); }
    std::string out() const { return TestTempDir::read(file("stdout")); }
    std::string err() const { return TestTempDir::read(file("stderr")); }

    /* Whether a running process catches / ignores a signal, from /proc. */
    static bool catches_signal(pid_t pid, int signo);
    static bool ignores_signal(pid_t pid, int signo);

    /* Whether a program of that name is on PATH. */
    static bool in_path(const char *tool);

  private:
    TestTempDir tmp_;
    bool ok_ = false;
    std::vector<std::string> wrapper_; /* command the program runs under */
    std::string display_;
};

/* The built program's path. */
std::string zemuproc_built(void);

/* Sleeps for a number of milliseconds. */
void zemuproc_sleep_ms(int ms);

#endif
