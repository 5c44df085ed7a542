/* host.cpp - the program's entry and exit and the small set of host
 * services the framework asks of its platform: the program's name and
 * directory and the default file names made from them, path tests and
 * expansion, backup and temporary names, file status and directories,
 * running an external program with its output redirected, fatal signals
 * and the "-help" printer.
 *
 * The program directory (the directory of argv[0], "./" when it has none)
 * is made absolute once at start-up, so a later change of the working
 * directory does not move the configuration file, the log or the system
 * files. All cached strings live until the program ends. */
#include "host/host.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "host/platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

/* ------------------------------------------------------------------------
 * State */

static std::string host_program_path;     /* copy of argv[0] */
static std::string host_name;             /* cached program name */
static std::string host_boot;             /* cached absolute program directory */
static char *host_sysfile_path = nullptr; /* cached default system-file path */
static std::string host_start_dir;        /* working directory at start-up */
static int host_have_start_dir = 0;       /* host_start_dir was read */

static int host_exiting = 0; /* the exit handler has started */

static host_program_t host_program = {}; /* the program above, all NULL before it registers */

/* ------------------------------------------------------------------------
 * Program name and directory */

/* Base name of a program path: after the last "/", up to the first ".". */
static std::string host_name_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

/* Directory of a program path ("./" when it has none), absolute. */
static std::string host_boot_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string dir;
    if (slash == std::string::npos)
        dir = "./";
    else if (slash == 0)
        dir = "/";
    else
        dir = path.substr(0, slash);
    if (dir[0] == '/')
        return dir;
    char *real = realpath(dir.c_str(), nullptr);
    if (real) {
        std::string abs = real;
        free(real);
        return abs;
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return dir;
    std::string abs = cwd;
    if (dir != "./")
        abs += "/" + dir;
    return abs;
}

void host_init_paths(const char *argv0)
{
    host_program_path = argv0 ? argv0 : "";
    host_name = host_name_of(host_program_path);
    host_boot = host_boot_of(host_program_path);
    lib_free(host_sysfile_path);
    host_sysfile_path = nullptr;
}

char *host_program_name(void)
{
    return lib_strdup(host_name.c_str());
}

const char *host_boot_path(void)
{
    if (host_boot.empty())
        host_boot = host_boot_of(host_program_path);
    return host_boot.c_str();
}

/* boot path + "/" + name; a boot path "/" is not doubled. */
static char *host_boot_join(const char *name)
{
    std::string dir = host_boot_path();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return lib_strdup((dir + name).c_str());
}

const char *host_default_sysfile_path(const char *machine_name)
{
    if (host_sysfile_path == nullptr) {
        std::string boot = host_boot_path();
        if (boot == "/")
            boot.clear();
        host_sysfile_path =
            lib_sprintf_alloc("%s/%s;%s/DRIVES;%s/PRINTER", boot.c_str(),
                              machine_name ? machine_name : "", boot.c_str(), boot.c_str());
    }
    return host_sysfile_path;
}

char *host_default_config_name(void)
{
    return host_boot_join("zemurc");
}

char *host_default_config_save_name(void)
{
    return host_boot_join("zemurc");
}

char *host_default_fliplist_name(void)
{
    return host_boot_join("C64.zfl");
}

FILE *host_open_default_log(void)
{
    char *name = host_boot_join("zemu.log");
    FILE *f = fopen(name, "w");
    if (f == nullptr) {
        /* A read-only program folder must not stop the emulator, but the
           user should know where the log went. */
        fprintf(stderr, "Warning - cannot create the log file `%s': %s; the log goes to standard "
                        "error.\n",
                name, strerror(errno));
    }
    lib_free(name);
    return f;
}

int host_default_logger(const char *prefix, const char *text)
{
    /* No log output is open (yet, or it could not be opened): the line
       goes to standard error, so a user at a terminal still sees it. */
    if (fprintf(stderr, "%s%s\n", prefix != nullptr ? prefix : "", text != nullptr ? text : "")
        < 0)
        return -1;
    return 0;
}

/* ------------------------------------------------------------------------
 * Paths and files */

int host_path_is_relative(const char *path)
{
    if (path == nullptr)
        return 0;
    return path[0] != '/';
}

int host_expand_path(char **result, const char *name)
{
    char *real = realpath(name, nullptr);
    if (real == nullptr) {
        /* A file that does not exist yet: expand its directory. */
        const char *slash = strrchr(name, '/');
        /* The directory is made in one go: assigning "/" to it afterwards
           trips g++ 12's -Wrestrict false positive inside std::string at
           -O3 (GCC bug 105329). */
        std::string dir = slash == nullptr ? std::string(".")
                          : slash == name  ? std::string("/")
                                           : std::string(name, (size_t)(slash - name));
        const char *base = slash ? slash + 1 : name;
        char *real_dir = *base ? realpath(dir.c_str(), nullptr) : nullptr;
        if (real_dir == nullptr) {
            *result = lib_strdup(name);
            return 0;
        }
        std::string full = real_dir;
        free(real_dir);
        if (full.back() != '/')
            full += '/';
        full += base;
        *result = lib_strdup(full.c_str());
        return 0;
    }
    *result = lib_strdup(real);
    free(real);
    return 0;
}

