# Gathers the marked texts of tools/ and model/ into POT.
file(GLOB sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h
     ${SOURCE_DIR}/model/*.cpp ${SOURCE_DIR}/model/*.h)
list(SORT sources)
execute_process(
  COMMAND ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword=tr --keyword=N_ --keyword=FileError:1
          --keyword=RefuseSameFile:3 --add-comments=TRANSLATORS:
          --no-wrap --sort-output --no-location --package-name=scenac -o ${POT} ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed: ${output}")
endif()
# A fixed date, so that bringing the catalogs up to date changes only
# their entries.
file(READ ${POT} pot)
string(REGEX REPLACE "POT-Creation-Date: [^\\\\\n]*" "POT-Creation-Date: 2026-01-01 00:00+0000" pot "${pot}")
file(WRITE ${POT} "${pot}")
