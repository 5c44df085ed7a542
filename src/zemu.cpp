/* zemu.cpp - the program's entry: the program registers itself with the
 * host services, then everything happens in host_main. */
#include "app/main.h"
#include "host/host.h"

int main(int argc, char **argv)
{
    main_register_program();
    return host_main(argc, argv);
}
