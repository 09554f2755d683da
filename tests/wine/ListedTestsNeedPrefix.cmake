# Runs as ctest reads the test list, after the test programs were listed: each listing leaves its
# cases' names in <target>_TESTS, and they get the fixture the directory's own tests have. This
# replaces a FIXTURES_REQUIRED that a listing gave its cases, which ctest cannot read back here:
# a listed program that comes to need a fixture of its own must be left out below.
get_cmake_property(msexport_variables VARIABLES)
foreach(msexport_variable IN LISTS msexport_variables)
    if(msexport_variable MATCHES "_TESTS$" AND NOT "${${msexport_variable}}" STREQUAL "")
        set_tests_properties(${${msexport_variable}} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    endif()
endforeach()
