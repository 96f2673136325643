// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/OffsetsTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "ephemeris/AngleUnits.h"
#include "platform/LineFile.h"
#include "text/Encoding.h"
#include "text/TextUtil.h"

namespace OffsetsTable {

namespace {

// Indexed by the numeric value of TRole, so the order here must be that of the enumeration. The
// same words serve as default column names, as the role names that ParseColumnMapping accepts, and
// in error messages.
constexpr const char* kRoleNames[kRoleCount] = {
    "time", "az", "el", "d_el", "d_az", "d_xel", "pressure", "temperature", "humidity", "weight",
};

constexpr double kArcsecPerDegree = 3600;
constexpr double kSecondsPerDay = 86400;
constexpr double kAbsoluteZero = -273.15;  // degrees Celsius
// Below it cos E leaves no azimuth difference to recover from d_xel: the source at the zenith.
constexpr double kSmallestCosine = 1e-9;
// NaN marks a missing weather value. Comparisons with NaN are false, so the range checks in
// ReadRow let it through without a test of their own.
constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

// Text from the file as UTF-8: as it is when it is UTF-8, else read as Windows-1251.
std::string AsUtf8(std::string_view text)
{
    return Encoding::IsValidUtf8(text) ? std::string(text) : Encoding::Cp1251ToUtf8(text);
}

// A UTF-8 name with its Latin and Cyrillic capitals made small, for comparing names.
std::string FoldedName(std::string_view utf8)
{
    // Works on the bytes of valid UTF-8. Cyrillic capitals from U+0400 to U+042F have the lead
    // byte D0, but some of their small forms have D1, so both bytes may change: D0 90 becomes D0
    // B0, while D0 A0 becomes D1 80. The length stays the same.
    std::string folded(utf8);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // Unsigned, so that the comparisons with 0xD0 and the ranges below also hold where char is
        // signed.
        auto& c = reinterpret_cast<unsigned char&>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c + ('a' - 'A'));
        } else if (c == 0xD0 && i + 1 < folded.size()) {
            auto& next = reinterpret_cast<unsigned char&>(folded[i + 1]);
            if (next >= 0x90 && next <= 0x9F) {  // U+0410..U+041F to U+0430..U+043F
                next = static_cast<unsigned char>(next + 0x20);
            } else if (next >= 0xA0 && next <= 0xAF) {  // U+0420..U+042F to U+0440..U+044F
                c = 0xD1;
                next = static_cast<unsigned char>(next - 0x20);
            } else if (next >= 0x80 && next <= 0x8F) {  // U+0400..U+040F to U+0450..U+045F
                c = 0xD1;
                next = static_cast<unsigned char>(next + 0x10);
            }
            // Steps over the second byte of the pair, which has been dealt with here.
            ++i;
        }
    }
    return folded;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Blank lines count as comments too, and a '#' may be indented. Both ReadHeader and NextRow skip
// such lines, so they may stand before the header and between rows.
bool IsComment(std::string_view line)
{
    const std::string_view text = Trimmed(line);
    return text.empty() || text.front() == '#';
}

// How the fields of a line are separated: by one character, or by runs of blanks (0).
struct TSplitter {
    // Taken once from the header and then used for the data rows as well, so a file cannot change
    // its separator midway.
    char Separator = 0;

    static TSplitter ForHeader(std::string_view header)
    {
        // The separator that occurs first wins: "time;az,deg" is split at semicolons, and the
        // comma stays inside the second name. A header with none of the three is split at blanks.
        const std::size_t at = header.find_first_of("\t,;");
        return {at == std::string_view::npos ? char(0) : header[at]};
    }

