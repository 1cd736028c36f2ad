# Helpers shared by every module's CMakeLists.txt.
include(CMakePackageConfigHelpers)

find_package(Threads REQUIRED)

# Command prefix of a test that must not meet the rest of the machine: private
# IPC, network (loopback up) and temporary folder.
set(KORVANTA_ISOLATED_RUN /bin/sh "${CMAKE_CURRENT_LIST_DIR}/../tests/support/isolated_run.sh")

# LeakSanitizer's options for the test programs that draw, run QML, build
# Qt3D scenes, use the offscreen platform or play video: the suppressions of
# what Debian's desktop libraries keep of their own
# (tests/support/lsan_desktop.supp), judged by the function that asked for
# the block alone. Qt's libraries have no frame pointers, so a longer
# stack of a block of ours would reach into the Qt that called our code and
# match Qt's suppression; the allocating frame alone is ours or theirs.
get_filename_component(_korvanta_lsan_desktop
    "${CMAKE_CURRENT_LIST_DIR}/../tests/support/lsan_desktop.supp" ABSOLUTE)
set(KORVANTA_LSAN_DESKTOP_OPTIONS "suppressions=${_korvanta_lsan_desktop}:malloc_context_size=2")
# Mesa's software driver, which libGL unloads when the display closes, before
# the leak check at exit: preloaded, it stays, and its blocks stay reachable
# from its globals instead of showing as leaks of an unknown module.
# KORVANTA_KEEP_MESA_LOADED goes just before a drawing test's program in its
# command, so that only the program preloads it.
find_file(KORVANTA_MESA_SWRAST_DRI swrast_dri.so
    PATHS "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri" /usr/lib/dri NO_DEFAULT_PATH)
if(KORVANTA_MESA_SWRAST_DRI)
    set(KORVANTA_KEEP_MESA_LOADED /usr/bin/env "LD_PRELOAD=${KORVANTA_MESA_SWRAST_DRI}")
else()
    set(KORVANTA_KEEP_MESA_LOADED "")
endif()

