# Writes OUTPUT, a header of the four C++ exports' names as MSVC's ABI
# decorates them: the undefined symbols of an object file that clang built
# for i686-pc-windows-msvc from their declarations (OBJECT), read by NM.
execute_process(COMMAND ${NM} --undefined-only --just-symbol-name ${OBJECT}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(text "// Generated from ${OBJECT}: the exports' names under MSVC's decoration.\n#pragma once\n")
foreach(pair "OrnAudioCreate;kOrnAudioCreateName" "OrnAudioRelease;kOrnAudioReleaseName"
             "G72X_Create;kG72xCreateName" "G72X_Release;kG72xReleaseName")
  list(GET pair 0 function)
  list(GET pair 1 constant)
  set(found "")
  foreach(symbol ${symbols})
    if(symbol MATCHES "^\\?${function}@@")
      set(found "${symbol}")
    endif()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "no decorated name of ${function} in ${OBJECT}")
  endif()
  string(APPEND text "static const char ${constant}[] = \"${found}\";\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