    // The views put into `fields` point into the characters of `line` and are good only as long as
    // those are. With a separator, "1,,3" gives three fields, the middle one empty; with runs of
    // blanks no empty field can arise, so a missing value must be written as "-" or "nan" there.
    void Split(std::string_view line, std::vector<std::string_view>& fields) const
    {
        fields.clear();
        if (Separator == 0) {
            std::size_t i = 0;
            for (;;) {
                while (i < line.size() && IsBlank(line[i]))
                    ++i;
                if (i == line.size())
                    return;
                const std::size_t start = i;
                while (i < line.size() && !IsBlank(line[i]))
                    ++i;
                fields.push_back(line.substr(start, i - start));
            }
        }
        const char* start = line.data();
        const auto addField = [&](const char* fieldEnd) {
            std::string_view field(start, std::size_t(fieldEnd - start));
            // Looks at the two end characters first, so a field without outer blanks skips the
            // trimming.
            if (!field.empty() && (IsBlank(field.front()) || IsBlank(field.back())))
                field = Trimmed(field);
            fields.push_back(field);
            start = fieldEnd + 1;
        };
        const char* const end = line.data() + line.size();
        LineText::ForEachByte(line.data(), end, Separator, addField);
        // The text after the last separator has no separator to end it and is added here; a line
        // ending in a separator thus gives a last, empty field.
        addField(end);
    }
};

// A number as a field writes it: a plain decimal where it is, else std::from_chars's forms
// (exponents, "nan", "inf"); a leading "+" is allowed.
bool ParseNumber(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    if (TextUtil::TryParsePlainDecimal(text.data(), text.data() + text.size(), value))
        return true;
    // std::from_chars does not take a leading plus sign, so it is removed first.
    if (text.front() == '+')
        text.remove_prefix(1);
    const char* const end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    // The whole field must be used up: "12abc" stops at the 'a' and is refused.
    return error == std::errc() && next == end;
}

bool IsAbsent(std::string_view text)
{
    return text.empty() || text == "-" ||
           (text.size() == 3 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'a' &&
            (text[2] | 0x20) == 'n');
}

// Reads `count` decimal digits at text[pos]; false when there are fewer.
bool ReadDigits(std::string_view text, std::size_t& pos, int count, int& value)
{
    // On success `pos` stands just after the digits, ready for the next part of the text. The
    // length is checked before the loop, so the indexing stays within the text.
    value = 0;
    if (text.size() < pos + std::size_t(count))
        return false;
    for (int i = 0; i < count; ++i, ++pos) {
        // A character below '0' gives a negative difference, which becomes a huge unsigned number,
        // so one comparison refuses characters on both sides of the digits.
        const unsigned digit = unsigned(text[pos] - '0');
        if (digit > 9)
            return false;
        value = value * 10 + int(digit);
    }
    return true;
}

bool At(std::string_view text, std::size_t pos, char c)
{
    return pos < text.size() && text[pos] == c;
}

// The result lies from 0 up to, but not including, 360 for a finite input.
double Wrapped360(double degrees)
{
    // An offset moves an azimuth by far less than a turn: one step is the usual wrap.
    if (degrees >= 0 && degrees < 360)
        return degrees;
    if (degrees >= 360 && degrees < 720)
        return degrees - 360;  // exact
    if (degrees < 0 && degrees >= -360) {
        const double wrapped = degrees + 360;
        // A tiny negative angle such as -1e-20 plus 360 rounds to exactly 360, which is outside
        // the range; it becomes 0.
        return wrapped >= 360 ? 0.0 : wrapped;
    }
    // Reached for angles more than a turn away. std::fmod keeps the sign of its argument, so -730
    // gives -10 and then 350.
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped >= 360.0 ? 0.0 : wrapped;
}

// The factor that turns a number of the offset columns into arcseconds, the unit in which rows
// hold their offsets: 2 arcminutes become 120.
double UnitInArcsec(TOffsetUnit unit)
{
    switch (unit) {
    case TOffsetUnit::Arcmin: return 60;
    case TOffsetUnit::Degree: return kArcsecPerDegree;
    case TOffsetUnit::Arcsec: break;
    }
    return 1;
}

// The table's columns: the field index of each role, or none.
struct TLayout {
    // Indexed by role; empty when the header has no column for it.
    std::array<std::optional<std::size_t>, kRoleCount> Field;
    std::vector<std::string> Names;  // the header's names, UTF-8
    // Kept for the message about a wrong field count, when the file's current line is already
    // another one.
    std::size_t HeaderLine = 0;
    TSplitter Splitter;

