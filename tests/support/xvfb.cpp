/* xvfb.cpp - the test's own virtual X server and the window-manager acts
 * on it (see xvfb.h): spawn without a shell, the display number read from
 * the server's -displayfd pipe, a bounded stop, windows found by name
 * through Xlib. */
#include "support/xvfb.h"

#include "support/zemuproc.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs an Xvfb child process and talks to it as an X client. The constructor spawns the server,
// reads the display number from a pipe and stores the process id and the display string. The
// window calls first ask ok(), which needs both, and then open a connection to that display.
// kill_server resets pid_ but leaves display_, so afterwards ok() is false and the window calls
// give up at once.
extern char **environ;

XvfbServer::XvfbServer(int width, int height, int depth)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // The pipe has no close-on-exec flag, so the child inherits the write end under the same
    // number and can be told that number on its command line.
    std::string fd = std::to_string(fds[1]);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp",
                                      "-noreset"};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // With the parent's copy closed, a server that dies early leaves no writer, and the read below
    // returns 0 instead of the loop using up its time.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;

    /* The server writes its display number and a newline once it accepts
       connections. */
    std::string number;
    struct pollfd pfd = {fds[0], POLLIN, 0};
    // A turn counts as 100 ms even when poll returns sooner, so there are at most 100 turns, about
    // ten seconds. The number may arrive in pieces.
    for (int waited = 0; waited < 10000 && number.find('\n') == std::string::npos;) {
        int r = poll(&pfd, 1, 100);
        waited += 100;
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            continue;
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, (size_t)n);
    }
    close(fds[0]);
    size_t nl = number.find('\n');
    // No newline means the server ended or took too long; a newline at index 0 means an empty
    // number. "99\n" becomes ":99".
    if (nl == std::string::npos || nl == 0) {
        kill_server();
        return;
    }
    display_ = ":" + number.substr(0, nl);
}

XvfbServer::~XvfbServer()
{
    kill_server();
}

void XvfbServer::kill_server()
{
    // A pid of -1 must not reach kill, which would then signal every process it may.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status;
    for (int waited = 0; waited < 2000; waited += 10) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        zemuproc_sleep_ms(10);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

/* A window below `parent` (itself included) named `title`, 0 when none. */
static Window xvfb_find_named(Display *d, Window parent, const char *title, int depth)
{
    char *name = nullptr;
    if (XFetchName(d, parent, &name) && name != nullptr) {
        bool match = strcmp(name, title) == 0;
        XFree(name);
        if (match)
            return parent;
    }
    if (depth == 0)
        return 0;
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    // Called with depth 2, the search covers the root, its children and their children. It stops
    // at the first match.
    for (unsigned int i = 0; i < count && found == 0; i++)
        found = xvfb_find_named(d, children[i], title, depth - 1);
    if (children != nullptr)
        XFree(children);
    return found;
}

unsigned long XvfbServer::find_window(const char *title, int timeout_ms) const
{
    if (!ok())
        return 0;
    // The look comes before the time check, so a timeout of 0 still looks once; 120 looks at 0,
    // 50, 100 and 150 ms.
    for (int waited = 0;; waited += 50) {
        Display *d = XOpenDisplay(display_.c_str());
        Window w = 0;
        if (d != nullptr) {
            w = xvfb_find_named(d, DefaultRootWindow(d), title, 2);
            XCloseDisplay(d);
        }
        if (w != 0 || waited >= timeout_ms)
            return w;
        zemuproc_sleep_ms(50);
    }
}

bool XvfbServer::close_window(unsigned long window) const
{
    Display *d = ok() ? XOpenDisplay(display_.c_str()) : nullptr;
    if (d == nullptr)
        return false;
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = (Window)window;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the window. A nonzero result says
    // it was sent, not that the window closed.
    Status sent = XSendEvent(d, (Window)window, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    return sent != 0;
}

bool XvfbServer::available()
{
    return ZemuProc::in_path("Xvfb");
}
