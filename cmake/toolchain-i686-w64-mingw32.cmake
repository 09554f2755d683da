# 32-bit Windows, cross-built with mingw-w64. The -posix compilers carry the winpthreads thread
# model; the default one has no std::mutex or std::thread, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(MSEXPORT_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${MSEXPORT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MSEXPORT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MSEXPORT_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${MSEXPORT_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${MSEXPORT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Cross-built test programs run under wine in a private prefix of the build directory.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/wine-run)
endif()
