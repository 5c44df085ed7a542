/* zemuproc.cpp - the built program in a fresh directory for the tests that
 * run it end to end (see zemuproc.h): link or copy, spawn without a shell,
 * a bounded wait, the signal masks from /proc. */
#include "support/zemuproc.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Puts the built program into a temporary directory, starts it there with a prepared argument list
// and environment, and collects its end. The constructor places the program; set_display and
// run_without_root change members that later calls of start read, so they come before it. start
// returns a process id, which wait polls and reaps, with /proc telling whether a signal handler is
// in place yet.
extern char **environ;

std::string zemuproc_built(void)
{
    return std::string(ZEMU_BINARY_DIR) + "/zemu";
}

void zemuproc_sleep_ms(int ms)
{
    // The split keeps the nanoseconds below one second: 1500 ms is 1 s and 500000000 ns.
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

ZemuProc::ZemuProc(bool copy)
{
    if (!tmp_.ok())
        return;
    std::string built = zemuproc_built();
    std::string prog = program();
    if (copy) {
        std::ifstream src(built, std::ios::binary);
        std::ofstream dst(prog, std::ios::binary);
        dst << src.rdbuf();
        // Closing flushes the last bytes, so that good() also reports a late write error. It also
        // has to come before any start, as Linux refuses to execute a file that is open for
        // writing.
        dst.close();
        ok_ = src.is_open() && dst.good() && chmod(prog.c_str(), 0755) == 0;
    } else {
        ok_ = symlink(built.c_str(), prog.c_str()) == 0;
    }
}

pid_t ZemuProc::start(const std::vector<std::string> &args, const char *cwd) const
{
    std::string prog = program();
    std::vector<std::string> words = args;
    words.insert(words.begin(), prog);
    // The wrapper goes in last and so ends up first: setpriv, its options, "--", the program, its
    // arguments. words must not change after this, because argv points into its strings.
    words.insert(words.begin(), wrapper_.begin(), wrapper_.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, "DISPLAY=", 8) != 0)
            envp.push_back(*e);
    std::string display = "DISPLAY=" + display_;
    if (!display_.empty())
        envp.push_back(display.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both files are opened before the change of directory below, so a relative path would still
    // be resolved from the test's own directory. A second start in the same directory empties
    // them.
    posix_spawn_file_actions_addopen(&fa, 1, file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&fa, 2, file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (cwd != nullptr)
        posix_spawn_file_actions_addchdir_np(&fa, cwd);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, words[0].c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

int ZemuProc::wait(pid_t pid, int timeout_ms, int hang_up_signal)
{
    bool hung_up = false;
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        // Sent before the handler is installed, the signal would take its default action, which
        // for a hang-up is to end the process.
        if (hang_up_signal != 0 && !hung_up && catches_signal(pid, hang_up_signal)) {
            kill(pid, hang_up_signal);
            hung_up = true;
        }
        zemuproc_sleep_ms(10);
    }
    // SIGKILL cannot be caught, so the blocking wait after it reaps the child.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

bool ZemuProc::run_without_root()
{
    if (geteuid() != 0)
        return true;
    const char *setpriv = "/usr/bin/setpriv";
    if (access(setpriv, X_OK) != 0)
        return false;
    /* The directory becomes the user's own, as a program folder is. */
    if (chown(dir().c_str(), 65534, 65534) != 0 || chmod(dir().c_str(), 0755) != 0)
        return false;
    // Set only after the directory has changed hands, so a failure leaves start as it was. setpriv
    // replaces itself with the program, so the process id from start is the program's own.
    wrapper_ = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    return true;
}

int ZemuProc::run(const std::vector<std::string> &args, const char *cwd) const
{
    pid_t pid = start(args, cwd);
    return pid < 0 ? -1 : wait(pid);
}

/* One of the signal masks of /proc/<pid>/status ("SigCgt:", "SigIgn:"). */
static unsigned long long zemuproc_signal_mask(pid_t pid, const char *key)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    size_t len = strlen(key);
    // The value is hexadecimal after a tab, which strtoull skips. A process that is gone gives 0,
    // read by the callers as "no signal".
    while (std::getline(f, line))
        if (line.compare(0, len, key) == 0)
            return strtoull(line.c_str() + len, nullptr, 16);
    return 0;
}

bool ZemuProc::catches_signal(pid_t pid, int signo)
{
    // Signal n is bit n - 1: SIGTERM, 15, is bit 14, mask 0x4000.
    return (zemuproc_signal_mask(pid, "SigCgt:") >> (signo - 1)) & 1;
}

bool ZemuProc::ignores_signal(pid_t pid, int signo)
{
    return (zemuproc_signal_mask(pid, "SigIgn:") >> (signo - 1)) & 1;
}

bool ZemuProc::in_path(const char *tool)
{
    const char *path = getenv("PATH");
    std::string p = path ? path : "";
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty entries are passed over, so an unset PATH finds nothing.
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}