    std::optional<std::size_t> operator[](TRole role) const { return Field[std::size_t(role)]; }
};

// The reading of one file: its lines, its layout and the message of a faulty field.
class TTableReader {
public:
    // Options are held by reference and must outlive the reader. ReadHeader has to run before
    // NextRow, and NextRow before a row's fields are asked for.
    TTableReader(const std::string& path, const TReadOptions& options)
        : FPath(path),
          FOptions(options),
          FLines(path, kMaxLineLength)
    {
    }

    // Reads up to the header and finds the columns.
    void ReadHeader();
    // The next data line split into FFields; false at the end of the file.
    bool NextRow();
    // The fields of the row just read.
    std::string_view Field(TRole role) const { return FFields[*FLayout[role]]; }
    // To be asked before Field, Number or FailField for a role that ReadHeader does not insist on,
    // because they dereference the column index without a check.
    bool Has(TRole role) const { return FLayout[role].has_value(); }

    // The line number is that of the line read last, so a fault must be reported before the next
    // line is read.
    [[noreturn]] void Fail(const std::string& text) const
    {
        throw EOffsetsError(FPath + ":" + std::to_string(FLines.LineNumber()) + ": " + text);
    }
    [[noreturn]] void FailField(TRole role, const std::string& text) const
    {
        Fail(FLayout.Names[*FLayout[role]] + ": " + Quoted(AsUtf8(Field(role))) + " " + text);
    }

    // A number of the row, finite.
    double Number(TRole role) const
    {
        // ParseNumber accepts "nan" and "inf", hence the separate test for a finite value. In a
        // required column "nan" is an error; Optional catches it earlier as an absent value.
        double value;
        if (!ParseNumber(Field(role), value) || !std::isfinite(value))
            FailField(role, "is not a number");
        return value;
    }
    // A weather value of the row; NaN when absent.
    double Optional(TRole role) const
    {
        // Has must come first: Field may not be called for a role without a column.
        if (!Has(role) || IsAbsent(Field(role)))
            return kAbsent;
        return Number(role);
    }

    const std::string& Path() const { return FPath; }

private:
    bool NextLine(std::string_view& line)
    {
        // An overlong line leaves as EOffsetsError with the path and line, like the other faults
        // of a table. HumidityIsFraction relies on this, since it catches that type alone.
        try {
            return FLines.Next(line);
        } catch (const ELineTooLong& e) {
            throw EOffsetsError(FPath + ":" + std::to_string(FLines.LineNumber() + 1) + ": " +
                                e.what());
        }
    }

    std::string FPath;
    const TReadOptions& FOptions;
    TLineFile FLines;
    TLayout FLayout;
    std::vector<std::string_view> FFields;
};

