# What the five Linux toolchain files share. Each sets ZE_TRIPLE (the Debian
# cross compiler's prefix), ZE_PROCESSOR and ZE_QEMU before including this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${ZE_PROCESSOR})
set(CMAKE_C_COMPILER ${ZE_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZE_TRIPLE}-g++)
set(CMAKE_AR ${ZE_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZE_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${ZE_TRIPLE}-strip CACHE FILEPATH "")
# Debian's cross libraries live under /usr/TRIPLE; nothing of the build
# machine's own is linked in.
set(CMAKE_FIND_ROOT_PATH /usr/${ZE_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests run the built programs through user-mode emulation.
find_program(ZE_QEMU_PROGRAM ${ZE_QEMU})
if(ZE_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZE_QEMU_PROGRAM})
endif()
