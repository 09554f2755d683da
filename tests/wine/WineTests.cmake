# The tests of the 32-bit Windows build. GoogleTest is built from source for the cross target, and
# every test runs under wine (the toolchain names tests/wine/wine-run as the emulator) in one
# private prefix of this build directory, booted before the first test and stopped after the last.

set(MSEXPORT_GOOGLETEST_SOURCE /usr/src/googletest
    CACHE PATH "GoogleTest's source tree, built for the cross target")
if(NOT EXISTS ${MSEXPORT_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources at ${MSEXPORT_GOOGLETEST_SOURCE}: install Debian's "
                        "googletest package or set MSEXPORT_GOOGLETEST_SOURCE")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# SYSTEM: its headers must not trip our warnings-as-errors in the test files.
add_subdirectory(${MSEXPORT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# The source tree names its targets GTest::gtest and GTest::gtest_main itself; the older names of
# the packaged configuration are added for parity with the Linux build.
foreach(msexport_gtest_alias IN ITEMS GTest::gtest:gtest GTest::gtest_main:gtest_main
                                     GTest::GTest:gtest GTest::Main:gtest_main)
    string(REPLACE ":" ";" msexport_gtest_alias ${msexport_gtest_alias})
    list(POP_BACK msexport_gtest_alias msexport_gtest_target)
    string(REPLACE ";" ":" msexport_gtest_alias "${msexport_gtest_alias}")
    if(NOT TARGET ${msexport_gtest_alias})
        add_library(${msexport_gtest_alias} ALIAS ${msexport_gtest_target})
    endif()
endforeach()

# nlohmann-json is header-only, packaged for the build machine alone. Its directory, not all of
# /usr/include (whose C headers would shadow the cross target's), is offered to the cross compiler.
set(MSEXPORT_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
if(NOT TARGET nlohmann_json::nlohmann_json AND EXISTS /usr/include/nlohmann/json.hpp)
    file(MAKE_DIRECTORY ${MSEXPORT_HOST_HEADERS})
    file(CREATE_LINK /usr/include/nlohmann ${MSEXPORT_HOST_HEADERS}/nlohmann SYMBOLIC)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                          INTERFACE_INCLUDE_DIRECTORIES ${MSEXPORT_HOST_HEADERS})
endif()

set(MSEXPORT_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-run)
set(MSEXPORT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine/default)

# Listing a test program's cases needs wine as much as running them; at test time rather than
# after every link, so that building needs no wine at all.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# The first boot of a prefix takes several seconds, longer than a listing may: it is done once as
# ctest starts, before any listing.
configure_file(${CMAKE_CURRENT_LIST_DIR}/BootPrefix.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/wine/BootPrefix.cmake @ONLY)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_BINARY_DIR}/wine/BootPrefix.cmake)

add_test(NAME wine.BootPrefix COMMAND ${MSEXPORT_WINE_RUN} --prefix ${MSEXPORT_WINE_PREFIX} --boot)
set_tests_properties(wine.BootPrefix PROPERTIES FIXTURES_SETUP wine_prefix)
add_test(NAME wine.StopServer COMMAND ${MSEXPORT_WINE_RUN} --prefix ${MSEXPORT_WINE_PREFIX} --stop)
set_tests_properties(wine.StopServer PROPERTIES FIXTURES_CLEANUP wine_prefix)

# Called once at the end of tests/CMakeLists.txt: every test of the directory, the listed ones
# included, runs between the boot and the stop, so no server outlives the run.
function(msexport_wine_tests_need_prefix)
    get_property(tests DIRECTORY PROPERTY TESTS)
    list(REMOVE_ITEM tests wine.BootPrefix wine.StopServer)
    if(tests)
        set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
                 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ListedTestsNeedPrefix.cmake)
endfunction()

# Fails the link of a DLL target unless its export table holds each EXPORTS name undecorated
# (no __stdcall "@N" suffix, which GetProcAddress by bare name would miss) and none of the
# WITHOUT names.
function(msexport_check_dll_exports target)
    cmake_parse_arguments(PARSE_ARGV 1 check "" "" "EXPORTS;WITHOUT")
    string(REPLACE ";" "," exports "${check_EXPORTS}")
    string(REPLACE ";" "," without "${check_WITHOUT}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP} -D DLL=$<TARGET_FILE:${target}>
                -D EXPORTS=${exports} -D WITHOUT=${without}
                -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckDllExports.cmake
        VERBATIM)
endfunction()
