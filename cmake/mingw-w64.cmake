# Cross-builds the Windows programs (64-bit) on Debian with MinGW-w64
# (Debian: g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(zorvanel_mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${zorvanel_mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${zorvanel_mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${zorvanel_mingw_prefix}-windres)

# Headers and libraries from the MinGW-w64 tree only; programs (the build's
# own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${zorvanel_mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static libraries only (the programs link fully static): MinGW-w64's zlib
# comes with an import library for its DLL too, which must not be taken.
set(ZLIB_USE_STATIC_LIBS ON)
