# 32-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-i686), the
# posix-threads flavour, whose C++ library has std::mutex and std::thread
# (GoogleTest needs them). Its threading library is linked in statically
# like the rest of the runtime, so nothing imports more than system DLLs.
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
#
# The filter comes out as swfilter.dll. Tests run under Wine when it is
# installed (Debian's wine and wine32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(SWFILTER_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SWFILTER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SWFILTER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SWFILTER_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${SWFILTER_MINGW_TRIPLET}-objdump)

# Headers and libraries of the target only; programs of this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${SWFILTER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Win32 programs built here run under Wine.
find_program(SWFILTER_WINE wine)
if(SWFILTER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SWFILTER_WINE})
endif()
