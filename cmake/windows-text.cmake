# Writes a text for the Windows package, with CR LF line ends: the file
# INPUT as it is, or, with GROFF set, the manual page INPUT rendered as
# plain ASCII text with no word or name broken across two lines.
#   cmake -DINPUT=FILE -DOUTPUT=FILE [-DGROFF=groff] -P cmake/windows-text.cmake
if(GROFF)
  execute_process(COMMAND ${GROFF} -rHY=0 -t -man -Tascii -P-cbou
                          ${CMAKE_CURRENT_LIST_DIR}/unbroken-words.tmac ${INPUT}
    OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "groff could not render ${INPUT}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
