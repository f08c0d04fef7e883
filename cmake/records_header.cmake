# include/scenac_records.h is written by a small program from the opcode
# table itself, so the public description of the records cannot drift from
# what the compiler emits. A cross build runs it through its emulator.
set(SCENAC_PUBLIC_GEN ${SCENAC_GEN}/include)
add_executable(scenac_records_header ${CMAKE_SOURCE_DIR}/core/gen/records_header.cpp
                                     ${CMAKE_SOURCE_DIR}/core/opcodes.cpp)
target_include_directories(scenac_records_header PRIVATE ${CMAKE_SOURCE_DIR})
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(scenac_records_header_run $<TARGET_FILE:scenac_records_header>)  # runs on the build machine
else()
  set(scenac_records_header_run scenac_records_header)  # the emulator is put in front
endif()
add_custom_command(OUTPUT ${SCENAC_PUBLIC_GEN}/scenac_records.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SCENAC_PUBLIC_GEN}
  COMMAND ${scenac_records_header_run} ${SCENAC_PUBLIC_GEN}/scenac_records.h
  DEPENDS scenac_records_header
  COMMENT "Writing scenac_records.h from the opcode table")
add_custom_target(scenac_records DEPENDS ${SCENAC_PUBLIC_GEN}/scenac_records.h)
