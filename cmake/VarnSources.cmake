# SPDX-License-Identifier: GPL-3.0-or-later
# The source lists of the Qt-free libraries, shared by the main build and the fuzz build
# (fuzz/CMakeLists.txt), so that both compile the same files. Paths are relative to the
# repository root.

# Ephemeris, text helpers, the Qt-free platform files and the coordinate-file loading.
set(VARN_CORE_SOURCES
  ephemeris/SunPos.cpp
  ephemeris/SunPosBatch.cpp
  ephemeris/SunPosBatchAvx2.cpp
  ephemeris/SunPosBatchAvx512.cpp
  text/TextUtil.cpp
  platform/DateTime.cpp
  platform/IniFile.cpp
  platform/TextFile.cpp
  platform/AppPaths.cpp
  panel/CoordFile.cpp
  panel/Station.cpp
)

# The system's file calls, one implementation per system.
if(WIN32)
  list(APPEND VARN_CORE_SOURCES platform/ReadOnlyFileWindows.cpp)
else()
  list(APPEND VARN_CORE_SOURCES platform/ReadOnlyFilePosix.cpp)
endif()

# The chart's models: series, axes and their tick rules, drawn by the Qt chart layer.
set(VARN_CHART_MODEL_SOURCES
  platform/chart/PointSeries.cpp
  platform/chart/ChartAxis.cpp
  platform/chart/AxisTicks.cpp
)
