# Run by cpack after it has made the Windows zip (CPACK_POST_BUILD_SCRIPTS in
# cmake/windows.cmake): makes the zip again with the same files, so that the
# same build gives the same bytes. The members in byte order of their
# names, each with the time SOURCE_DATE_EPOCH gives (the release's last
# commit; now, where it is not set), the programs' mode 755 and the texts'
# 644, and no extra fields of owners or times. Needs zip (Debian: zip);
# without it cpack's zip is left as it is.
find_program(zorvanel_zip zip)
find_program(zorvanel_touch touch)
if(NOT zorvanel_zip OR NOT zorvanel_touch)
  message(WARNING "zip is not installed: ${CPACK_PACKAGE_FILES} left as cpack made it")
  return()
endif()
string(TIMESTAMP epoch "%s" UTC)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(folder ${package} DIRECTORY)
  set(unpacked ${folder}/reproducible)
  file(REMOVE_RECURSE ${unpacked})
  file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${unpacked})
  file(GLOB_RECURSE members LIST_DIRECTORIES false RELATIVE ${unpacked} ${unpacked}/*)
  list(SORT members)
  foreach(member IN LISTS members)
    if(member MATCHES "\\.exe$")
      file(CHMOD ${unpacked}/${member} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD ${unpacked}/${member} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    execute_process(COMMAND ${zorvanel_touch} -d @${epoch} ${unpacked}/${member}
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  file(REMOVE ${package})
  # The zip's times are local ones: in UTC, the same wherever it is made.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${zorvanel_zip} -q -X -D -9 ${package}
                          ${members}
                  WORKING_DIRECTORY ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${unpacked})
endforeach()
