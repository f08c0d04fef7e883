# Installing the library for others to build against: the shared library
# (semantic version; SONAME libscenac.so.MAJOR on Linux, scenac.dll on
# Windows), its header and the generated records header, the tool, a CMake package
# (find_package(scenac) gives scenac::scenac) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The header carries the version too; the two must never drift apart.
file(STRINGS ${CMAKE_SOURCE_DIR}/include/scenac.h scenac_version_lines
     REGEX "^#define SCENAC_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
set(scenac_header_version "")
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "SCENAC_VERSION_${part} ([0-9]+)" _ "${scenac_version_lines}")
  list(APPEND scenac_header_version "${CMAKE_MATCH_1}")
endforeach()
list(JOIN scenac_header_version "." scenac_header_version)
string(REGEX MATCH "SCENAC_VERSION_STRING \"([^\"]*)\"" _ "${scenac_version_lines}")
if(NOT scenac_header_version STREQUAL PROJECT_VERSION OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/scenac.h says version ${scenac_header_version} (\"${CMAKE_MATCH_1}\"), "
                      "the project says ${PROJECT_VERSION}: change both together")
endif()

if(WIN32)
  # The engine loads scenac.dll; the import library stays libscenac.dll.a
  # so that -lscenac finds it.
  set_target_properties(scenac PROPERTIES PREFIX "")
endif()

set(scenac_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/scenac)
install(TARGETS scenac EXPORT scenacTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/scenac.h ${SCENAC_PUBLIC_GEN}/scenac_records.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET scenac_tool)
  install(TARGETS scenac_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT scenacTargets NAMESPACE scenac:: DESTINATION ${scenac_cmake_dir})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/scenacConfig.cmake.in
  ${CMAKE_BINARY_DIR}/scenacConfig.cmake INSTALL_DESTINATION ${scenac_cmake_dir})
# Within one major version the exports keep their names and signatures.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/scenacConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/scenacConfig.cmake ${CMAKE_BINARY_DIR}/scenacConfigVersion.cmake
  DESTINATION ${scenac_cmake_dir})

# The .pc file finds the prefix from its own place, so the tree still works
# when installed with --prefix or DESTDIR, or moved.
file(RELATIVE_PATH scenac_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" scenac_pc_to_prefix "${scenac_pc_to_prefix}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/scenac.pc.in ${CMAKE_BINARY_DIR}/scenac.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/scenac.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Installs this build into a scratch prefix and builds and runs a small C
# program and the example engine (examples/engine) against it, once through
# the CMake package and once through pkg-config. A sanitizer build is left out: its library needs the
# sanitizer runtime in every program that links it.
if(SCENAC_TESTS AND NOT SCENAC_SANITIZE)
  # CMake takes a relative toolchain path from the build folder, else the source.
  set(scenac_toolchain "")
  if(CMAKE_TOOLCHAIN_FILE)
    get_filename_component(scenac_toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
    if(NOT EXISTS ${scenac_toolchain})
      get_filename_component(scenac_toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    endif()
  endif()
  add_test(NAME install_and_consume
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DWORK_DIR=${CMAKE_BINARY_DIR}/install-check
      -DCONSUMER_DIR=${CMAKE_SOURCE_DIR}/tests/consumer
      -DEXAMPLES_DIR=${CMAKE_SOURCE_DIR}/examples
      -DC_COMPILER=${CMAKE_C_COMPILER}
      "-DC_FLAGS=${CMAKE_C_FLAGS}"
      -DTOOLCHAIN=${scenac_toolchain}
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -DWINDOWS=${WIN32}
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -P ${CMAKE_SOURCE_DIR}/cmake/install_check.cmake)
endif()

# The DLL's export table matches the header, name for name (the ELF library
# has its own check in tests/).
if(SCENAC_TESTS AND WIN32)
  add_test(NAME dll_exports_match_header
    COMMAND ${CMAKE_COMMAND}
      -DHEADER=${CMAKE_SOURCE_DIR}/include/scenac.h
      -DLIBRARY=$<TARGET_FILE:scenac>
      -DOBJDUMP=${CMAKE_OBJDUMP}
      -P ${CMAKE_SOURCE_DIR}/cmake/exports_check.cmake)
endif()
