# 32-bit Linux on an x86-64 Debian host with the multilib compilers
# (gcc-multilib, g++-multilib): the same compilers with -m32, linking the
# i386 runtime from /usr/lib32 and /usr/lib/i386-linux-gnu.
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The host's 64-bit packages must not be picked up: the test framework is
# built from source for this target (SCENAC_GTEST_SOURCE).
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
