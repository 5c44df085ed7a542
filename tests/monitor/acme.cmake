# Assembles the monitor's opcode test source with acme into a plain binary.
# acme warns about every JMP ($xxFF), since the 6502 fetches such a
# pointer's high byte from $xx00; the source holds one on purpose, so that
# warning is dropped and any other output still reaches the build log.
# Run as: cmake -DACME=<acme> -DIN=<file.a65> -DOUT=<file.bin> -P acme.cmake

execute_process(
    COMMAND "${ACME}" --cpu 6502 -f plain -o "${OUT}" "${IN}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
string(REGEX REPLACE "Warning - [^\n]*: Assembling buggy JMP\\(\\$xxff\\) instruction\n?" ""
       output "${output}")
if(output)
    message("${output}")
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "acme failed on ${IN} (${result})")
endif()
