# SPDX-License-Identifier: GPL-3.0-or-later
# The source lists of the Qt-free libraries, one per folder, shared by the folders' own
# CMakeLists.txt and the fuzz build (fuzz/CMakeLists.txt), so that both compile the same files.
# Paths are relative to the repository root.

# text/: the text and number helpers.
set(VARN_TEXT_SOURCES
  text/TextUtil.cpp
)

# platform/: the Qt-free stand-ins for the platform (dates and the clock, the settings-file
# reader, text-file number reading, the program's paths, the system's file calls).
set(VARN_PLATFORM_SOURCES
  platform/DateTime.cpp
  platform/IniFile.cpp
  platform/TextFile.cpp
  platform/LineFile.cpp
  platform/AppPaths.cpp
)
if(WIN32)
  list(APPEND VARN_PLATFORM_SOURCES platform/ReadOnlyFileWindows.cpp)
else()
  list(APPEND VARN_PLATFORM_SOURCES platform/ReadOnlyFilePosix.cpp)
endif()

# ephemeris/: the compact solar theory, one by one and in vector lanes.
set(VARN_EPHEMERIS_SOURCES
  ephemeris/SunPos.cpp
  ephemeris/SunPosBatch.cpp
  ephemeris/SunPosBatchAvx2.cpp
  ephemeris/SunPosBatchAvx512.cpp
)

# recording/: coordinate files, the station settings and the load messages.
set(VARN_RECORDING_SOURCES
  recording/CoordFile.cpp
  recording/Station.cpp
  recording/OffsetsTable.cpp
)

# Everything the fuzz targets reach.
set(VARN_CORE_SOURCES ${VARN_TEXT_SOURCES} ${VARN_PLATFORM_SOURCES} ${VARN_EPHEMERIS_SOURCES}
                      ${VARN_RECORDING_SOURCES})

# chart/: the chart's models (series, axes and their tick rules), drawn by chart/view.
set(VARN_CHART_MODEL_SOURCES
  chart/PointSeries.cpp
  chart/ChartAxis.cpp
  chart/AxisTicks.cpp
)
