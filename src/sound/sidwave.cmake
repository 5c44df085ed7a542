# The SID's combined-waveform tables (sound/sidwave.h): the build compiles
# the generator, runs it and compiles its output into the sound library.
# The generated source is the only file holding the tables' bytes.
#
# Included from src/CMakeLists.txt after the subsystem libraries exist.

# The generator writes its output through the framework's safe-write helper.
add_executable(zemu_sidwavegen "${CMAKE_CURRENT_LIST_DIR}/tools/sidwavegen.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/framework/safefile.cpp")
target_include_directories(zemu_sidwavegen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

set(sidwave_source "${CMAKE_CURRENT_BINARY_DIR}/sound/sidwave.cpp")
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/sound")
add_custom_command(
    OUTPUT "${sidwave_source}"
    COMMAND zemu_sidwavegen "${sidwave_source}"
    DEPENDS zemu_sidwavegen
    COMMENT "Generating the combined-waveform tables"
    VERBATIM)

target_sources(zemu_sound PRIVATE "${sidwave_source}")
