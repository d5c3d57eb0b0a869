# Writes OUTPUT, help2man's include file with a COMMANDS section: the --help of
# each command that TOOL's own --help lists under "commands:", as the tool
# prints it. Run at build time: cmake -DTOOL=... -DOUTPUT=... -P this file.
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\n[Cc]ommands:\n([^\n]+\n)*" listing "${help}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${listing}")

set(section "")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  execute_process(COMMAND ${TOOL} ${name} --help OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    continue()
  endif()
  # Preformatted roff: backslashes escaped, no line taken for a request.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(APPEND section ".SS \"${name}\"\n.nf\n${text}.fi\n")
endforeach()
if(section STREQUAL "")
  message(WARNING "${TOOL} --help lists no command with a --help of its own; the manual page has no COMMANDS section")
  file(WRITE ${OUTPUT} "")
else()
  file(WRITE ${OUTPUT} "[COMMANDS]\n${section}")
endif()
