/* zemu.cpp - the program's entry: everything happens in host_main. */
#include "host/host.h"

int main(int argc, char **argv)
{
    return host_main(argc, argv);
}
