# SPDX-License-Identifier: GPL-3.0-or-later
# Installing (cmake --install) and the Debian package (cpack -G DEB). The programs go to
# lib/varn with links in bin; the settings file is a conffile in the system's configuration
# directory, linked beside the programs, where they look for it.
include(GNUInstallDirs)

set(VARN_PROGRAM_DIR lib/varn)

install(TARGETS varn varn-track RUNTIME DESTINATION ${VARN_PROGRAM_DIR})
# A stripped install (cmake --install --strip, the package) drops the compiler's notes too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program varn varn-track)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VARN_PROGRAM_DIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
")

# The links bin/PROGRAM -> ../lib/varn/PROGRAM lie under the prefix, so they are relative.
set(VARN_LINK_DIR ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${VARN_LINK_DIR})
foreach(program varn varn-track)
  file(CREATE_LINK ../${VARN_PROGRAM_DIR}/${program} ${VARN_LINK_DIR}/${program} SYMBOLIC)
  install(FILES ${VARN_LINK_DIR}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The settings file (the sample station in UTF-8, each key explained) goes to the
# configuration directory of the prefix that is installed to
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
    file(INSTALL \"${CMAKE_SOURCE_DIR}/data/VARNL.INI\"
         DESTINATION \"\${settingsDir}\")  # DESTDIR added by file(INSTALL) itself
  endif()
  message(STATUS \"Installing: \$ENV{DESTDIR}\${prefix}/${VARN_PROGRAM_DIR}/VARNL.INI\")
  file(CREATE_LINK \"\${settingsDir}/VARNL.INI\"
       \"\$ENV{DESTDIR}\${prefix}/${VARN_PROGRAM_DIR}/VARNL.INI\" SYMBOLIC)
")

# The desktop: entry, icon, AppStream metainfo (its releases from CHANGELOG.md) and the
# coordinate files' MIME type, through which a file manager opens them with Varn.
set(VARN_APP_ID org.varn.varn)
include(cmake/Metainfo.cmake)
install(FILES data/varn.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/varn.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VARN_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/varn-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME varn.xml)
install(FILES data/varn-track.bash-completion RENAME varn-track
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Manual pages, with the version and its date, and the package's changelog, compressed as
# Debian has them.
set(VARN_DOC_DIR ${CMAKE_BINARY_DIR}/install-docs)
string(TIMESTAMP VARN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(data/changelog.in ${VARN_DOC_DIR}/changelog @ONLY)
configure_file(data/varn.1 ${VARN_DOC_DIR}/varn.1 @ONLY)
configure_file(data/varn-track.1 ${VARN_DOC_DIR}/varn-track.1 @ONLY)
set(VARN_COMPRESSED_DOCS)
foreach(name varn.1 varn-track.1 changelog)
  set(input ${VARN_DOC_DIR}/${name})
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

# Who answers for the package: a station that builds its own names itself
# (cmake -DVARN_PACKAGE_MAINTAINER="Name <address>"); by default the builder, as Debian's
# tools find them (DEBFULLNAME and DEBEMAIL), else the checkout's git identity, else the
# user at this machine.
find_package(Git QUIET)
set(maintainerName $ENV{DEBFULLNAME})
set(maintainerAddress $ENV{DEBEMAIL})
foreach(part name email)
  if(part STREQUAL name)
    set(variable maintainerName)
  else()
    set(variable maintainerAddress)
  endif()
  if(NOT ${variable} AND GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} config user.${part}
                    OUTPUT_VARIABLE ${variable} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endforeach()
if(NOT maintainerAddress)
  cmake_host_system_information(RESULT host QUERY FQDN)
  execute_process(COMMAND id -un OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(maintainerAddress ${user}@${host})
endif()
if(NOT maintainerName)
  set(maintainerName "Varn station")
endif()
set(VARN_PACKAGE_MAINTAINER "${maintainerName} <${maintainerAddress}>" CACHE STRING
    "The Debian package's maintainer: Name <address>")

set(CPACK_PACKAGE_NAME varn)
set(CPACK_PACKAGE_VENDOR "Varn developers")
set(CPACK_PACKAGE_CONTACT "${VARN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${VARN_FULL_VERSION})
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
# Qt's own dialogs (the open dialog) speak Russian with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# The dependencies are worked out from the libraries that the programs link, and a package
# without them is not made (cmake/PackageChecks.cmake); the package's size on disk is
# counted as dpkg does.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/PackageChecks.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageFinish.cmake)
# The settings file is a conffile: an upgrade keeps the station.
file(WRITE ${CMAKE_BINARY_DIR}/debian-control/conffiles "/etc/varn/VARNL.INI\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian-control/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
