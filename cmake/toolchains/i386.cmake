# Linux on i386 with Debian's g++-i686-linux-gnu.
set(ZE_TRIPLE i686-linux-gnu)
set(ZE_PROCESSOR i686)
set(ZE_QEMU qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