char *host_backup_name(const char *path)
{
    std::string p = path ? path : "";
    size_t slash = p.rfind('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = p.rfind('.');
    /* The extension is the last "." of the file name, not of a directory;
       a leading "." names a hidden file and starts no extension. */
    if (dot != std::string::npos && dot > base)
        p.erase(dot);
    return lib_strdup((p + ".BAK").c_str());
}

int host_mkdir(const char *path, int mode)
{
    return mkdir(path, (mode_t)mode) == 0 ? 0 : -1;
}

int host_stat(const char *path, size_t *len, unsigned int *isdir)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) < 0)
        return -1;
    *len = (size_t)st.st_size;
    *isdir = S_ISDIR(st.st_mode) ? 1 : 0;
    return 0;
}

int host_name_is_gzip(const char *name)
{
    if (name == nullptr)
        return 0;
    size_t l = strlen(name);
    if (l > 3 && strcasecmp(name + l - 3, ".gz") == 0)
        return 1;
    if (l > 2 && strcasecmp(name + l - 2, ".z") == 0)
        return 1;
    if (l > 3 && name[l - 4] == '.' && (name[l - 1] == 'z' || name[l - 1] == 'Z'))
        return 1;
    return 0;
}

/* A temporary-file directory from the environment: an empty value counts
   as unset. */
static const char *host_tmp_dir(void)
{
    static const char *const vars[] = {"temp", "tmp", "TMPDIR"};
    for (const char *var : vars) {
        const char *dir = getenv(var);
        if (dir && *dir)
            return dir;
    }
    return "/tmp";
}

char *host_tmp_name(void)
{
    std::string dir = host_tmp_dir();
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir != "/")
        dir += '/';
    std::string tmpl = dir + "zemuXXXXXX";
    char *name = lib_strdup(tmpl.c_str());
    /* mkstemp creates the file with mode 0600, so nobody else can take the
       name between here and its use. */
    int fd = mkstemp(name);
    if (fd < 0) {
        log_error(LOG_GENERAL, "Cannot create a temporary file in `%s': %s.", dir.c_str(),
                  strerror(errno));
        lib_free(name);
        return nullptr;
    }
    close(fd);
    return name;
}

char *host_quote_filename(const char *name)
{
    /* Arguments go to the program as they are (no shell), but a name that
       begins with "-" would be read as an option. */
    if (name && name[0] == '-')
        return lib_sprintf_alloc("./%s", name);
    return lib_strdup(name ? name : "");
}

char *host_quote_parameter(const char *text)
{
    return lib_strdup(text ? text : "");
}

/* Opens a redirection file for the child; logs and returns -1 on failure. */
static int host_spawn_open(const char *file)
{
    int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        log_error(LOG_GENERAL, "open(\"%s\") failed: %s.", file, strerror(errno));
    return fd;
}

int host_spawn(const char *name, char **argv, const char *stdout_redir, const char *stderr_redir)
{
    int out_fd = -1, err_fd = -1, result = -1;
    posix_spawn_file_actions_t actions;
    pid_t pid;
    int status;

    if (name == nullptr || argv == nullptr)
        return -1;
    if (stdout_redir && (out_fd = host_spawn_open(stdout_redir)) < 0)
        return -1;
    if (stderr_redir && (err_fd = host_spawn_open(stderr_redir)) < 0) {
        if (out_fd >= 0)
            close(out_fd);
        return -1;
    }

    /* Our own buffered output must not end up after the child's. */
    fflush(stdout);
    fflush(stderr);

    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    if (err_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);

    if (posix_spawnp(&pid, name, &actions, nullptr, argv, environ) == 0) {
        pid_t r;
        do {
            r = waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r == pid && WIFEXITED(status))
            result = WEXITSTATUS(status);
    }

    posix_spawn_file_actions_destroy(&actions);
    if (out_fd >= 0)
        close(out_fd);
    if (err_fd >= 0)
        close(err_fd);
    return result;
}

/* ------------------------------------------------------------------------
 * Output */

int host_printf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(stdout, format, ap);
    va_end(ap);
    return n;
}

int host_error_printf(const char *format, ...)
{
    /* What went to standard output before stays before this. */
    fflush(stdout);
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(stderr, format, ap);
    va_end(ap);
    return n;
}

