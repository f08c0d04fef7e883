# Run by CTest (see install.cmake): installs the build into a scratch prefix,
# then builds the C consumer in tests/consumer and the example engine in
# examples/engine against that tree, each once through the CMake package and
# once through pkg-config alone, and runs them; the example engine must print
# the bundled example's text as examples/engine/expected.txt holds it.
#   cmake -DBUILD_DIR= -DWORK_DIR= -DCONSUMER_DIR= -DEXAMPLES_DIR= -DC_COMPILER=
#         -DC_FLAGS= -DTOOLCHAIN= -DEMULATOR= -DWINDOWS= -DLIBDIR= -P install_check.cmake
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${line}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/pkg-config)
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(STRINGS ${BUILD_DIR}/CMakeCache.txt version_line REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE ".*=" "" version "${version_line}")
foreach(f include/scenac.h include/scenac_records.h ${LIBDIR}/pkgconfig/scenac.pc ${LIBDIR}/cmake/scenac/scenacConfig.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

if(WINDOWS)
  set(exe .exe)
endif()

# 1. find_package(scenac <version>) and scenac::scenac.
set(args -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake -DCMAKE_PREFIX_PATH=${prefix} -DREQUIRED_VERSION=${version})
if(TOOLCHAIN)
  list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} ${args})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake)
run(${EMULATOR} ${WORK_DIR}/cmake/consumer${exe})

# 2. The compiler driven by nothing but pkg-config's answer.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig pkg-config --cflags --libs scenac
  OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know the installed scenac")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
set(program ${WORK_DIR}/pkg-config/consumer${exe})
run(${C_COMPILER} ${c_flags} ${CONSUMER_DIR}/consumer.c ${pc_flags} -o ${program})
if(WINDOWS)
  file(COPY ${prefix}/bin/scenac.dll DESTINATION ${WORK_DIR}/pkg-config)
  run(${EMULATOR} ${program})
else()
  # The program must ask for the SONAME, not the unversioned development link.
  string(REGEX MATCH "^[0-9]+" major "${version}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C readelf -d ${program} OUTPUT_VARIABLE dynamic)
  if(NOT dynamic MATCHES "NEEDED[^\n]*\\[libscenac\\.so\\.${major}\\]")
    message(FATAL_ERROR "the program does not need libscenac.so.${major}:\n${dynamic}")
  endif()
  run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR} ${program})
endif()

# 3. The example engine, both ways, on the bundled example (copied beside
# it, so that a Windows program under Wine reads plain relative names).
file(COPY ${EXAMPLES_DIR}/demo.txt ${EXAMPLES_DIR}/demo.mac DESTINATION ${WORK_DIR})
function(run_engine program)
  execute_process(COMMAND ${ARGN} ${program} demo.txt demo.mac WORKING_DIRECTORY ${WORK_DIR}
                  OUTPUT_FILE ${WORK_DIR}/engine-output.txt RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the example engine failed (${rc}): ${program}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${WORK_DIR}/engine-output.txt
                          ${EXAMPLES_DIR}/engine/expected.txt RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the example engine printed ${WORK_DIR}/engine-output.txt, "
                        "not ${EXAMPLES_DIR}/engine/expected.txt")
  endif()
endfunction()

set(args -S ${EXAMPLES_DIR}/engine -B ${WORK_DIR}/engine-cmake -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN)
  list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${CMAKE_COMMAND} ${args})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/engine-cmake)
run_engine(${WORK_DIR}/engine-cmake/engine${exe} ${EMULATOR})

file(MAKE_DIRECTORY ${WORK_DIR}/engine-pkg-config)
set(program ${WORK_DIR}/engine-pkg-config/engine${exe})
run(${C_COMPILER} ${c_flags} ${EXAMPLES_DIR}/engine/engine.c ${pc_flags} -o ${program})
if(WINDOWS)
  file(COPY ${prefix}/bin/scenac.dll DESTINATION ${WORK_DIR}/engine-pkg-config)
  run_engine(${program} ${EMULATOR})
else()
  run_engine(${program} ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR})
endif()
