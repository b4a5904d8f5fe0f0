# The Windows programs, included from the top CMakeLists.txt.

if(MINGW)
  # The entry point is wmain, which takes the command line in UTF-16
  # (MSVC picks wmain by itself). The same build gives the same bytes: no
  # link time in the PE header; and a release's programs hold no debugging
  # information (that of the static runtime libraries is most of it).
  foreach(program IN LISTS zorvanel_programs)
    target_link_options(${program} PRIVATE -municode -Wl,--no-insert-timestamp
                        $<$<CONFIG:Release,MinSizeRel>:-s>)
  endforeach()
endif()

# The package: `cpack` in the build directory makes
# zorvanel-VERSION-win64.zip, holding the programs, the README, the manual
# pages as text and the licences, all in one folder, the texts with CR LF
# line ends.
install(TARGETS ${zorvanel_programs} RUNTIME DESTINATION .)

find_program(ZORVANEL_GROFF groff)
set(zorvanel_texts ${PROJECT_BINARY_DIR}/docs/README.txt)
# The README of the package is a Windows user's: docs/windows-readme.txt.
# Its options' values are those of the help (src/text/messages.hpp).
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/docs/README.txt
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/docs/windows-readme.txt
          -DOUTPUT=${PROJECT_BINARY_DIR}/docs/README.txt -DHELP=${PROJECT_SOURCE_DIR}/src/text/messages.hpp
          -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
  DEPENDS docs/windows-readme.txt src/text/messages.hpp cmake/windows-text.cmake VERBATIM)
if(ZORVANEL_GROFF)
  foreach(page IN LISTS zorvanel_manual_pages)
    get_filename_component(name ${page} NAME_WE)
    set(text ${PROJECT_BINARY_DIR}/docs/${name}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_BINARY_DIR}/man/${name}.1 -DOUTPUT=${text}
              -DGROFF=${ZORVANEL_GROFF} -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
      DEPENDS ${PROJECT_BINARY_DIR}/man/${name}.1 cmake/windows-text.cmake cmake/unbroken-words.tmac
      VERBATIM)
    list(APPEND zorvanel_texts ${text})
  endforeach()
else()
  message(WARNING "groff is not installed: the Windows package will hold no manual pages")
endif()
# The licences: zorvanel's, and those of the runtime and zlib linked into
# the programs (packaging/third-party-windows.txt).
foreach(licence IN ITEMS "LICENSE|LICENSE" "packaging/third-party-windows.txt|THIRD-PARTY")
  string(REPLACE "|" ";" licence "${licence}")
  list(GET licence 0 input)
  list(GET licence 1 name)
  set(text ${PROJECT_BINARY_DIR}/docs/${name}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${input} -DOUTPUT=${text}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake
    DEPENDS ${input} cmake/windows-text.cmake VERBATIM)
  list(APPEND zorvanel_texts ${text})
endforeach()
add_custom_target(windows_texts ALL DEPENDS ${zorvanel_texts})
install(FILES ${zorvanel_texts} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zorvanel)
set(CPACK_PACKAGE_FILE_NAME zorvanel-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Made again in a fixed order and with fixed times.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/windows-zip.cmake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Seven-shade bitmaps to grey-scale pictures for TI-83 Plus calculators")
include(CPack)
