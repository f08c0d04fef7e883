# Shared part of the mingw-w64 toolchains; the caller sets SCENAC_MINGW_ARCH
# (i686 or x86_64) first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${SCENAC_MINGW_ARCH})
set(triple ${SCENAC_MINGW_ARCH}-w64-mingw32)
# The POSIX thread model: the test framework needs std::mutex, which the
# win32 model of this compiler version lacks. The library uses no threads.
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages may come from a prefix given on the command line (an installed
# scenac, say) as well as from the target root.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The compiler's runtime is linked in, so the DLL and the test programs need
# no libgcc/libstdc++/winpthread DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# Programs built here run under Wine (CTest and test discovery use it), with
# the Japanese ANSI code page 932 of the engine's systems: Wine takes it from
# the locale's character type, which must exist for file names to map
# (scripts/cross-setup.sh). Messages stay in the default language, English,
# as on the Linux test machines; a test that wants another sets it.
# wine-run.sh tries a program again when Wine failed to start it at all.
find_program(SCENAC_WINE wine)
if(SCENAC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env -u LC_ALL LANG=ja_JP.UTF-8 LC_CTYPE=ja_JP.UTF-8 LC_MESSAGES=C
      bash ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${SCENAC_WINE})
endif()
