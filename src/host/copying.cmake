# The licence's text for the menus: COPYING at the project's root embedded
# at build time as the byte array `menu_copying` into the host library.
#
# Included from src/CMakeLists.txt after the subsystem libraries exist.

set(copying_source "${PROJECT_SOURCE_DIR}/COPYING")
set(copying_embedded "${CMAKE_CURRENT_BINARY_DIR}/host/copying_text.cpp")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/host")
add_custom_command(
    OUTPUT "${copying_embedded}"
    COMMAND "${CMAKE_COMMAND}" "-DIN=${copying_source}" "-DOUT=${copying_embedded}"
            -DNAME=menu_copying -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    DEPENDS "${copying_source}" "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    COMMENT "Embedding COPYING"
    VERBATIM)
target_sources(zemu_host PRIVATE "${copying_embedded}")
