# SPDX-License-Identifier: MIT
include(GoogleTest)

# One unit-test executable per room: tests/<room>/*.cpp becomes test_<room>.
foreach(dir IN ITEMS pc host settings dsp capture screen render ui app)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  if(test_sources)
    add_executable(test_${dir} ${test_sources})
    target_include_directories(test_${dir} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_${dir} PRIVATE vuly_program GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(test_${dir} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  endif()
endforeach()

# The page's host is built by the page's build alone; its parts that need no
# browser (the resampler, the PNG encoder) are tested here, natively.
add_executable(test_web ${CMAKE_SOURCE_DIR}/tests/web/resample_test.cpp
                        ${CMAKE_SOURCE_DIR}/tests/web/png_stored_test.cpp
                        ${CMAKE_SOURCE_DIR}/src/platform/host/web/resample.cpp
                        ${CMAKE_SOURCE_DIR}/src/platform/host/web/png_stored.cpp)
target_include_directories(test_web PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_web PRIVATE vuly_api GTest::gtest GTest::gtest_main PkgConfig::PNG)
gtest_discover_tests(test_web PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

# End-to-end tests run the real binary headless.
file(GLOB e2e_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.cpp)
if(e2e_sources)
  add_executable(test_e2e ${e2e_sources})
  target_include_directories(test_e2e PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_e2e PRIVATE GTest::gtest GTest::gtest_main PkgConfig::PNG)
  target_compile_definitions(test_e2e PRIVATE VULY_BINARY="$<TARGET_FILE:vuly>"
                             VULY_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(test_e2e vuly)
  gtest_discover_tests(test_e2e PROPERTIES LABELS e2e DISCOVERY_TIMEOUT 60)
  # And once more with every vector path off, so that the plain ones are run end to
  # end on any machine, and under the sanitizers too: -L e2e takes both runs,
  # -L e2e_plain this one alone.
  if(VULY_VECTOR)
    gtest_discover_tests(test_e2e TEST_SUFFIX .plain
                         PROPERTIES LABELS e2e_plain ENVIRONMENT VULY_PLAIN=1 DISCOVERY_TIMEOUT 60)
  endif()
endif()

# Tests that need a display or a sound server are shell scripts.
file(GLOB script_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.sh)
foreach(script IN LISTS script_tests)
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME ${name} COMMAND bash ${script} $<TARGET_FILE:vuly>)
  # A script that cannot run here (no Xvfb, no sound server) exits 77: skipped.
  # The scripts name their own displays: a failure on the desktop's would wait in
  # a message box for somebody to close it.
  set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT 180 SKIP_RETURN_CODE 77
                       ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")
endforeach()

# The page in a real Chromium, from the page's folder that make web builds and
# with the puppeteer-core that make test installs (tests/web/package-lock.json);
# skipped where either, or Chromium, is missing.
set(VULY_WEB_SITE ${CMAKE_SOURCE_DIR}/build-web/site CACHE PATH "The page's folder, for the browser test")
add_test(NAME browser
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/web/browser.sh $<TARGET_FILE:vuly> ${VULY_WEB_SITE}
                 ${CMAKE_BINARY_DIR}/web-test/node_modules)
set_tests_properties(browser PROPERTIES LABELS web TIMEOUT 300 SKIP_RETURN_CODE 77)

# Checks of the checkout itself (the licence line of every source file): shell
# scripts given the source folder.
file(GLOB tree_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/tree/*.sh)
foreach(script IN LISTS tree_tests)
  get_filename_component(name ${script} NAME_WE)
  add_test(NAME ${name} COMMAND bash ${script} ${CMAKE_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 60)
endforeach()

# The build's own checks, tried on trees of their own.
add_test(NAME include_check_refuses_what_a_folder_may_not_include
         COMMAND ${CMAKE_COMMAND} -DCHECK=${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
                 -DWORK=${CMAKE_BINARY_DIR}/include_check_test
                 -P ${CMAKE_SOURCE_DIR}/tests/tree/include_check_test.cmake)
set_tests_properties(include_check_refuses_what_a_folder_may_not_include PROPERTIES LABELS unit)
