# The test framework built from its sources for the target (Debian's
# googletest package ships them in /usr/src/googletest), for builds where the
# host's prebuilt libraries do not fit: -m32, mingw-w64.
#   -DSCENAC_GTEST_SOURCE=/usr/src/googletest
set(SCENAC_GTEST_SOURCE "" CACHE PATH "Build GoogleTest from this source tree instead of using the installed one")
if(SCENAC_GTEST_SOURCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SCENAC_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
