# Linux on riscv64 with Debian's g++-riscv64-linux-gnu.
set(ZE_TRIPLE riscv64-linux-gnu)
set(ZE_PROCESSOR riscv64)
set(ZE_QEMU qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
