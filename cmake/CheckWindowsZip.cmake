# Builds the Windows zip with cpack and checks that it holds exactly the expected files at its
# top level. cmake -DCPACK_CONFIG=... -DWORK=... -DEXPECTED="a;b" -P CheckWindowsZip.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP --config ${CPACK_CONFIG} -B ${WORK}
                RESULT_VARIABLE built OUTPUT_QUIET)
file(GLOB zips ${WORK}/*.zip)
list(LENGTH zips count)
if(NOT built EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made no zip in ${WORK} (status ${built})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} OUTPUT_VARIABLE listing)
string(REPLACE "\n" ";" entries "${listing}")
list(FILTER entries EXCLUDE REGEX "^$")
list(SORT entries)
list(SORT EXPECTED)
if(NOT entries STREQUAL EXPECTED)
    message(FATAL_ERROR "${zips} holds '${entries}', expected '${EXPECTED}'")
endif()
