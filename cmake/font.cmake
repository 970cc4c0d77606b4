# SPDX-License-Identifier: MIT
# The VGA 8x8 console font of Debian's console-setup-linux, turned into a table
# in a generated source file at build time: the program never reads the font file.
# Sets VULY_FONT_SOURCE, which the screen library compiles.

find_file(VULY_CONSOLE_FONT
  NAMES Uni2-VGA8.psf.gz Uni1-VGA8.psf.gz Lat15-VGA8.psf.gz
  PATHS /usr/share/consolefonts
  NO_DEFAULT_PATH
  DOC "The VGA 8x8 console font the graphics text is drawn with")
if(NOT VULY_CONSOLE_FONT)
  message(FATAL_ERROR
    "The VGA 8x8 console font (/usr/share/consolefonts/Uni2-VGA8.psf.gz) is not there. "
    "Install the Debian package console-setup-linux (scripts/install-deps.sh does).")
endif()

find_package(ZLIB REQUIRED)
add_executable(vuly_make_font tools/make_font.cpp)
target_link_libraries(vuly_make_font PRIVATE ZLIB::ZLIB)

set(VULY_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font_8x8.cpp)
add_custom_command(
  OUTPUT ${VULY_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND vuly_make_font ${VULY_CONSOLE_FONT} ${VULY_FONT_SOURCE}
  DEPENDS vuly_make_font ${VULY_CONSOLE_FONT}
  COMMENT "Converting the console font ${VULY_CONSOLE_FONT}"
  VERBATIM)
