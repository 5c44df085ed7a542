/* xvfb.h - a virtual X server of the test's own: Xvfb started on a display
 * it picks itself (reported through -displayfd), with its process id known,
 * so that a test can kill the server under a running program; and the few
 * window-manager acts a test needs on it: find a window by its title, ask it
 * to close (WM_DELETE_WINDOW, as a window manager's close button does).
 *
 * Every X call opens its own short connection, so the test process itself
 * never holds a connection when the server goes away. */
#ifndef ZEMU_TESTS_XVFB_H
#define ZEMU_TESTS_XVFB_H

#include <string>
#include <sys/types.h>

class XvfbServer
{
  public:
    /* Starts the server with one screen of that size and depth and waits
       until it accepts connections (at most a few seconds). */
    explicit XvfbServer(int width = 800, int height = 600, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    /* The server runs and reported its display. */
    bool ok() const { return pid_ > 0 && !display_.empty(); }
    /* ":N", the value for DISPLAY. */
    const std::string &display() const { return display_; }
    pid_t pid() const { return pid_; }

    /* Ends the server (SIGTERM, then SIGKILL after two seconds) and reaps
       it; its clients lose their connection. Safe to call twice. */
    void kill_server();

    /* The id of a top-level window whose name is `title`, waiting up to
       timeout_ms for it to appear; 0 when none did. */
    unsigned long find_window(const char *title, int timeout_ms) const;

    /* Sends the window a WM_PROTOCOLS client message with WM_DELETE_WINDOW,
       as a window manager does for its close button. */
    bool close_window(unsigned long window) const;

    /* Whether the Xvfb program is installed. */
    static bool available();

  private:
    pid_t pid_ = -1;
    std::string display_;
};

#endif
