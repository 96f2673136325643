# SPDX-License-Identifier: GPL-3.0-or-later
# The AppStream metainfo: data/varn.metainfo.xml with one release entry for each version of
# CHANGELOG.md, newest first. A heading "## VERSION (YYYY-MM-DD)" is a release; "## Unreleased"
# is this build's version, a development release of its commit's date.
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md headings REGEX "^## ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
set(VARN_RELEASES)
foreach(heading ${headings})
  if(heading MATCHES "^## Unreleased")
    string(APPEND VARN_RELEASES "    <release version=\"${VARN_FULL_VERSION}\" "
           "date=\"${VARN_VERSION_DATE}\" type=\"development\"/>\n")
  elseif(heading MATCHES "^## ([0-9][^ ]*) \\(([0-9]+-[0-9]+-[0-9]+)\\)")
    string(APPEND VARN_RELEASES "    <release version=\"${CMAKE_MATCH_1}\" "
           "date=\"${CMAKE_MATCH_2}\"/>\n")
  endif()
endforeach()
string(STRIP "${VARN_RELEASES}" VARN_RELEASES)
set(VARN_METAINFO ${CMAKE_BINARY_DIR}/install-data/${VARN_APP_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/data/varn.metainfo.xml ${VARN_METAINFO} @ONLY)
