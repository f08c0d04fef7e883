# Fails while docs/commands.md (or .ja.md) differs from what the tool prints
# in LANG
# (cmake --build BUILD --target commands_doc rewrites it).
# RUNNER: the program that runs the tool when it is built for another
# system (Wine), its arguments joined by "|".
string(REPLACE "|" ";" runner "${RUNNER}")
execute_process(COMMAND ${runner} ${TOOL} --lang ${LANG} reference --markdown OUTPUT_VARIABLE printed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scenac reference --markdown failed: ${status}")
endif()
file(READ ${DOC} committed)
if(NOT printed STREQUAL committed)
  message(FATAL_ERROR "${DOC} is not current: run cmake --build <build> --target commands_doc")
endif()
