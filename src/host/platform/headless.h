/* headless.h - the platform back end without a display. See headless.cpp. */
#ifndef ZEMU_HEADLESS_H
#define ZEMU_HEADLESS_H

#include "host/platform/platform.h"

extern const platform_backend_t headless_backend;

#endif
