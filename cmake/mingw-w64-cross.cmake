# What both MinGW-w64 toolchain files set, for the target triple in TOVRANE_MINGW_TRIPLE. The posix
# thread model gives the test hosts std::thread and std::mutex (GoogleTest needs them); the
# plug-in links its runtimes, winpthread included, statically, so it still imports only
# KERNEL32.dll and msvcrt.dll.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TOVRANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVRANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVRANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVRANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
