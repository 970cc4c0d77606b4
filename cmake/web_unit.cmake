# SPDX-License-Identifier: MIT
# The unit tests of the program's rooms and of the simulated PC, built by em++
# and run under node, so that the page's arithmetic is checked against the same
# expectations as the Linux build's. Everything here is built with threads, as
# the tests start the card's pacing thread; node runs the program's main on a
# thread of its own (PROXY_TO_PTHREAD), which may block while the others work.
#
#   emcmake cmake -S . -B build-web-unit -DVULY_WEB_UNIT=ON
#   cmake --build build-web-unit && ctest --test-dir build-web-unit

set(VULY_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian's googletest package)")
add_compile_options(-pthread)
# The files are the machine's own (NODERAWFS), as the tests' folders are natively.
add_link_options(-pthread -sPROXY_TO_PTHREAD -sEXIT_RUNTIME -sNODERAWFS -sINITIAL_MEMORY=268435456
                 -sENVIRONMENT=node,worker)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VULY_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

vuly_layer(api            platform/api)
vuly_layer(pc             platform/pc            BELOW api)
vuly_program_layers()

# The Linux host without its window, sound system and resampler: the tests run
# headless and feed the card themselves. Its rooms that need only the C library
# are taken whole, with Linux's side of the process and the BIOS, and of the
# window's the display and the screenshot, with the page's PNG encoder in place
# of libpng's.
file(GLOB test_host_sources CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/platform/host/base/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/host/process/*.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/host/session/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/host/bios/*.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/host/linux/process/*.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/host/linux/bios/*.cpp)
list(APPEND test_host_sources
     ${CMAKE_SOURCE_DIR}/src/platform/host/window/display.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/host/window/screenshot.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/host/web/png_stored.cpp)
add_library(vuly_test_host STATIC ${test_host_sources} ${CMAKE_SOURCE_DIR}/tests/support/node_host.cpp)
target_include_directories(vuly_test_host PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vuly_test_host PUBLIC vuly_pc)

# Left out of the run, for what emscripten's C library does not do: put a pipe
# on standard input (dup2 reopens by path, and a pipe has none, nor is its end
# seen), which the key waits at the console read; capture standard output the
# same way; enforce a file size limit; start a child process (the console font
# is read through gzip). The tests of how the program ends need a child process
# too, and are skipped by the test framework (tests/support/no_death_tests.h).
set(left_out_ui CommandLine.NoSwitchSetsTheResources CommandLine.ParametersCostAMessageAndNoKey
    CommandLine.UnrecognisedSwitchesCostAMessageAndAKey
    CommandLine.EachUnrecognisedSwitchWaitsAndTheOthersApply CommandLine.AnExtendedKeyIsOneKeyPress
    CommandLine.ASlashArgumentIsAParameterNotAFile
    SettingsFile.AWriteThatFailsIsReportedAndKeepsTheOldFile)
set(left_out_app WindowDump.*)
# And one that counts on the pacing thread's timed sleep running out before the
# processor's next event wakes it: node's threads, slower to wake, often come
# after it, and the slack then lags one step behind what the test expects.
set(left_out_pc Machine.ThePacingThreadLooksLaterWhileTheProcessorRunsTheWatchedEventsItself)
set(left_out_screen Font.GlyphsAreThoseOfTheConsoleFont)

enable_testing()
find_program(VULY_NODE node REQUIRED)
foreach(dir IN ITEMS pc settings dsp capture screen render ui app)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  add_executable(test_${dir} ${test_sources})
  target_include_directories(test_${dir} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(test_${dir} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/no_death_tests.h)
  target_link_libraries(test_${dir} PRIVATE vuly_app vuly_test_host gtest gtest_main gmock)
  set_target_properties(test_${dir} PROPERTIES SUFFIX ".js")
  set(filter "")
  if(left_out_${dir})
    list(JOIN left_out_${dir} ":" filter)
    set(filter "--gtest_filter=-${filter}")
  endif()
  # Standard output may be lost after a test that captured it (above): the
  # report's file keeps each test's result all the same.
  add_test(NAME node_${dir}
           COMMAND ${VULY_NODE} --no-experimental-fetch $<TARGET_FILE:test_${dir}> ${filter}
                   --gtest_output=xml:${CMAKE_BINARY_DIR}/results/${dir}.xml
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(node_${dir} PROPERTIES LABELS node TIMEOUT 300)
endforeach()
