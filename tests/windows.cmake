# The Windows programs' tests, included from tests/CMakeLists.txt.
#
# In the Windows build (cmake/mingw-w64.cmake), the unit tests are built for
# Windows with GoogleTest's sources and run under Wine, and two more tests
# check what the programs import and what the package holds.
#
# In a Linux build given ZORVANEL_WINDOWS_BUILD, the end-to-end tests are
# built a second time to run that build's programs through a launcher
# (its wine-run script), and the files the two builds write are compared.
# tests/run-windows.sh does both.

if(WIN32)
  set(ZORVANEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
      "GoogleTest's sources, built for Windows (Debian: googletest)")
  if(NOT EXISTS ${ZORVANEL_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are needed at ${ZORVANEL_GOOGLETEST_SOURCE}: install "
                        "googletest (tests/install-deps.sh --all does) or set "
                        "ZORVANEL_GOOGLETEST_SOURCE, or configure with -DZORVANEL_TESTS=OFF")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZORVANEL_GOOGLETEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL)
  # Its own code, not ours: no warnings, so none can stop the build.
  set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS -w)

  # wine64 where it is on the path; Debian's wine starts the 64-bit loader
  # for a 64-bit program by itself.
  find_program(ZORVANEL_WINE NAMES wine64 wine)
  if(NOT ZORVANEL_WINE)
    message(FATAL_ERROR "Wine runs the Windows tests: install wine and wine64 (tests/install-deps.sh "
                        "--all does), or configure with -DZORVANEL_TESTS=OFF")
  endif()
  # The prefix (Wine's C: drive and registry) is this build's own.
  set(zorvanel_wine_prefix ${PROJECT_BINARY_DIR}/wineprefix)
  configure_file(wine-run.sh.in ${PROJECT_BINARY_DIR}/wine-run @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                     WORLD_EXECUTE)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_BINARY_DIR}/wine-run)
  endif()
  # A program that holds a file open, shared, for the end-to-end tests.
  add_executable(hold_open hold_open.cpp)
  if(MINGW)
    target_link_options(hold_open PRIVATE -municode) # wmain
  endif()
  # The tests are listed when ctest runs, so the build itself needs no Wine.
  set(zorvanel_discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
else()
  set(zorvanel_discovery)
endif()

# What the programs import, and what the package holds.
function(zorvanel_windows_build_tests)
  set(files)
  foreach(program IN LISTS zorvanel_programs)
    list(APPEND files $<TARGET_FILE:${program}>)
  endforeach()
  # Each program imports only DLLs that every Windows has.
  add_test(NAME imports COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-imports.sh ${CMAKE_OBJDUMP}
                                ${files})
  # cpack makes the zip, which holds the programs and their documents, and
  # the programs run from where it unpacks.
  add_test(NAME package
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-package.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
            zorvanel-${PROJECT_VERSION}-win64 ${files})
  set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

set(ZORVANEL_WINDOWS_BUILD "" CACHE PATH
    "A Windows build whose programs this build's end-to-end tests run too")
set(ZORVANEL_LAUNCHER "${ZORVANEL_WINDOWS_BUILD}/wine-run" CACHE FILEPATH
    "What starts a Windows program here: the Windows build's wine-run script")

# The end-to-end tests from the same sources, run against the Windows
# build's programs; their names begin with "windows.".
function(zorvanel_tests_against_windows_build)
  if(NOT ZORVANEL_WINDOWS_BUILD)
    return()
  endif()
  set(exe ${ZORVANEL_WINDOWS_BUILD}/zorvanel.exe)
  set(preview_exe ${ZORVANEL_WINDOWS_BUILD}/zorvanel-preview.exe)
  set(prepare_exe ${ZORVANEL_WINDOWS_BUILD}/zorvanel-prepare.exe)
  set(hold_open_exe ${ZORVANEL_WINDOWS_BUILD}/tests/hold_open.exe)
  set(hooked_exe ${ZORVANEL_WINDOWS_BUILD}/tests/zorvanel-prepare-hooked.exe)
  foreach(file IN ITEMS ${exe} ${preview_exe} ${prepare_exe} ${hold_open_exe} ${hooked_exe}
                        ${ZORVANEL_LAUNCHER})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing: build ${ZORVANEL_WINDOWS_BUILD} first "
                          "(tests/run-windows.sh does)")
    endif()
  endforeach()
  set(suites)
  foreach(suite IN ITEMS cli preview prepare_cli prepare_windows terminal command_line decode_apart)
    set(target windows_${suite}_tests)
    add_executable(${target} test_${suite}.cpp)
    target_link_libraries(${target} PRIVATE zorvanel_driver picture_files GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE ZORVANEL_EXE="${exe}"
                               ZORVANEL_PREVIEW_EXE="${preview_exe}"
                               ZORVANEL_PREPARE_EXE="${prepare_exe}"
                               ZORVANEL_HOLD_OPEN_EXE="${hold_open_exe}"
                               ZORVANEL_HOOKED_PREPARE_EXE="${hooked_exe}"
                               ZORVANEL_LINUX_PREPARE_EXE="$<TARGET_FILE:zorvanel-prepare>"
                               ZORVANEL_FAULTS_LIBRARY=""
                               ZORVANEL_WINE_DRIVE_C="${ZORVANEL_WINDOWS_BUILD}/wineprefix/drive_c"
                               ZORVANEL_LAUNCHER="${ZORVANEL_LAUNCHER}"
                               ZORVANEL_VERSION="${PROJECT_VERSION}")
    if(ZORVANEL_LINK_CHECK)
      target_link_libraries(${target} PRIVATE PkgConfig::TIFILES)
      target_compile_definitions(${target} PRIVATE ZORVANEL_LINK_CHECK=1)
    endif()
    gtest_discover_tests(${target} TEST_PREFIX windows. PROPERTIES LABELS windows)
    list(APPEND suites ${target})
  endforeach()
  # The decoder's process tests write a large flat PNG with zlib, and the
  # comparison with the Linux program makes PNG bombs with it.
  target_link_libraries(windows_decode_apart_tests PRIVATE ZLIB::ZLIB)
  target_link_libraries(windows_prepare_windows_tests PRIVATE ZLIB::ZLIB)
  # Both builds write the very same calculator files, and prepared bitmaps
  # from pictures in every format both read that agree shade by shade.
  add_executable(write_pictures write_pictures.cpp)
  target_link_libraries(write_pictures PRIVATE picture_files)
  add_executable(compare_shades compare_shades.cpp)
  target_link_libraries(compare_shades PRIVATE zorvanel_core)
  add_test(NAME windows.same_files
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/compare-builds.sh ${PROJECT_BINARY_DIR}
            ${ZORVANEL_WINDOWS_BUILD} ${ZORVANEL_LAUNCHER} ${PROJECT_SOURCE_DIR}/examples/sample.bmp
            $<TARGET_FILE:write_pictures> $<TARGET_FILE:compare_shades>)
  set_tests_properties(windows.same_files PROPERTIES LABELS windows)
  add_custom_target(windows_tests DEPENDS ${suites} write_pictures compare_shades zorvanel
                                          zorvanel-prepare)
endfunction()
