/* host.h - program entry and host services. See host.cpp. */
#ifndef ZEMU_HOST_H
#define ZEMU_HOST_H

int host_main(int argc, char **argv);

#endif
