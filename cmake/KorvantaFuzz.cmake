# Fuzz targets of the parsers of outside input.
#
# korvanta_add_fuzz_target(<name> SOURCE <file> [LINKS <targets>...])
#
# <file> defines LLVMFuzzerTestOneInput. Its seed corpus is corpus/<name>/ of
# the calling folder and the crash inputs found so far are crashes/<name>/.
# - With KORVANTA_BUILD_FUZZERS (clang only) it is the libFuzzer program
#   <build>/fuzz-bin/<name>_fuzzer; scripts/fuzz.sh builds and runs these.
# - With KORVANTA_BUILD_TESTS it is also the test fuzz_replay_<name>, which
#   runs the target once on every committed input with the normal compiler.
option(KORVANTA_BUILD_FUZZERS "Build the libFuzzer programs (needs clang)" OFF)

set(KORVANTA_FUZZ_SUPPORT_DIR "${CMAKE_CURRENT_LIST_DIR}/../tests/fuzz")

if(KORVANTA_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KORVANTA_BUILD_FUZZERS needs clang: configure with CMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage feedback from every library the fuzzers reach.
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_custom_target(korvanta_fuzzers)
endif()

function(korvanta_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "SOURCE" "LINKS" ${ARGN})
    if(KORVANTA_BUILD_FUZZERS)
        add_executable(${name}_fuzzer ${ARG_SOURCE})
        target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LINKS})
        target_include_directories(${name}_fuzzer PRIVATE "${KORVANTA_FUZZ_SUPPORT_DIR}")
        target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
        set_target_properties(${name}_fuzzer PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzz-bin")
        add_dependencies(korvanta_fuzzers ${name}_fuzzer)
    endif()
    if(KORVANTA_BUILD_TESTS AND NOT KORVANTA_BUILD_FUZZERS
       AND NOT ("thread" IN_LIST KORVANTA_SANITIZE AND KORVANTA_TSAN_ONLY_THREADED))
        add_executable(fuzz_replay_${name} ${ARG_SOURCE} "${KORVANTA_FUZZ_SUPPORT_DIR}/FuzzReplayMain.cpp")
        target_link_libraries(fuzz_replay_${name} PRIVATE ${ARG_LINKS})
        target_include_directories(fuzz_replay_${name} PRIVATE "${KORVANTA_FUZZ_SUPPORT_DIR}")
        add_test(NAME fuzz_replay_${name}
            COMMAND fuzz_replay_${name}
                "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}"
                "${CMAKE_CURRENT_SOURCE_DIR}/crashes/${name}")
        set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS "unit;fuzz" TIMEOUT 300)
    endif()
endfunction()
