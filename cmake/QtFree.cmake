# SPDX-License-Identifier: GPL-3.0-or-later
# The layers below the windows never see Qt. varn_qt_free(TARGET FOLDER) refuses, at configure
# time, a Qt or QCustomPlot include in any source or header of FOLDER (its own files, not its
# subfolders), and a Qt library among TARGET's direct links.
function(varn_qt_free target folder)
  file(GLOB files ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qcustomplot)")
    if(includes)
      list(GET includes 0 first)
      message(FATAL_ERROR "${file}: a Qt include in the Qt-free layer ${folder}/: ${first}")
    endif()
  endforeach()
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(link MATCHES "^Qt|QCustomPlot|^varn_ui$|^varn_chart_view$|^varn_plot$|_pictures$")
      message(FATAL_ERROR "${target} (Qt-free, ${folder}/) links ${link}")
    endif()
  endforeach()
endfunction()
