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
# The Windows-only tests change the user's regional settings: a prefix of their own, so that no
# other test runs under them.
set(MSEXPORT_WINE_REGIONAL_PREFIX ${CMAKE_BINARY_DIR}/wine/regional)
set(MSEXPORT_WINE_PREFIXES ${MSEXPORT_WINE_PREFIX} ${MSEXPORT_WINE_REGIONAL_PREFIX})

# Listing a test program's cases needs wine as much as running them; at test time rather than
# after every link, so that building needs no wine at all.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# The first boot of a prefix takes several seconds, longer than a listing may: it is done once as
# ctest starts, before any listing.
configure_file(${CMAKE_CURRENT_LIST_DIR}/BootPrefix.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/wine/BootPrefix.cmake @ONLY)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_BINARY_DIR}/wine/BootPrefix.cmake)

foreach(prefix IN LISTS MSEXPORT_WINE_PREFIXES)
    get_filename_component(name ${prefix} NAME)
    add_test(NAME wine.${name}.BootPrefix COMMAND ${MSEXPORT_WINE_RUN} --prefix ${prefix} --boot)
    set_tests_properties(wine.${name}.BootPrefix PROPERTIES FIXTURES_SETUP wine_prefix)
    add_test(NAME wine.${name}.StopServer COMMAND ${MSEXPORT_WINE_RUN} --prefix ${prefix} --stop)
    set_tests_properties(wine.${name}.StopServer PROPERTIES FIXTURES_CLEANUP wine_prefix)
    list(APPEND MSEXPORT_WINE_FIXTURE_TESTS wine.${name}.BootPrefix wine.${name}.StopServer)
endforeach()

# The Windows-only cases, run in the regional prefix.
function(msexport_add_windows_tests)
    add_executable(msexport_windows_tests ${ARGN})
    target_link_libraries(msexport_windows_tests PRIVATE msexport_test_support GTest::gtest_main
                                                         advapi32)
    set_property(TARGET msexport_windows_tests PROPERTY CROSSCOMPILING_EMULATOR
                 ${MSEXPORT_WINE_RUN} --prefix ${MSEXPORT_WINE_REGIONAL_PREFIX})
    # Both programs, one after the other: the cases change the prefix's regional settings.
    gtest_discover_tests(msexport_windows_tests TEST_PREFIX "windows." PROPERTIES LABELS windows
                         RESOURCE_LOCK regional_settings)
    gtest_discover_tests(msexport_windows_tests TEST_PREFIX "windowsw."
                         TEST_LIST msexport_windowsw_TESTS
                         PROPERTIES LABELS windows RESOURCE_LOCK regional_settings
                                    ENVIRONMENT "${MSEXPORT_OTHER_PROGRAM_VARIABLE}")

    # What reaches a caller of the emulator, as ctest is one: the program's exit status and its
    # error report, through wine. (Wine passes on the low 8 bits of a status.)
    set(expect_exit ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/expect-exit)
    add_test(NAME wine.FailedRunComesThrough
             COMMAND ${expect_exit} 1 "msexport: error: HostBridge: cannot load library HostBridge\\.dll for operation HostCurrentDataFile: .+"
                     ${MSEXPORT_WINE_RUN} --prefix ${MSEXPORT_WINE_PREFIX} $<TARGET_FILE:msexport>)
    add_test(NAME wine.CompleteRunComesThrough
             COMMAND ${expect_exit} 0 "" ${MSEXPORT_WINE_RUN} --prefix ${MSEXPORT_WINE_PREFIX}
                     --dll-path ${FAKEHOST_DIR} $<TARGET_FILE:msexport>)
    # The worker's argument proves nothing by itself: a run started with one that names no record
    # of a supervisor's fails, rather than export unwatched or start workers without end. (".?"
    # takes the CR that the C runtime puts before the line end.)
    foreach(program IN ITEMS msexport msexportw)
        add_test(NAME wine.${program}.AWorkerArgumentAloneIsRefused
                 COMMAND ${expect_exit} 1 "msexport: error: started as a worker without its supervisor's record.?"
                         ${MSEXPORT_WINE_RUN} --prefix ${MSEXPORT_WINE_PREFIX} --dll-path ${FAKEHOST_DIR}
                         $<TARGET_FILE:${program}> --worker-record=4)
        set_tests_properties(wine.${program}.AWorkerArgumentAloneIsRefused PROPERTIES LABELS windows)
    endforeach()
    # Started without standard error, the windows-subsystem program puts its error line into the
    # Application event log, which wine shows on its debug channel. (Wine gives a console program
    # a standard error of its own whatever its parent passed, so there the line goes to that.)
    add_test(NAME wine.msexportw.ErrorLineGoesToTheEventLog
             COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/expect-event-log
                     "msexport: error: scan 2 of function 1: the raw-data library reports a negative count"
                     ${MSEXPORT_WINE_RUN} --prefix ${MSEXPORT_WINE_PREFIX}
                     $<TARGET_FILE:msexport_run_tests>
                     --gtest_filter=SpectrumFile.ClosedStandardStreamsLeaveTheReportsAsWritten)
    set_tests_properties(wine.msexportw.ErrorLineGoesToTheEventLog PROPERTIES LABELS windows
                         ENVIRONMENT "${MSEXPORT_OTHER_PROGRAM_VARIABLE}")
    # The windows-subsystem program has no console of its own to show.
    add_test(NAME windows.msexportw.HasNoConsole
             COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP} -D FILE=$<TARGET_FILE:msexportw>
                     -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckWindowsSubsystem.cmake)
    set_tests_properties(windows.msexportw.HasNoConsole PROPERTIES LABELS windows)
    # Linked statically with the compiler's runtime: nothing but the system's DLLs is needed.
    set(files $<TARGET_FILE:msexport> $<TARGET_FILE:msexportw>)
    foreach(fake IN ITEMS fakehost_HostBridge fakehost_RawData fakehost_Trelmo)
        list(APPEND files $<TARGET_FILE:${fake}>)
    endforeach()
    list(JOIN files "," files)
    add_test(NAME windows.OnlySystemLibrariesAreImported
             COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP} -D FILES=${files}
                     -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckSystemImports.cmake)
    set_tests_properties(wine.FailedRunComesThrough wine.CompleteRunComesThrough
                         windows.OnlySystemLibrariesAreImported PROPERTIES LABELS windows)
endfunction()

# Called once at the end of tests/CMakeLists.txt: every test of the directory, the listed ones
# included, runs between the boot and the stop, so no server outlives the run.
function(msexport_wine_tests_need_prefix)
    get_property(tests DIRECTORY PROPERTY TESTS)
    list(REMOVE_ITEM tests ${MSEXPORT_WINE_FIXTURE_TESTS})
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
