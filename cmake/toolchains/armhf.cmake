# Linux on armhf with Debian's g++-arm-linux-gnueabihf.
set(ZE_TRIPLE arm-linux-gnueabihf)
set(ZE_PROCESSOR armv7l)
set(ZE_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
