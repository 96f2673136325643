// SPDX-License-Identifier: GPL-3.0-or-later
// The independent reference table of the Sun's topocentric place (tests/data/sun-reference.csv,
// made by tools/reference/make-sun-table.py from astropy), as the tests read it.
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DateTime.h"

namespace SunReferenceTable {

// One row: a UTC instant, a station, UT1-UTC, the air, and the Sun's place with no air, with
// radio refraction (1 cm) and with optical refraction at FWavelength.
struct TRow {
    std::string FUtc;  // as written: YYYY-MM-DDThh:mm:ss.sss
    TDateTime FInstant = 0;
    double FLat = 0, FLon = 0, FHeight = 0;  // degrees, degrees, metres (WGS84)
    double Dut1 = 0;                         // seconds
    double FPressure = 0, FTemperature = 0, FHumidity = 0, FWavelength = 0;  // hPa, C, 0-1, um
    double FAz = 0, FEl = 0, FElRadio = 0, FElOptical = 0;                   // degrees
};

inline bool ParseNumber(const std::string& text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

inline bool ParseInstant(const std::string& text, TDateTime& instant)
{
    int year, month, day, hour, minute, second, millisecond;
    char tail;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &year, &month, &day, &hour,
                    &minute, &second, &millisecond, &tail) != 7)
        return false;
    TDateTime date, time;
    if (!TryEncodeDate(year, month, day, date) ||
        !TryEncodeTime(hour, minute, second, millisecond, time))
        return false;
    instant = date + time;
    return true;
}

// Calls onRow(line, fields) for each row of the reference CSV at `path` after its header
// line, `#` lines and blank ones skipped; a failure of the test for a file that is missing.
template <class OnRow>
void ForEachCsvRow(const std::string& path, OnRow&& onRow)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, ',');)
            fields.push_back(field);
        onRow(line, fields);
    }
}

// The rows of the table; a failure of the test for a file that is missing or malformed.
inline std::vector<TRow> Read()
{
    std::vector<TRow> rows;
    const char* source = std::getenv("VARN_SOURCE_DIR");
    EXPECT_NE(source, nullptr) << "VARN_SOURCE_DIR is set by ctest";
    if (!source)
        return rows;
    const std::string path = std::string(source) + "/tests/data/sun-reference.csv";
    ForEachCsvRow(path, [&](const std::string& line, const std::vector<std::string>& fields) {
        TRow row;
        double* numbers[] = {&row.FLat,      &row.FLon,         &row.FHeight,   &row.Dut1,
                             &row.FPressure, &row.FTemperature, &row.FHumidity, &row.FWavelength,
                             &row.FAz,       &row.FEl,          &row.FElRadio,  &row.FElOptical};
        bool parsed =
            fields.size() == 1 + std::size(numbers) && ParseInstant(fields[0], row.FInstant);
        for (std::size_t i = 0; parsed && i < std::size(numbers); ++i)
            parsed = ParseNumber(fields[i + 1], *numbers[i]);
        EXPECT_TRUE(parsed) << "malformed row: " << line;
        if (!parsed)
            return;
        row.FUtc = fields[0];
        rows.push_back(row);
    });
    return rows;
}

}  // namespace SunReferenceTable
