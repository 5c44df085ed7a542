# The SID player's 6502 driver: assembled at build time with xa into a
# relocatable o65 object (text based at $1000, no exported globals) and
# embedded into the machine library as a byte array (psiddrv.h).
#
# Included from src/CMakeLists.txt after the subsystem libraries exist.

find_program(ZEMU_XA_EXECUTABLE xa REQUIRED)

set(psiddrv_source "${CMAKE_CURRENT_LIST_DIR}/psiddrv.a65")
set(psiddrv_object "${CMAKE_CURRENT_BINARY_DIR}/psiddrv.o65")
set(psiddrv_embedded "${CMAKE_CURRENT_BINARY_DIR}/psiddrv_object.cpp")

# -R relocatable, -c object file, -C plain NMOS opcodes, -G no globals,
# -M colons allowed in comments, text base 4096 ($1000).
add_custom_command(
    OUTPUT "${psiddrv_object}"
    COMMAND "${ZEMU_XA_EXECUTABLE}" -R -c -C -G -M -bt 4096 -o "${psiddrv_object}"
            "${psiddrv_source}"
    DEPENDS "${psiddrv_source}"
    COMMENT "Assembling the SID player driver"
    VERBATIM)

add_custom_command(
    OUTPUT "${psiddrv_embedded}"
    COMMAND "${CMAKE_COMMAND}" "-DIN=${psiddrv_object}" "-DOUT=${psiddrv_embedded}"
            -DNAME=psiddrv_object -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    DEPENDS "${psiddrv_object}" "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    COMMENT "Embedding the SID player driver"
    VERBATIM)

target_sources(zemu_machine PRIVATE "${psiddrv_embedded}")
