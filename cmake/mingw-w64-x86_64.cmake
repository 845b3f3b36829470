# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix
# threading flavour, whose g++ has std::thread): make windows configures
# build-win with this file. The programs built run under Wine here, which
# the tests use to run them (scripts/wine_run.sh sets up its prefix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)
set(CMAKE_AR ${mingw_prefix}-gcc-ar-posix)
set(CMAKE_RANLIB ${mingw_prefix}-gcc-ranlib-posix)

# Libraries and headers of the target only (Debian puts mingw's under
# /usr/x86_64-w64-mingw32); programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked statically: nothing beside it but Windows' own
# DLLs (the C++ runtime, winpthreads and zlib inside the .exe).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
