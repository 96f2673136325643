# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack before it makes a package. The Debian package's dependencies are worked out
# by dpkg-shlibdeps (dpkg-dev), which CPack runs only where `file` tells it the programs;
# without either it would make a package without dependencies, so none is made.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool file dpkg-shlibdeps dpkg-deb)
    find_program(found_${tool} ${tool} NO_CACHE NO_CMAKE_SYSTEM_PATH)  # on the PATH
    if(NOT found_${tool})
      message(FATAL_ERROR "${tool} is missing: the package's dependencies cannot be worked "
                          "out. tools/install-deps package installs it.")
    endif()
  endforeach()
endif()
