# Writes a text for the Windows package, with CR LF line ends: the file
# INPUT as it is, or, with GROFF set, the manual page INPUT rendered as
# plain ASCII text.
#   cmake -DINPUT=FILE -DOUTPUT=FILE [-DGROFF=groff] -P cmake/windows-text.cmake
if(GROFF)
  execute_process(COMMAND ${GROFF} -t -man -Tascii -P-cbou ${INPUT}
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