/* ------------------------------------------------------------------------
 * Signals */

/* SIGHUP, SIGQUIT, SIGPIPE, SIGTERM: only note the signal; the emulation
   thread acts on it at its next frame step or wait (platform_poll), so the
   exit handlers run on that thread with consistent state. */
static void host_signal_note(int signo)
{
    int saved = errno;
    platform_note_signal(signo);
    errno = saved;
}

/* SIGSEGV, SIGILL: the program's state cannot be trusted, so write the line
   straight to the log's descriptor and end at once without exit handlers. */
static void host_signal_crash(int signo)
{
    char line[48] = "Received signal ";
    size_t n = strlen(line);
    char digits[12];
    size_t d = 0;
    unsigned int v = (unsigned int)signo;
    do {
        digits[d++] = (char)('0' + v % 10);
        v /= 10;
    } while (v && d < sizeof digits);
    while (d)
        line[n++] = digits[--d];
    line[n++] = '.';
    line[n++] = '\n';
    line[n] = '\0';
    platform_last_words(line);
    _exit(255);
}

static void host_set_handler(int signo, void (*handler)(int))
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(signo, &sa, nullptr);
}

void host_set_signals(int do_core_dump)
{
    /* SIGTERM (what kill and a desktop's logout send) ends the program like
       SIGHUP, through the exit handlers. */
    static const int fatal[] = {SIGHUP, SIGQUIT, SIGPIPE, SIGTERM, SIGSEGV, SIGILL};

    /* The log output is open by now (log_init runs before the modules). */
    platform_set_log_fd(log_output_fd());
    signal(SIGINT, SIG_IGN);
    if (do_core_dump) {
        /* The system's own actions (a core dump for SIGSEGV, SIGILL and
           SIGQUIT), also over handlers the display library installed. */
        for (int signo : fatal)
            host_set_handler(signo, SIG_DFL);
        return;
    }
    for (int signo : fatal)
        host_set_handler(signo, signo == SIGSEGV || signo == SIGILL ? host_signal_crash
                                                                    : host_signal_note);
}

void host_fatal_signal(int signo)
{
    /* Once the exit handlers run, the program is ending anyway; exit must
       not be entered twice. */
    if (host_exiting)
        return;
    log_message(LOG_GENERAL, "Received signal %d.", signo);
    exit(-1);
}

/* The window's close button, acted on by the emulation thread: ends the
   program as the menu's Quit does. */
static void host_close_request(void)
{
    if (host_exiting)
        return;
    exit(0);
}

/* ------------------------------------------------------------------------
 * Help */

int host_cmdline_show_help(unsigned int num_options, const cmdline_option_t *options)
{
    host_printf("\nAvailable command-line options:\n\n");
    for (unsigned int i = 0; i < num_options; i++) {
        fputs(options[i].name, stdout);
        if (options[i].need_arg && options[i].param_name)
            host_printf(" %s", options[i].param_name);
        host_printf("\n\t%s\n", options[i].description ? options[i].description : "");
    }
    putchar('\n');
    return 0;
}

/* ------------------------------------------------------------------------
 * Start-up and exit */

void host_restore_cwd(void)
{
    if (host_have_start_dir && chdir(host_start_dir.c_str()) < 0) {
        /* Nothing left to tell at exit. */
    }
}

int host_startup(int *argc, char **argv)
{
    /* Console mode and a machine without X run headless; the window back
       end falls back to headless when it cannot start. The platform's exit
       step, which ends the graphics library, is registered here, before
       host_restore_cwd, so it runs last. */
    const char *display = getenv("DISPLAY");
    int console = host_program.console_mode != nullptr && host_program.console_mode();
    platform_init(console || display == nullptr || *display == 0);
    platform_set_signal_callback(host_fatal_signal);
    platform_set_close_callback(host_close_request);

    host_init_paths(argv && argv[0] ? argv[0] : "");

    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) {
        host_start_dir = cwd;
        host_have_start_dir = 1;
    }
    atexit(host_restore_cwd);
    return 0;
}

void host_exit_handler(void)
{
    host_exiting = 1;
    signal(SIGINT, SIG_IGN);
    /* The closing line marks the end of the log file. Without one (after
       "-help" or an option error) it would only be noise on standard
       error, where the other lines then go. */
    if (log_output_fd() >= 0)
        log_message(LOG_GENERAL, "\nExiting...");
    if (host_program.shutdown != nullptr)
        host_program.shutdown();
    putchar('\n');
}

void host_shutdown(void) {}

void host_set_program(const host_program_t *program)
{
    host_program = *program;
}

int host_main(int argc, char **argv)
{
    if (host_program.startup == nullptr)
        return -1;
    return host_program.startup(argc, argv);
}
