# SPDX-License-Identifier: MIT
# The VGA 8x8 console font of Debian's console-setup-linux, turned into a table
# in a generated source file at build time: the program never reads the font file.
# Sets VULY_FONT_SOURCE, which the screen library compiles.

find_file(VULY_CONSOLE_FONT
  NAMES Uni2-VGA8.psf.gz Uni1-VGA8.psf.gz Lat15-VGA8.psf.gz
  PATHS /usr/share/consolefonts
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  DOC "The VGA 8x8 console font the graphics text is drawn with")
if(NOT VULY_CONSOLE_FONT)
  message(FATAL_ERROR
    "The VGA 8x8 console font (/usr/share/consolefonts/Uni2-VGA8.psf.gz) is not there. "
    "Install the Debian package console-setup-linux (scripts/install-deps.sh does).")
endif()

if(EMSCRIPTEN)
  # The converter runs on the build machine: the page's build makes it with that
  # machine's own compiler.
  find_program(VULY_BUILD_CXX NAMES c++ g++ clang++ REQUIRED)
  set(vuly_make_font ${CMAKE_BINARY_DIR}/vuly_make_font)
  add_custom_command(
    OUTPUT ${vuly_make_font}
    COMMAND ${VULY_BUILD_CXX} -O1 -std=c++20 ${CMAKE_SOURCE_DIR}/tools/make_font.cpp -lz -o ${vuly_make_font}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_font.cpp
    COMMENT "Building the font converter for the build machine"
    VERBATIM)
else()
  find_package(ZLIB REQUIRED)
  add_executable(vuly_make_font tools/make_font.cpp)
  target_link_libraries(vuly_make_font PRIVATE ZLIB::ZLIB)
  set(vuly_make_font vuly_make_font)
endif()

set(VULY_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font_8x8.cpp)
add_custom_command(
  OUTPUT ${VULY_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${vuly_make_font} ${VULY_CONSOLE_FONT} ${VULY_FONT_SOURCE}
  DEPENDS ${vuly_make_font} ${VULY_CONSOLE_FONT}
  COMMENT "Converting the console font ${VULY_CONSOLE_FONT}"
  VERBATIM)
