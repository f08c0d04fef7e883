# Release packages, made by `cmake --build build --target package`: a Debian
# package on Linux (library with its SONAME, header, pkg-config and CMake
# package files, the tool, its manual page and bash completion), a zip per
# Windows architecture (DLL, import library, header, CMake package, the tool
# when it is built, README).

# The manual page and the completion script are made from the tool itself,
# so they need a tool that runs on this machine.
if(TARGET scenac_tool AND NOT CMAKE_CROSSCOMPILING)
  find_program(HELP2MAN help2man)
  set(scenac_docs ${CMAKE_BINARY_DIR}/docs)
  add_custom_command(OUTPUT ${scenac_docs}/scenac
    COMMAND ${CMAKE_COMMAND} -E make_directory ${scenac_docs}
    COMMAND $<TARGET_FILE:scenac_tool> completion bash > ${scenac_docs}/scenac
    DEPENDS scenac_tool VERBATIM)
  set(scenac_doc_outputs ${scenac_docs}/scenac)
  install(FILES ${scenac_docs}/scenac DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  if(HELP2MAN)
    add_custom_command(OUTPUT ${scenac_docs}/scenac.1
      COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:scenac_tool> -DHELP2MAN=${HELP2MAN}
              -DVERSION=${PROJECT_VERSION} -DOUT=${scenac_docs}/scenac.1 -P ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake
      DEPENDS scenac_tool ${CMAKE_SOURCE_DIR}/cmake/manpage.cmake VERBATIM)
    list(APPEND scenac_doc_outputs ${scenac_docs}/scenac.1)
    install(FILES ${scenac_docs}/scenac.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(STATUS "help2man not found: no manual page")
  endif()
  add_custom_target(scenac_docs ALL DEPENDS ${scenac_doc_outputs})
endif()

if(WIN32)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
endif()

set(CPACK_PACKAGE_NAME scenac)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "scenac developers <scenac@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Scenario compiler of a visual-novel engine: library, header and tool")
set(CPACK_PACKAGE_DESCRIPTION "The scenario compiler library (libscenac) that a visual-novel engine loads, \
its C header and CMake/pkg-config files, and the scenac command-line tool.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME scenac-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME scenac-${PROJECT_VERSION}-win32)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the tool's and the library's runtime packages
endif()
include(CPack)
