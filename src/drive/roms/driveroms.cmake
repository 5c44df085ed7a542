# The project's own synthetic drive DOS ROMs: 6502 sources assembled with
# xa at build time into files named and sized like the drives' real ROM
# files, all in ${CMAKE_BINARY_DIR}/driveroms, a folder that tests put on
# the system-file path. No real DOS ships; these are enough for the tests
# and the benchmark to run every serial-bus model at the hardware level,
# and every IEEE-488 model.
#
#   dos1541  16 KB   the 1541 DOS (dos1541.a65)
#   d1541II  32 KB   the same DOS for the 1541-II, behind 16 KB of filler
#   dos1570  32 KB   the 1570/1571 ROM (dos1571.a65)
#   dos1571  32 KB   the same
#   d1571cr  32 KB   the same
#   dos1581  32 KB   the 1581 ROM (dos1581.a65)
#   wr1541   16 KB   a 1541 ROM that rewrites the first file's first block
#                    (wr1541.a65), loaded in place of "dos1541"
#   dos2031  16 KB   the 2031 DOS: track 18 sector 0 over IEEE-488
#                    (dos2031.a65)
#   dos1001  16 KB   the 1001/8050/8250 DOS: the start-up handshake with
#                    the disk controller, a seek and a read job, then the
#                    IEEE-488 handshake through the RIOTs with a fixed
#                    reply (dos1001.a65)
#   dos4040  12 KB   the same for the 4040 and 3040, their handshake
#   dos3040  12 KB
#   dos2040   8 KB   the same for the 2040, without a handshake
#
# Included from src/CMakeLists.txt.

find_program(ZEMU_XA_EXECUTABLE xa REQUIRED)

set(ZEMU_DRIVEROMS_DIR "${CMAKE_BINARY_DIR}/driveroms")
file(MAKE_DIRECTORY "${ZEMU_DRIVEROMS_DIR}")
file(GLOB driveroms_includes CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.i65")
set(driveroms_outputs "")

# zemu_driverom(<file> <source> [xa options...])
function(zemu_driverom file source)
    set(out "${ZEMU_DRIVEROMS_DIR}/${file}")
    set(in "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${source}")
    # -C plain NMOS opcodes, -M colons allowed in comments.
    add_custom_command(
        OUTPUT "${out}"
        COMMAND "${ZEMU_XA_EXECUTABLE}" -C -M -I "${CMAKE_CURRENT_FUNCTION_LIST_DIR}" ${ARGN}
                -o "${out}" "${in}"
        DEPENDS "${in}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dos1541.a65" ${driveroms_includes}
        COMMENT "Assembling the synthetic drive ROM ${file}"
        VERBATIM)
    set(driveroms_outputs ${driveroms_outputs} "${out}" PARENT_SCOPE)
endfunction()

zemu_driverom(dos1541 dos1541.a65)
zemu_driverom(d1541II d1541ii.a65)
zemu_driverom(dos1570 dos1571.a65 -DMODEL=1570)
zemu_driverom(dos1571 dos1571.a65 -DMODEL=1571)
zemu_driverom(d1571cr dos1571.a65 -DMODEL=1573)
zemu_driverom(dos1581 dos1581.a65)
zemu_driverom(wr1541 wr1541.a65)
zemu_driverom(dos2031 dos2031.a65)
zemu_driverom(dos1001 dos1001.a65)
zemu_driverom(dos4040 dos1001.a65 -DMODEL=4040)
zemu_driverom(dos3040 dos1001.a65 -DMODEL=3040)
zemu_driverom(dos2040 dos1001.a65 -DMODEL=2040)

add_custom_target(zemu_driveroms ALL DEPENDS ${driveroms_outputs})
