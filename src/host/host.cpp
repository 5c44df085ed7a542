/* host.cpp - program entry and the host services of this platform. */
#include "host/host.h"

int host_main(int argc, char **argv)
{
    return 0;
}
