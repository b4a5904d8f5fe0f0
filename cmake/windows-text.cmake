# Writes a text for the Windows package, with CR LF line ends: the file
# INPUT as it is, or, with GROFF set, the manual page INPUT rendered as
# plain ASCII text with no word or name broken across two lines (any
# warning of groff's fails it). With HELP (src/text/messages.hpp), each
# @VALUES:NAME@ in INPUT becomes the values that zorvanel-prepare --help
# lists for --NAME=, in its order, the default first: "search|floyd-steinberg|...".
#   cmake -DINPUT=FILE -DOUTPUT=FILE [-DGROFF=groff] [-DHELP=FILE] -P cmake/windows-text.cmake
if(GROFF)
  execute_process(COMMAND ${GROFF} -ww -rHY=0 -t -man -Tascii -P-cbou
                          ${CMAKE_CURRENT_LIST_DIR}/unbroken-words.tmac ${INPUT}
    OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE failed)
  if(failed OR warnings)
    message(FATAL_ERROR "groff could not render ${INPUT} cleanly:\n${warnings}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
if(HELP)
  file(READ ${HELP} help)
  string(REGEX MATCHALL "@VALUES:[a-z]+@" markers "${text}")
  list(REMOVE_DUPLICATES markers)
  foreach(marker IN LISTS markers)
    string(REGEX REPLACE "@VALUES:([a-z]+)@" "\\1" name "${marker}")
    if(NOT help MATCHES "\"  --${name}=([^\"\\ ]+)\\\\n\"")
      message(FATAL_ERROR "${HELP}: its help lists no --${name}=VALUES line for ${marker}")
    endif()
    string(REPLACE "${marker}" "${CMAKE_MATCH_1}" text "${text}")
  endforeach()
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
