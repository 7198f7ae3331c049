# Linux on aarch64 with Debian's g++-aarch64-linux-gnu.
set(ZE_TRIPLE aarch64-linux-gnu)
set(ZE_PROCESSOR aarch64)
set(ZE_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
