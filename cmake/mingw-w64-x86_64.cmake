# Cross-building Valdrix for 64-bit Windows with mingw-w64 (Debian:
# g++-mingw-w64-x86-64-posix, the POSIX threads flavour std::thread needs):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Everything is linked statically, so valdrix.exe needs no DLL beside the
# system's own. Tests run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VALDRIX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VALDRIX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VALDRIX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VALDRIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VALDRIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VALDRIX_WINE wine)
if(VALDRIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VALDRIX_WINE})
endif()