# korvanta_add_library(<name> [LINKS <public targets>...] [PRIVATE_LINKS <targets>...])
#
# A shared library from <dir>/src/*.cpp with public headers in <dir>/include,
# installed and exported as korvanta::<name>.
function(korvanta_add_library name)
    cmake_parse_arguments(ARG "" "" "LINKS;PRIVATE_LINKS" ${ARGN})
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
    file(GLOB_RECURSE _headers CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/include/*.h"
        "${CMAKE_CURRENT_SOURCE_DIR}/src/*.h")
    add_library(${name} SHARED ${_sources} ${_headers})
    add_library(korvanta::${name} ALIAS ${name})
    target_include_directories(${name} PUBLIC
        "$<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>"
        "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
    set_target_properties(${name} PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    install(TARGETS ${name} EXPORT KorvantaTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/include/"
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    set_property(GLOBAL APPEND PROPERTY KORVANTA_LIBRARIES ${name})
endfunction()

# One CTest test per GoogleTest suite of a program, named after the suite and
# run as `<program> --gtest_filter=<suite>.*`: a process per suite rather than
# per case, which under the sanitizers costs a start-up (loading, relocating,
# the leak check at exit) per case. The suites are listed after each link
# (KorvantaGTestSuites.cmake); the program's CROSSCOMPILING_EMULATOR, if any,
# runs both the listing and the tests.
set(KORVANTA_GTEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/KorvantaGTestSuites.cmake")
function(korvanta_register_gtest_suites name)
    cmake_parse_arguments(ARG "" "LABEL" "ENVIRONMENT" ${ARGN})
    list(LENGTH ARG_ENVIRONMENT _n)
    if(_n GREATER 1)
        message(FATAL_ERROR "korvanta_add_tests(${name}): one ENVIRONMENT entry at most")
    endif()
    get_property(_emulator TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR)
    set(_suites "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt")
    add_custom_command(TARGET ${name} POST_BUILD
        BYPRODUCTS "${_suites}"
        COMMAND "${CMAKE_COMMAND}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
            -D "TEST_EMULATOR=${_emulator}" -D "SUITES_FILE=${_suites}"
            -P "${KORVANTA_GTEST_SUITES_SCRIPT}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
        VERBATIM)
    set(_environment "")
    if(ARG_ENVIRONMENT)
        set(_environment "ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
    endif()
    set(_command "")
    foreach(_part IN LISTS _emulator)
        string(APPEND _command " [==[${_part}]==]")
    endforeach()
    # Read by CTest: a program not built yet shows as one failing test.
    set(_include "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
    file(GENERATE OUTPUT "${_include}" CONTENT
"if(EXISTS [==[${_suites}]==])
  file(STRINGS [==[${_suites}]==] _suites)
  foreach(_suite IN LISTS _suites)
    add_test(\"\${_suite}\"${_command} [==[$<TARGET_FILE:${name}>]==] \"--gtest_filter=\${_suite}.*\")
    set_tests_properties(\"\${_suite}\" PROPERTIES
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
      LABELS [==[${ARG_LABEL}]==] TIMEOUT 300 ${_environment})
  endforeach()
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

# korvanta_add_tests(<name> [THREADED] [NO_MAIN] [LINKS <targets>...] [SOURCES <files>...]
#                    [ENVIRONMENT <VAR=value>] [LABELS <label>])
#
# One GoogleTest program from the given sources (default: every *.cpp of the
# calling folder), each suite registered with CTest and linked with the shared
# test support (tests/support: a recording log sink). THREADED marks a program
# that also runs in the ThreadSanitizer build; a ThreadSanitizer build skips
# every other program.
function(korvanta_add_tests name)
    cmake_parse_arguments(ARG "THREADED;NO_MAIN" "" "LINKS;SOURCES;ENVIRONMENT;LABELS" ${ARGN})
    if(NOT KORVANTA_BUILD_TESTS)
        return()
    endif()
    if("thread" IN_LIST KORVANTA_SANITIZE AND KORVANTA_TSAN_ONLY_THREADED AND NOT ARG_THREADED)
        return()
    endif()
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock Threads::Threads)
    if(TARGET korvanta_test_support)
        target_link_libraries(${name} PRIVATE korvanta_test_support)
    endif()
    if(NOT ARG_NO_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(ARG_THREADED)
        set(_label threaded)
    elseif(ARG_LABELS)
        list(GET ARG_LABELS 0 _label)
    else()
        set(_label unit)
    endif()
    korvanta_register_gtest_suites(${name} LABEL ${_label} ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()

# korvanta_bench_compile_options(<target>)
#
# Figures come from a Release build of the benchmarks alone; the test command's
# sanitizer build compiles them only so that they do not rot. There their own
# sources are compiled without the sanitizers' instrumentation and without
# line tables, which cost most of their compile time (they still link the
# instrumented libraries, with the sanitizers' run-time).
function(korvanta_bench_compile_options target)
    if(KORVANTA_SANITIZE)
        target_compile_options(${target} PRIVATE -fno-sanitize=all -g0)
    endif()
endfunction()

# korvanta_add_bench(<name> [LINKS <targets>...] [SOURCES <files>...])
#
# A Google Benchmark program, built with KORVANTA_BUILD_BENCH and never run as a test.
function(korvanta_add_bench name)
    cmake_parse_arguments(ARG "" "" "LINKS;SOURCES" ${ARGN})
    if(NOT KORVANTA_BUILD_BENCH)
        return()
    endif()
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} benchmark::benchmark Threads::Threads)
    korvanta_bench_compile_options(${name})
    if(TARGET korvanta_bench_support)
        target_link_libraries(${name} PRIVATE korvanta_bench_support)
    endif()
endfunction()

# Installs the CMake package "Korvanta" that exports every library added above.
function(korvanta_install_package)
    get_property(_libs GLOBAL PROPERTY KORVANTA_LIBRARIES)
    if(NOT _libs)
        return()
    endif()
    set(_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Korvanta)
    install(EXPORT KorvantaTargets NAMESPACE korvanta:: DESTINATION ${_dir})
    configure_package_config_file(
        "${PROJECT_SOURCE_DIR}/cmake/KorvantaConfig.cmake.in"
        "${PROJECT_BINARY_DIR}/KorvantaConfig.cmake"
        INSTALL_DESTINATION ${_dir})
    write_basic_package_version_file(
        "${PROJECT_BINARY_DIR}/KorvantaConfigVersion.cmake"
        COMPATIBILITY SameMinorVersion)
    install(FILES
        "${PROJECT_BINARY_DIR}/KorvantaConfig.cmake"
        "${PROJECT_BINARY_DIR}/KorvantaConfigVersion.cmake"
        DESTINATION ${_dir})
endfunction()
