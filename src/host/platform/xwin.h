/* xwin.h - the platform back end with an X11 window. See xwin.cpp. */
#ifndef ZEMU_XWIN_H
#define ZEMU_XWIN_H

#include "host/platform/platform.h"

extern const platform_backend_t xwin_backend;

#endif