void TTableReader::ReadHeader()
{
    std::string_view line;
    bool first = true;
    for (;;) {
        if (!NextLine(line))
            throw EOffsetsError(FPath + ": no header line");
        // A UTF-8 byte order mark would otherwise become part of the first column's name, which
        // then would match no role, or would hide a '#' at the start of the file.
        if (first && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        first = false;
        if (!IsComment(line))
            break;
    }
    FLayout.HeaderLine = FLines.LineNumber();
    FLayout.Splitter = TSplitter::ForHeader(line);
    FLayout.Splitter.Split(line, FFields);
    std::vector<std::string> folded;
    // Names are copied into strings because FFields is overwritten by the split of each row. The
    // folded copies are for matching; messages show the names as the header has them.
    for (const std::string_view name : FFields) {
        FLayout.Names.push_back(AsUtf8(name));
        folded.push_back(FoldedName(FLayout.Names.back()));
    }

    // Matches roles to columns without regard to case. Columns that match no role are ignored, and
    // may even repeat; a column wanted by a role may appear once.
    for (std::size_t role = 0; role < kRoleCount; ++role) {
        const std::string wanted = FoldedName(FOptions.Columns.Names[role]);
        for (std::size_t i = 0; i < folded.size(); ++i) {
            if (folded[i] != wanted)
                continue;
            if (FLayout.Field[role])
                Fail("column " + Quoted(FLayout.Names[i]) + " appears twice in the header");
            FLayout.Field[role] = i;
        }
    }
    // Two roles whose wanted names are equal after folding both found the same column above.
    // ParseColumnMapping refuses this as well, but the names in the options need not have come
    // through it.
    for (std::size_t role = 0; role < kRoleCount; ++role)
        for (std::size_t other = role + 1; other < kRoleCount; ++other)
            if (FLayout.Field[role] && FLayout.Field[role] == FLayout.Field[other])
                Fail(std::string("roles ") + kRoleNames[role] + " and " + kRoleNames[other] +
                     " name one column " + Quoted(FLayout.Names[*FLayout.Field[role]]));

    // Gathers the missing columns into one message, so that a user can mend the header in one go.
    // The weather and weight columns are optional and not asked for here.
    std::string missing;
    for (const TRole role : {TRole::Time, TRole::Az, TRole::El, TRole::DEl})
        if (!Has(role))
            missing += (missing.empty() ? "" : ", ") + Quoted(FOptions.Columns[role]) + " (" +
                       kRoleNames[std::size_t(role)] + ")";
    if (!Has(TRole::DAz) && !Has(TRole::DXel))
        missing += (missing.empty() ? "" : ", ") + Quoted(FOptions.Columns[TRole::DAz]) +
                   " (d_az) or " + Quoted(FOptions.Columns[TRole::DXel]) + " (d_xel)";
    if (!missing.empty())
        Fail("no column " + missing);
    if (Has(TRole::DAz) && Has(TRole::DXel))
        Fail("columns " + Quoted(FLayout.Names[*FLayout[TRole::DAz]]) + " (d_az) and " +
             Quoted(FLayout.Names[*FLayout[TRole::DXel]]) +
             " (d_xel) both present: a table gives one azimuth offset");
}

bool TTableReader::NextRow()
{
    std::string_view line;
    do {
        if (!NextLine(line))
            return false;
    } while (IsComment(line));
    FLayout.Splitter.Split(line, FFields);
    // Field indexes FFields by the header's column positions, so a row with fewer fields would be
    // read out of bounds. A surplus field is refused too, as the values may have shifted.
    if (FFields.size() != FLayout.Names.size())
        Fail(std::to_string(FFields.size()) + " fields, the header (line " +
             std::to_string(FLayout.HeaderLine) + ") names " +
             std::to_string(FLayout.Names.size()));
    return true;
}

// The humidity column's values all at most 1 (and some finite): a fraction. Fields that do
// not read are left to the reading proper, which names them.
bool HumidityIsFraction(const std::string& path, const TReadOptions& options)
{
    // A reader of its own goes through the file from the start, so the main reader keeps its place
    // after the header.
    TTableReader reader(path, options);
    reader.ReadHeader();
    if (!reader.Has(TRole::Humidity))
        return false;
    bool any = false;
    for (;;) {
        try {
            if (!reader.NextRow())
                return any;
        } catch (const EOffsetsError&) {
            return false;  // the reading proper stops at the same line
        }
        double value;
        const std::string_view text = reader.Field(TRole::Humidity);
        if (IsAbsent(text) || !ParseNumber(text, value) || !std::isfinite(value))
            continue;
        // One value above 1 settles the matter for the whole file. With 0.4 and 0.9 alone the
        // column is a fraction; add a 45 and it is percent, where 0.9 means 0.9 percent.
        if (value > 1)
            return false;
        any = true;
    }
}

// The row's positions, offsets and air from its fields.
void ReadRow(const TTableReader& reader, const TReadOptions& options, double unit,
             bool humidityFraction, TOffsetRow& row)
{
    std::string reason;
    if (!ParseIsoTime(reader.Field(TRole::Time), row.Utc, reason))
        reader.FailField(TRole::Time, reason);

    const double az = reader.Number(TRole::Az);
    const double el = reader.Number(TRole::El);
    if (el < -90 || el > 90)
        reader.FailField(TRole::El, "is not an elevation (-90 to 90 degrees)");
    // Offsets are antenna minus source, here in arcseconds, while positions stay in degrees.
    row.DEl = reader.Number(TRole::DEl) * unit;
    const bool crossElevation = reader.Has(TRole::DXel);
    const TRole azimuthRole = crossElevation ? TRole::DXel : TRole::DAz;
    // ReadHeader has made sure that exactly one of the two azimuth columns is present.
    const double azimuthOffset = reader.Number(azimuthRole) * unit;

    // The source's elevation first: cos E is taken at it, and it needs no azimuth.
    const bool sourceGiven = options.Position == TPosition::Source;
    // With the antenna at 45 degrees and an offset of 120 arcseconds, the source stands at 45 -
    // 120/3600 = 44.9667. Given the source instead, the antenna's elevation is the sum.
    row.SourceEl = sourceGiven ? el : el - row.DEl / kArcsecPerDegree;
    row.AntennaEl = sourceGiven ? el + row.DEl / kArcsecPerDegree : el;
    if (std::fabs(row.SourceEl) > 90 || std::fabs(row.AntennaEl) > 90)
        reader.FailField(TRole::DEl, "takes the elevation beyond 90 degrees");
    const double cosE = std::cos(row.SourceEl * AngleUnits::kRadiansPerDegree);
    double dAz;  // arcseconds of azimuth
    // Cross-elevation is the azimuth difference times cos E. At a source elevation of 60 degrees a
    // d_xel of 30 arcseconds is 60 arcseconds of azimuth. Only this direction divides by the
    // cosine, so only it needs the guard near the zenith.
    if (crossElevation) {
        if (cosE < kSmallestCosine)
            reader.FailField(TRole::DXel, "leaves no azimuth difference at the zenith");
        row.DXel = azimuthOffset;
        dAz = azimuthOffset / cosE;
    } else {
        dAz = azimuthOffset;
        row.DXel = azimuthOffset * cosE;
    }
    // The azimuth from the file is stored as it was read; the derived one is brought into 0 to
    // 360. A source at 359.99 with an offset of 72 arcseconds puts the antenna at 0.01.
    if (sourceGiven) {
        row.SourceAz = az;
        row.AntennaAz = Wrapped360(az + dAz / kArcsecPerDegree);
    } else {
        row.AntennaAz = az;
        row.SourceAz = Wrapped360(az - dAz / kArcsecPerDegree);
    }

    row.Pressure = reader.Optional(TRole::Pressure);
    if (row.Pressure < 0)
        reader.FailField(TRole::Pressure, "is not a pressure (0 hPa or more)");
    row.Temperature = reader.Optional(TRole::Temperature);
    if (row.Temperature < kAbsoluteZero)
        reader.FailField(TRole::Temperature, "is below absolute zero");
    const double humidity = reader.Optional(TRole::Humidity);
    // The upper limit follows the scale found for the whole column. An absent value, NaN, passes
    // both comparisons.
    if (humidity < 0 || humidity > (humidityFraction ? 1 : 100))
        reader.FailField(TRole::Humidity, humidityFraction
                                              ? "is not a relative humidity (0 to 1)"
                                              : "is not a relative humidity (0 to 100 percent)");
    // Rows hold humidity as a fraction whichever way the file writes it: 55 percent becomes 0.55.
    // NaN stays NaN.
    row.Humidity = humidityFraction ? humidity : humidity / 100;
    if (reader.Has(TRole::Weight)) {
        row.Weight = reader.Number(TRole::Weight);
        // Within a float's normal range: the fit keeps weights as floats.
        if (!(row.Weight >= 1e-30 && row.Weight <= 1e30))
            reader.FailField(TRole::Weight, "is not a weight (1e-30 to 1e30)");
    } else {
        // Without a weight column the rows count equally.
        row.Weight = 1;
    }
}

}  // namespace

