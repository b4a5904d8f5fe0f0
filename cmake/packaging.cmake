# What is installed, and the package that carries it, included from the top
# CMakeLists.txt: on Windows the zip (cmake/windows.cmake), elsewhere the
# programs, the manual pages and the page under the install prefix, and a
# Debian package of them:
#   cmake -S . -B build-release -DZORVANEL_TESTS=OFF -DZORVANEL_PAGE=build-web/zorvanel.html
#   cmake --build build-release && (cd build-release && cpack)
# makes build-release/zorvanel_VERSION-1_amd64.deb. tools/release.sh does it
# all, the page first.

# The manual pages as installed: man/NAME.1 with the version of project() on
# its .TH line, in PROJECT_BINARY_DIR/man, and compressed there beside it
# where they are installed as files for man(1).
if(WIN32)
  set(zorvanel_gzip)
else()
  find_program(ZORVANEL_GZIP gzip REQUIRED)
  set(zorvanel_gzip ${ZORVANEL_GZIP})
endif()
set(zorvanel_built_pages)
set(zorvanel_compressed_pages)
foreach(page IN LISTS zorvanel_manual_pages)
  get_filename_component(name ${page} NAME)
  set(built ${PROJECT_BINARY_DIR}/man/${name})
  set(outputs ${built})
  if(zorvanel_gzip)
    list(APPEND outputs ${built}.gz)
    list(APPEND zorvanel_compressed_pages ${built}.gz)
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${page} -DOUTPUT=${built}
            -DVERSION=${PROJECT_VERSION} -DGZIP=${zorvanel_gzip}
            -P ${PROJECT_SOURCE_DIR}/cmake/manual-page.cmake
    DEPENDS ${page} cmake/manual-page.cmake VERBATIM)
  list(APPEND zorvanel_built_pages ${built})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${zorvanel_built_pages} ${zorvanel_compressed_pages})

if(WIN32)
  include(cmake/windows.cmake)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS ${zorvanel_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped (cmake --install --strip, and the package), the programs lose the
# compilers' names in .comment too, which nothing reads, as Debian's own do.
install(CODE "set(zorvanel_programs ${zorvanel_programs})
  set(zorvanel_strip \"${CMAKE_STRIP}\")
  set(zorvanel_bindir ${CMAKE_INSTALL_BINDIR})")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program IN LISTS zorvanel_programs)
      execute_process(COMMAND ${zorvanel_strip} --remove-section=.comment
                              $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${zorvanel_bindir}/${program}
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])
install(FILES ${zorvanel_compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The browser page, built by its own tree (cmake/emscripten.cmake), taken
# from where that build left it.
set(ZORVANEL_PAGE "" CACHE FILEPATH
    "The browser page (zorvanel.html from the Emscripten build) to install and package")
if(ZORVANEL_PAGE)
  get_filename_component(zorvanel_page ${ZORVANEL_PAGE} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  if(NOT EXISTS ${zorvanel_page})
    message(FATAL_ERROR "ZORVANEL_PAGE: there is no ${zorvanel_page}; build the page first "
                        "(cmake/emscripten.cmake)")
  endif()
  install(FILES ${zorvanel_page} DESTINATION ${CMAKE_INSTALL_DATADIR}/zorvanel
          RENAME zorvanel.html)
endif()

# The Debian package's documents: the copyright in the machine-readable
# format, and the changelog, compressed as Debian's are. Its top entry gives
# the package's version, which the version check holds to project()'s.
set(zorvanel_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${zorvanel_changelog}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog
          ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  COMMAND ${ZORVANEL_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/packaging/changelog.Debian
  DEPENDS packaging/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${zorvanel_changelog})
# They are the package's alone: cmake --install leaves them out.
install(FILES packaging/copyright ${zorvanel_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME zorvanel COMPONENT debian EXCLUDE_FROM_ALL)

set(ZORVANEL_MAINTAINER "The zorvanel developers <zorvanel@example.org>" CACHE STRING
    "The Debian package's maintainer")
set(CPACK_GENERATOR DEB)
# What cmake --install installs, and the package's own documents.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/;${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_PACKAGE_NAME zorvanel)
set(CPACK_PACKAGE_VENDOR "The zorvanel developers")
set(CPACK_PACKAGE_CONTACT ${ZORVANEL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photos to seven-shade pictures for TI-83 Plus calculators")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "zorvanel turns a 96 x 64 Windows bitmap in seven shades of grey into a
program variable file (.8xp) that a grey-scale viewer on a TI-83 Plus series
calculator shows. zorvanel-prepare makes such a bitmap, or the .8xp itself,
from any photo or drawing (JPEG, PNG, GIF, WebP, TIFF, HEIC, AVIF, SVG, BMP,
PNM): fitted, toned and dithered. zorvanel-preview turns an .8xp back into a
bitmap to look at.
.
HEIC and AVIF pictures are read through libheif, and SVG drawings through
librsvg, each loaded only when a picture needs it: they are recommended, and
without them the preparer reads every other format.")
if(ZORVANEL_PAGE)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
.
The same converter and preparer as one offline web page,
/usr/share/zorvanel/zorvanel.html, runs in any browser.")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The decoders' packages, found by dpkg-shlibdeps from what the programs link;
# the libraries the preparer loads only for the pictures that need them
# (src/platform/pictures_heif.cpp, pictures_svg.cpp), recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libheif1, librsvg2-2")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
