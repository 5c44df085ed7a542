# The monitor's command-language parser: generated at build time by bison
# from monparse.y into monparse.cpp and monparse.h (which the scanner
# includes) and compiled into the monitor library.
#
# Included from src/CMakeLists.txt after the subsystem libraries exist.

find_package(BISON 3.0 REQUIRED)

set(monparse_dir "${CMAKE_CURRENT_BINARY_DIR}/monitor")
file(MAKE_DIRECTORY "${monparse_dir}")
bison_target(monparse "${CMAKE_CURRENT_LIST_DIR}/monparse.y" "${monparse_dir}/monparse.cpp"
    DEFINES_FILE "${monparse_dir}/monparse.h"
    COMPILE_FLAGS "-Wall -Werror")

target_sources(zemu_monitor PRIVATE ${BISON_monparse_OUTPUTS})
target_include_directories(zemu_monitor PRIVATE "${monparse_dir}")
