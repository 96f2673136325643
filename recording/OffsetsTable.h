// SPDX-License-Identifier: GPL-3.0-or-later
// Tables of pointing offsets measured at the station (one row per map or scan): the time, the
// position, the offsets in elevation and azimuth, optionally the air and a weight. Read in a
// stream of blocks, so that memory stays the same for any table size.
//
// The file:
// - Text in UTF-8 or Windows-1251 (a UTF-8 byte-order mark is skipped). Lines end at CR LF, LF
//   or a lone CR; a line holds at most kMaxLineLength bytes.
// - Lines whose first non-blank character is '#' and blank lines are comments. The first
//   other line is the header: the columns' names.
// - The header's first tab, comma or semicolon decides the separator of every line; a header
//   with none of them is split at runs of blanks. Blanks around a field are not part of it.
// - Columns are found by name, case-insensitively (Latin and Cyrillic letters), through their
//   roles (TRole); every row has as many fields as the header.
//
// The row's values:
// - time: ISO 8601, "2025-01-03T00:17:27.951Z", "2025-01-03 00:17:27", minutes alone or any
//   number of decimals of the second, then "Z", "+hh:mm", "+hhmm", "+hh" (or "-") or nothing,
//   which is UTC. Held as UTC in TDateTime (days since 1899-12-30), the time scale that the
//   precise Sun takes; a leap second (":60") cannot be written in it and is refused.
// - az, el: degrees, the antenna's (TPosition::Antenna) or the source's position.
// - d_el, and d_az (the raw azimuth difference) or d_xel (the azimuth difference times cos E):
//   observed minus source, in the table's unit (TOffsetUnit).
// - pressure (hPa), temperature (degrees Celsius), humidity (percent, or a fraction when every
//   finite value of the column is at most 1): "NaN", "-" and an empty field are absent.
// - weight: relative, 1e-30 to 1e30; 1 without the column.
//
// E in cos E is the source's elevation, as in varn-track's residuals and the pointing model's
// azimuth equation. Given the antenna's position, the source's elevation is the antenna's less
// d_el, which needs no azimuth; so the other position follows in closed form either way, and a
// table written from one position reads back the same rows from the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace OffsetsTable {

// What a column holds.
enum class TRole : std::uint8_t {
    Time,
    Az,
    El,
    DEl,
    DAz,
    DXel,
    Pressure,
    Temperature,
    Humidity,
    Weight,
};
inline constexpr std::size_t kRoleCount = 10;

// The role's word, which is also its column's default name: "time", "d_xel".
const char* RoleName(TRole role);

// The column name of each role.
struct TColumnNames {
    std::array<std::string, kRoleCount> Names;  // indexed by TRole
    TColumnNames();                             // the roles' own words
    const std::string& operator[](TRole role) const { return Names[std::size_t(role)]; }
};

// Reads a mapping "ROLE=NAME[,ROLE=NAME...]" (--columns) into `names`, the roles not named
// keeping theirs. False, with `error` naming what is wrong, for an unknown role, a role given
// twice, an empty name, or two roles given one name.
bool ParseColumnMapping(const std::string& text, TColumnNames& names, std::string& error);

// The unit of the offsets (--offset-unit); positions are always degrees.
enum class TOffsetUnit { Arcsec, Arcmin, Degree };
// "arcsec", "arcmin" or "deg"; false for any other word.
bool ParseOffsetUnit(const std::string& text, TOffsetUnit& unit);

// Whose position the az and el columns hold (--position).
enum class TPosition { Antenna, Source };
// "antenna" or "source"; false for any other word.
bool ParsePosition(const std::string& text, TPosition& position);

struct TReadOptions {
    TColumnNames Columns;
    TOffsetUnit Unit = TOffsetUnit::Arcsec;
    TPosition Position = TPosition::Antenna;
};

// One row as the fit takes it. Azimuths are in [0, 360) where they are computed; as written
// where they are read.
struct TOffsetRow {
    TDateTime Utc = 0;                    // days since 1899-12-30 00:00, UTC
    double SourceAz = 0, SourceEl = 0;    // degrees
    double AntennaAz = 0, AntennaEl = 0;  // degrees
    double DEl = 0, DXel = 0;             // observed minus source, arcseconds; DXel times cos E
    double Pressure = 0;                  // hPa; NaN: absent
    double Temperature = 0;               // degrees Celsius; NaN: absent
    double Humidity = 0;                  // relative, 0 to 1; NaN: absent
    double Weight = 1;                    // relative, above 0
};

// A table that cannot be read. what() names the file, the line where there is one, and the
// field: "FILE:17: time: '2025-13-03' is not a date".
class EOffsetsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the whole table said besides its rows.
struct TTableSummary {
    std::size_t Rows = 0;
    bool HumidityFraction = false;  // the humidity column is a fraction: the caller says so once
};

// Rows handed over together, in file order.
using TRowHandler = std::function<void(const TOffsetRow* rows, std::size_t count)>;

inline constexpr std::size_t kBlockRows = 1024;
inline constexpr std::size_t kMaxLineLength = 64 * 1024;  // bytes

// Reads the table at `path` and hands its rows to `onRows` in blocks of at most kBlockRows.
// A table with a humidity column is read a first time up to its first humidity above 1 (to
// its end for a fraction), to tell a fraction from percent before any row is handed over. Throws EOffsetsError for a table that breaks a rule above (the rows before the
// faulty line's block may have been handed over; the caller drops the file), and EInOutError
// as coordinate files give it for a file that cannot be opened or read (a regular file only;
// one that another program writes is refused).
TTableSummary ReadOffsets(const std::string& path, const TReadOptions& options,
                          const TRowHandler& onRows);

// Given an ISO 8601 time as the time column takes it, returns UTC; false when it is not one,
// with `reason` the message's tail ("is not a date").
bool ParseIsoTime(std::string_view text, TDateTime& utc, std::string& reason);

}  // namespace OffsetsTable
