# Run by CTest in a Windows build (see install.cmake; tests/exports.sh does
# the same for the ELF library): the DLL exports exactly the functions that
# include/scenac.h declares with SCENAC_API, under their plain names: no C++
# mangling, no leading underscore, no @n of stdcall, nothing internal leaking
# out, nothing declared missing.
#   cmake -DHEADER= -DLIBRARY= -DOBJDUMP= -P exports_check.cmake
file(STRINGS ${HEADER} lines REGEX "SCENAC_API")
set(declared)
foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR NOT line MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(")
    continue()
  endif()
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t]*\\(" _ "${line}")
  list(APPEND declared ${CMAKE_MATCH_1})
endforeach()

set(exported)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
# The name table of the export directory: "\t[   3] Compile_Create".
# The table ends at the first empty line.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" _ "${dump}")
string(REGEX MATCHALL "[ \t]*\\[ *[0-9]+\\] [^\n]+" rows "${CMAKE_MATCH_1}")
foreach(row IN LISTS rows)
  string(REGEX REPLACE ".*\\] " "" name "${row}")
  list(APPEND exported ${name})
endforeach()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot read the exports of ${LIBRARY}")
endif()

list(SORT declared)
list(SORT exported)
if(NOT declared)
  message(FATAL_ERROR "no SCENAC_API declaration found in ${HEADER}")
endif()
if(NOT declared STREQUAL exported)
  set(missing ${declared})
  list(REMOVE_ITEM missing ${exported})
  set(extra ${exported})
  list(REMOVE_ITEM extra ${declared})
  message(FATAL_ERROR "exports differ from the header\n  declared, not exported: ${missing}\n"
                      "  exported, not declared: ${extra}")
endif()
list(LENGTH exported n)
message(STATUS "${n} exports, as declared: ${exported}")