const char* RoleName(TRole role)
{
    return kRoleNames[std::size_t(role)];
}

TColumnNames::TColumnNames()
{
    for (std::size_t role = 0; role < kRoleCount; ++role)
        Names[role] = kRoleNames[role];
}

bool ParseColumnMapping(const std::string& text, TColumnNames& names, std::string& error)
{
    // Changes go to a copy, so `names` is untouched when the text is refused.
    TColumnNames mapped = names;
    std::array<bool, kRoleCount> given{};
    std::string_view rest = text;
    for (;;) {
        const std::size_t comma = rest.find(',');
        // Without a further comma the count is npos and the item is the rest of the text. An empty
        // text, or a comma at the end, gives an empty item, which is refused for lack of "=".
        const std::string_view item = rest.substr(0, comma);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            error = Quoted(item) + " is not ROLE=NAME";
            return false;
        }
        const std::string_view role = item.substr(0, equals);
        // Split at the first "=", so a column name may itself contain that character, but not a
        // comma.
        const std::string_view name = item.substr(equals + 1);
        const auto* found = std::find(std::begin(kRoleNames), std::end(kRoleNames), role);
        if (found == std::end(kRoleNames)) {
            // The list is written out by hand and has to be kept in step with kRoleNames.
            error = "unknown role " + Quoted(role) +
                    " (roles: time, az, el, d_el, d_az, d_xel, pressure, temperature, humidity, "
                    "weight)";
            return false;
        }
        const std::size_t index = std::size_t(found - std::begin(kRoleNames));
        if (given[index]) {
            error = "role " + Quoted(role) + " given twice";
            return false;
        }
        if (name.empty()) {
            error = "role " + Quoted(role) + " needs a column name";
            return false;
        }
        given[index] = true;
        mapped.Names[index] = std::string(name);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    // Compares the resulting names, including those not mentioned in the text: "az=el" alone is
    // refused because el still has its default name, while "az=el,el=az" passes.
    for (std::size_t role = 0; role < kRoleCount; ++role)
        for (std::size_t other = role + 1; other < kRoleCount; ++other)
            if (FoldedName(mapped.Names[role]) == FoldedName(mapped.Names[other])) {
                error = std::string("roles ") + kRoleNames[role] + " and " + kRoleNames[other] +
                        " name one column " + Quoted(mapped.Names[role]);
                return false;
            }
    names = mapped;
    return true;
}

