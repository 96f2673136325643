# SPDX-License-Identifier: GPL-3.0-or-later
# Installing (cmake --install) and the Debian package (cpack -G DEB). The programs go to
# lib/varn with links in bin; the settings file is a conffile in the system's configuration
# directory, linked beside the programs, where they look for it.
include(GNUInstallDirs)

set(VARN_PROGRAM_DIR lib/varn)

install(TARGETS varn varn-track RUNTIME DESTINATION ${VARN_PROGRAM_DIR})

# The links bin/PROGRAM -> ../lib/varn/PROGRAM lie under the prefix, so they are relative.
set(VARN_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${VARN_LINK_DIR})
foreach(program varn varn-track)
  file(CREATE_LINK ../${VARN_PROGRAM_DIR}/${program} ${VARN_LINK_DIR}/${program} SYMBOLIC)
  install(FILES ${VARN_LINK_DIR}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The settings file goes to the configuration directory of the prefix that is installed to
# (the package's is /usr, so /etc), known only when installing; the link to it beside the
# programs is absolute, since it leaves the prefix's tree.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(prefix STREQUAL \"/usr\" OR prefix STREQUAL \"/\")
    set(settingsDir /etc/varn)
  else()
    set(settingsDir \"\${prefix}/etc/varn\")
  endif()
  # A station already there (perhaps edited) is kept, as the package's conffile is.
  if(EXISTS \"\$ENV{DESTDIR}\${settingsDir}/VARNL.INI\")
    message(STATUS \"Keeping: \$ENV{DESTDIR}\${settingsDir}/VARNL.INI\")
  else()
    file(INSTALL \"${CMAKE_SOURCE_DIR}/samples/VARNL.INI\"
         DESTINATION \"\${settingsDir}\")  # DESTDIR added by file(INSTALL) itself
  endif()
  message(STATUS \"Installing: \$ENV{DESTDIR}\${prefix}/${VARN_PROGRAM_DIR}/VARNL.INI\")
  file(CREATE_LINK \"\${settingsDir}/VARNL.INI\"
       \"\$ENV{DESTDIR}\${prefix}/${VARN_PROGRAM_DIR}/VARNL.INI\" SYMBOLIC)
")

# The desktop: entry, icon, AppStream metainfo.
install(FILES data/varn.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/varn.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/varn.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/varn-track.bash-completion RENAME varn-track
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Manual pages and the package's changelog, compressed as Debian has them.
set(VARN_DOC_DIR ${CMAKE_BINARY_DIR}/install-docs)
string(TIMESTAMP VARN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(data/changelog.in ${VARN_DOC_DIR}/changelog @ONLY)
set(VARN_COMPRESSED_DOCS)
foreach(source data/varn.1 data/varn-track.1 ${VARN_DOC_DIR}/changelog)
  get_filename_component(name ${source} NAME)
  get_filename_component(input ${source} ABSOLUTE)
  add_custom_command(OUTPUT ${VARN_DOC_DIR}/${name}.gz
    COMMAND gzip -9nc ${input} > ${VARN_DOC_DIR}/${name}.gz
    DEPENDS ${input} VERBATIM)
  list(APPEND VARN_COMPRESSED_DOCS ${VARN_DOC_DIR}/${name}.gz)
endforeach()
add_custom_target(varn_docs ALL DEPENDS ${VARN_COMPRESSED_DOCS})
install(FILES ${VARN_DOC_DIR}/varn.1.gz ${VARN_DOC_DIR}/varn-track.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/copyright ${VARN_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/varn)

set(CPACK_PACKAGE_NAME varn)
set(CPACK_PACKAGE_VENDOR "Varn developers")
set(CPACK_PACKAGE_CONTACT "Varn developers <varn@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sun-tracking antenna runs beside the Sun's own track")
set(CPACK_PACKAGE_DESCRIPTION
    "Varn loads a coordinate file that a radio station recorded while its\n"
    "antenna tracked the Sun, computes the Sun's position for the same\n"
    "instants and station, and plots both tracks in one azimuth/elevation\n"
    "chart. In live mode it shows the Sun's current elevation and azimuth\n"
    "once a second. varn-track checks many runs from the command line.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# The settings file is a conffile: an upgrade keeps the station.
file(WRITE ${CMAKE_BINARY_DIR}/debian-control/conffiles "/etc/varn/VARNL.INI\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian-control/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
