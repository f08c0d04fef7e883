# 32-bit Windows DLL with mingw-w64 (Debian: g++-mingw-w64-i686); the
# engine's own width, where flag addresses in the code are native.
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(SCENAC_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
