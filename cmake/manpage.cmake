# Run at build time (see package.cmake): the manual page from the tool's own
# help, the top-level text and every subcommand's, so it cannot drift.
#   cmake -DTOOL= -DHELP2MAN= -DVERSION= -DOUT= -P manpage.cmake
execute_process(COMMAND ${TOOL} completion commands OUTPUT_VARIABLE commands RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} completion commands failed")
endif()
string(REPLACE "\n" ";" commands "${commands}")
set(include "[COMMANDS]\n")
foreach(command ${commands})
  string(REPLACE " " ";" words "${command}")
  execute_process(COMMAND ${TOOL} ${words} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${command} --help failed")
  endif()
  # roff: a line that starts with "." or "'" would be a request.
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND include ".SS \"scenac ${command}\"\n.nf\n${help}.fi\n")
endforeach()
get_filename_component(dir ${OUT} DIRECTORY)
file(WRITE ${dir}/scenac.h2m "${include}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION}
          --name=scenario\ compiler\ of\ a\ visual-novel\ engine --include=${dir}/scenac.h2m --output=${OUT} ${TOOL}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
