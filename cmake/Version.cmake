# SPDX-License-Identifier: GPL-3.0-or-later
# The version of the programs and of the package: the project's version, and in a git
# checkout with commits after the release tag vVERSION "+gitYYYYMMDD.HHMMSS.HASH" from the
# last commit's time in UTC and its short hash. Before the tag exists (the version is on its
# way) the mark is "~git...", which Debian orders before the release itself. Debian's version
# ordering then makes every later build newer than the one before, also two builds of one
# day, and the release newer than the builds that led to it.
#
# Included by the project (sets VARN_FULL_VERSION, VARN_VERSION_DATE (YYYY-MM-DD) and reconfigures when HEAD moves), or run as
#   cmake -DSOURCE_DIR=DIR -DPROJECT_VERSION=X.Y -P cmake/Version.cmake
# which prints the version.

# The full version of the checkout at `sourceDir` into `result`; `gitFiles` receives the git
# files whose change moves it.
function(varn_full_version sourceDir projectVersion result gitFiles)
  set(version ${projectVersion})
  set(files)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${sourceDir} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE notGit ERROR_QUIET)
  endif()
  if(GIT_FOUND AND NOT notGit)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${sourceDir} rev-list --count
                            v${projectVersion}..HEAD
                    OUTPUT_VARIABLE after OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE noTag ERROR_QUIET)
    if(noTag)
      set(mark "~git")
    else()
      set(mark "+git")
    endif()
    if(noTag OR after GREATER 0)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                              ${GIT_EXECUTABLE} -C ${sourceDir} log -1
                              --date=format-local:%Y%m%d.%H%M%S --format=%cd.%h
                      OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE noCommit ERROR_QUIET)
      if(NOT noCommit AND stamp)
        set(version ${projectVersion}${mark}${stamp})
      endif()
    endif()
    # HEAD, the branch it names and the packed references move the version.
    foreach(name HEAD packed-refs)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${sourceDir} rev-parse --git-path ${name}
                      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      list(APPEND files ${path})
    endforeach()
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${sourceDir} symbolic-ref -q HEAD
                    OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(branch)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${sourceDir} rev-parse --git-path ${branch}
                      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      list(APPEND files ${path})
    endif()
    set(existing)
    foreach(file ${files})
      if(NOT IS_ABSOLUTE ${file})
        set(file ${sourceDir}/${file})
      endif()
      if(EXISTS ${file})
        list(APPEND existing ${file})
      endif()
    endforeach()
    set(files ${existing})
  endif()
  # The date of the version: its commit's, in UTC, else today's.
  string(TIMESTAMP date "%Y-%m-%d" UTC)
  if(GIT_FOUND AND NOT notGit)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                            ${GIT_EXECUTABLE} -C ${sourceDir} log -1
                            --date=format-local:%Y-%m-%d --format=%cd
                    OUTPUT_VARIABLE commitDate OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE noCommit ERROR_QUIET)
    if(NOT noCommit AND commitDate)
      set(date ${commitDate})
    endif()
  endif()
  set(VARN_VERSION_DATE ${date} PARENT_SCOPE)
  set(${result} ${version} PARENT_SCOPE)
  set(${gitFiles} ${files} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  varn_full_version(${SOURCE_DIR} ${PROJECT_VERSION} version files)
  message(${version})
else()
  varn_full_version(${CMAKE_SOURCE_DIR} ${PROJECT_VERSION} VARN_FULL_VERSION VARN_GIT_FILES)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VARN_GIT_FILES})
  message(STATUS "Varn version ${VARN_FULL_VERSION}")
endif()
