# Run after a GoogleTest program is linked: lists its test suites, one per
# line, into SUITES_FILE, for the CTest file of korvanta_add_tests.
#
#   cmake -D TEST_EXECUTABLE=<program> -D TEST_EMULATOR=<command prefix>
#         -D SUITES_FILE=<file> -P KorvantaGTestSuites.cmake
#
# A suite line of --gtest_list_tests is not indented and ends with "." (a
# typed or parameterised suite's may carry a "# ..." comment after it); its
# cases follow, indented.
execute_process(
    COMMAND ${TEST_EMULATOR} "${TEST_EXECUTABLE}" --gtest_list_tests
    RESULT_VARIABLE _result
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _output
    TIMEOUT 60)
if(NOT _result EQUAL 0)
    file(REMOVE "${SUITES_FILE}")
    message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_result}):\n${_output}")
endif()
string(REPLACE ";" "\\;" _output "${_output}")
string(REPLACE "\n" ";" _lines "${_output}")
set(_suites "")
foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
        string(APPEND _suites "${CMAKE_MATCH_1}\n")
    endif()
endforeach()
if(_suites STREQUAL "")
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suite:\n${_output}")
endif()
file(WRITE "${SUITES_FILE}" "${_suites}")
