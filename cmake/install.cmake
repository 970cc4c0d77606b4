# SPDX-License-Identifier: MIT
# Installing vuly as a Linux program: the binary, its manual page, a desktop
# entry and an icon, under the GNU directories of CMAKE_INSTALL_PREFIX (DESTDIR
# honoured by cmake --install); and a Debian package of the same (cpack -G DEB).

include(GNUInstallDirs)

install(TARGETS vuly RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed compressed, as Debian's are.
set(VULY_MAN_PAGE ${CMAKE_SOURCE_DIR}/docs/vuly.1)
set(VULY_MAN_PAGE_GZ ${CMAKE_BINARY_DIR}/vuly.1.gz)
add_custom_command(
  OUTPUT ${VULY_MAN_PAGE_GZ}
  COMMAND gzip -9nc ${VULY_MAN_PAGE} > ${VULY_MAN_PAGE_GZ}
  DEPENDS ${VULY_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(vuly_man_page ALL DEPENDS ${VULY_MAN_PAGE_GZ})
install(FILES ${VULY_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/data/vuly.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/vuly.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The terms: LICENSE beside the README; the Debian package carries them in its
# copyright file instead, in the machine-readable form, and no second copy (the
# components keep the two apart: a plain install leaves out the copyright file,
# CPack below takes it and leaves out LICENSE).
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE VULY_LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
# The text from its first paragraph of terms on, each line one space in, an
# empty line as " .".
string(REGEX REPLACE "^.*\nCopyright[^\n]*\n\n" "" VULY_LICENSE "${VULY_LICENSE}")
string(STRIP "${VULY_LICENSE}" VULY_LICENSE)
string(REPLACE "\n\n" "\n.\n" VULY_LICENSE "${VULY_LICENSE}")
string(REPLACE "\n" "\n " VULY_LICENSE "${VULY_LICENSE}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: vuly\n"
  "\n"
  "Files: *\n"
  "Copyright: 2026 The vuly developers\n"
  "License: MIT\n"
  " ${VULY_LICENSE}\n")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian_copyright EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vuly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audio spectrum analyser")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "vuly records sound block after block, runs a 16-bit fixed-point FFT over each\n"
    "block and draws the power spectrum as 513 bars on a 640x480 16-colour screen.\n"
    "It hears the microphone or any capture device of the sound server, an audio\n"
    "file or a generated signal, and runs in a window or headless.")
set(CPACK_PACKAGE_CONTACT "vuly developers <vuly@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries (SDL2, libsndfile, libsoxr, libpng, libpulse) with the
# versions the binary needs, as dpkg-shlibdeps reads them from it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without a sound server the analyser still runs on files and generated signals.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pulseaudio | pipewire-pulse")
# The package in one piece, of every component but the plain install's LICENSE.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian_copyright)
include(CPack)
