# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers, the
# ones with POSIX threads (g++-mingw-w64-x86-64-posix): the clocks the
# program shares with Unix (clock_gettime, nanosleep) come from their
# winpthreads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZE_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs built run under Wine here.
find_program(ZE_WINE wine)
if(ZE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZE_WINE})
endif()
