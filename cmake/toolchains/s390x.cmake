# Linux on s390x with Debian's g++-s390x-linux-gnu.
set(ZE_TRIPLE s390x-linux-gnu)
set(ZE_PROCESSOR s390x)
set(ZE_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
