# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's hardening flags, as Debian builds its own packages (dpkg-buildflags with every
# hardening feature: fortified functions, the stack protector, read-only relocations bound
# at start-up). The build type keeps its own optimisation and debugging flags; fortifying
# needs an optimised build, so the unoptimised Debug build goes without it.
option(VARN_DEBIAN_BUILDFLAGS "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(VARN_DPKG_BUILDFLAGS dpkg-buildflags)
if(VARN_DEBIAN_BUILDFLAGS AND VARN_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${VARN_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=")
    foreach(flag ${flags})
      if(kind STREQUAL LDFLAGS)
        add_link_options(${flag})
      elseif(flag MATCHES "^-D_FORTIFY_SOURCE")
        add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
      else()
        add_compile_options(${flag})
      endif()
    endforeach()
  endforeach()
endif()
