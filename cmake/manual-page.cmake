# Writes a manual page as it is installed: INPUT with the version on its .TH
# line (the quoted "zorvanel ..." field), and with GZIP set, compressed too,
# at the best compression and with no name or time stamp, as OUTPUT.gz.
#   cmake -DINPUT=FILE -DOUTPUT=FILE -DVERSION=V [-DGZIP=gzip] -P cmake/manual-page.cmake
file(READ ${INPUT} page)
string(REGEX MATCH "(^|\n)\\.TH [^\n]*\"zorvanel [^\"\n]*\"" header "${page}")
if(NOT header)
  message(FATAL_ERROR "${INPUT}: its .TH line holds no \"zorvanel VERSION\" field")
endif()
string(REGEX REPLACE "\"zorvanel [^\"\n]*\"$" "\"zorvanel ${VERSION}\"" versioned "${header}")
string(REPLACE "${header}" "${versioned}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
if(GZIP)
  execute_process(COMMAND ${GZIP} -9 -n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${OUTPUT}")
  endif()
endif()
