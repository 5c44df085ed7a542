# One fuzz smoke run: the target over its seed corpus and then mutations,
# RUNS inputs in all. New inputs go to a scratch corpus that is emptied
# first, so the seeds stay as the build wrote them; a crash, hang, leak or
# sanitizer report leaves its input in WORK and fails the test.
# Run as: cmake -DFUZZER=<target> -DSEEDS=<dir> -DWORK=<dir> -DRUNS=<n> -P smoke.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
execute_process(
    COMMAND "${FUZZER}" -runs=${RUNS} -seed=1 -max_total_time=90 -timeout=10
            -rss_limit_mb=2048 -artifact_prefix=${WORK}/
            -print_final_stats=1 "${WORK}/corpus" "${SEEDS}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${WORK}")
endif()
