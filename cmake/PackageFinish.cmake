# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack on each Debian package it has made. It refuses a package without the libraries'
# dependencies, and sets Installed-Size as dpkg counts it: every file rounded up to a KiB and
# one KiB for each link and directory (CPack counts a link as the file it leads to, so the
# programs' links in /usr/bin doubled the figure).
foreach(deb ${CPACK_PACKAGE_FILES})
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(work ${deb}.tree ABSOLUTE)
  file(REMOVE_RECURSE ${work})
  execute_process(COMMAND dpkg-deb -R ${deb} ${work} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${work}/DEBIAN/control control)
  if(NOT control MATCHES "\nDepends: [^\n]*libqt6widgets6" OR
     NOT control MATCHES "\nDepends: [^\n]*liberfa")
    message(FATAL_ERROR "${deb}: the dependencies on the libraries were not worked out")
  endif()

  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${work} ${work}/*)
  set(kib 0)
  foreach(entry ${entries})
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK ${work}/${entry} OR IS_DIRECTORY ${work}/${entry})
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE ${work}/${entry} bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+" "\nInstalled-Size: ${kib}" control
         "${control}")
  file(WRITE ${work}/DEBIAN/control "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${work} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