// Exact small-letter words; `unit` is left as it was when the text is none of them.
bool ParseOffsetUnit(const std::string& text, TOffsetUnit& unit)
{
    if (text == "arcsec")
        unit = TOffsetUnit::Arcsec;
    else if (text == "arcmin")
        unit = TOffsetUnit::Arcmin;
    else if (text == "deg")
        unit = TOffsetUnit::Degree;
    else
        return false;
    return true;
}

bool ParsePosition(const std::string& text, TPosition& position)
{
    if (text == "antenna")
        position = TPosition::Antenna;
    else if (text == "source")
        position = TPosition::Source;
    else
        return false;
    return true;
}

bool ParseIsoTime(std::string_view text, TDateTime& utc, std::string& reason)
{
    // YYYY-MM-DD, then T or a blank and hh:mm[:ss[.fff]], then Z, +hh[[:]mm], -hh[[:]mm] or
    // nothing.
    // The reason is written on failure only: a row that reads allocates nothing.
    const auto syntax = [&reason] {
        reason = "is not an ISO 8601 time (YYYY-MM-DDThh:mm:ss)";
        return false;
    };
    // `pos` moves along the text as parts are recognized; the form is settled first, and the
    // ranges of the numbers are checked only after the whole text has been used up.
    std::size_t pos = 0;
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, pos, 4, year) || !At(text, pos++, '-') ||
        !ReadDigits(text, pos, 2, month) || !At(text, pos++, '-') || !ReadDigits(text, pos, 2, day))
        return syntax();
    double fraction = 0;  // of the second
    bool hasTime = false;
    // The blank form can come from a table with a separator character; in one split at blanks,
    // date and time would fall into two fields. A date alone means midnight.
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
        ++pos;
        hasTime = true;
        if (!ReadDigits(text, pos, 2, hour) || !At(text, pos++, ':') ||
            !ReadDigits(text, pos, 2, minute))
            return syntax();
        if (At(text, pos, ':')) {
            ++pos;
            if (!ReadDigits(text, pos, 2, second))
                return syntax();
            if (At(text, pos, '.') || At(text, pos, ',')) {
                ++pos;
                // The decimals as an integer and one division: digits past the 15th (below a
                // femtosecond) are read and dropped.
                constexpr int kMaxDecimals = 15;
                std::uint64_t decimals = 0;
                double scale = 1;
                const std::size_t first = pos;
                for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
                    // Fifteen digits stay below 2^53, so both the integer and the power of ten are
                    // exact as doubles and the division rounds once: ".25" is 25 / 100.
                    if (pos - first < kMaxDecimals) {
                        decimals = decimals * 10 + std::uint64_t(text[pos] - '0');
                        scale *= 10;
                    }
                }
                if (pos == first)
                    return syntax();
                fraction = double(decimals) / scale;
            }
        }
    }
    int offsetMinutes = 0;
    // A zone is accepted only after a time of day. Without one the time is taken as UTC.
    if (hasTime && pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (hasTime && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos++] == '-' ? -1 : 1;
        int offsetHours, offsetMins = 0;
        if (!ReadDigits(text, pos, 2, offsetHours))
            return syntax();
        if (At(text, pos, ':'))
            ++pos;
        if (pos < text.size() && !ReadDigits(text, pos, 2, offsetMins))
            return syntax();
        if (offsetHours > 23 || offsetMins > 59) {
            reason = "is not a time zone offset";
            return false;
        }
        // "+0530" gives 330 and "-03" gives -180 minutes, local time minus UTC.
        offsetMinutes = sign * (offsetHours * 60 + offsetMins);
    }
    if (pos != text.size())
        return syntax();

    TDateTime date;
    if (!TryEncodeDate(year, month, day, date)) {
        reason = "is not a date";
        return false;
    }
    if (year < 1900) {
        reason = "lies before 1900";
        return false;
    }
    // Stands before the range check, which would otherwise call 60 seconds no time of day.
    if (second == 60) {
        reason = "is a leap second, which UTC as days and fractions cannot hold";
        return false;
    }
    if (hour > 23 || minute > 59 || second > 59) {
        reason = "is not a time of day";
        return false;
    }
    const double seconds = hour * 3600.0 + minute * 60.0 + second + fraction;
    // The zone is subtracted to get UTC and may change the day: 01:30 at +04:00 is 5400 - 14400 =
    // -9000 seconds, or 21:30 of the day before.
    utc = date + (seconds - offsetMinutes * 60.0) / kSecondsPerDay;
    if (utc < 0) {
        reason = "lies before 1900";
        return false;
    }
    return true;
}

TTableSummary ReadOffsets(const std::string& path, const TReadOptions& options,
                          const TRowHandler& onRows)
{
    TTableSummary summary;
    TTableReader reader(path, options);
    reader.ReadHeader();
    // The scale of the humidity must be known before the first row is converted, as rows are
    // handed over while the file is still being read. This costs a second pass through the file,
    // made only when it has the column.
    summary.HumidityFraction = reader.Has(TRole::Humidity) && HumidityIsFraction(path, options);
    const double unit = UnitInArcsec(options.Unit);
    // One block is reused for the whole file, so `onRows` must take what it needs before it
    // returns. When a row is faulty, the full blocks before it have been handed over, but not the
    // rows of the current block.
    std::vector<TOffsetRow> block(kBlockRows);
    std::size_t count = 0;
    while (reader.NextRow()) {
        ReadRow(reader, options, unit, summary.HumidityFraction, block[count++]);
        ++summary.Rows;
        if (count == kBlockRows) {
            onRows(block.data(), count);
            count = 0;
        }
    }
    // Hands over the last, partly filled block. A table with a header and no rows calls the
    // handler not at all and returns a count of 0.
    if (count > 0)
        onRows(block.data(), count);
    return summary;
}

}  // namespace OffsetsTable
