# cmake -D OBJDUMP=... -D FILE=program.exe -P CheckWindowsSubsystem.cmake
# Fails unless the program is built for the windows subsystem, which the system starts without a
# console window.
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${FILE}")
endif()
if(NOT dump MATCHES "Subsystem[ \t]+00000002")
    string(REGEX MATCH "Subsystem[^\n]*" subsystem "${dump}")
    message(FATAL_ERROR "${FILE} is not a windows-subsystem program: ${subsystem}")
endif()
