// SPDX-License-Identifier: GPL-3.0-or-later
// Reading measured offsets tables: every accepted shape of a table written from one set of
// rows of known truth, the time forms, the air columns, the column mapping, the errors with
// their lines, and the file rules the coordinate files keep.
#include "recording/OffsetsTable.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "tests/SpecialFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace OffsetsTable;

// Factor from degrees to radians, needed because table angles are in degrees while the cosines
// take radians.
constexpr double kRad = std::numbers::pi / 180;

// Builds the expected time as whole days plus the seconds of the day over 86400, so 12:00 adds
// 0.5. A bad date fails the running test through EXPECT_TRUE but still returns a value, since
// ASSERT cannot be used in a function that returns one.
TDateTime Utc(int year, int month, int day, int hour, int minute, double second)
{
    TDateTime date = 0;
    EXPECT_TRUE(TryEncodeDate(year, month, day, date));
    return date + (hour * 3600 + minute * 60 + second) / 86400;
}

// The rows that every shape writes: the source's place and the offsets, arcseconds.
struct TTruth {
    TDateTime Utc;
    // The same instant as Utc, kept in calendar parts so that Time() can write it without decoding
    // a TDateTime. Change both together, or the expected and the written time drift apart.
    int Year, Month, Day, Hour, Minute;
    double Second;
    // The place is in degrees and the offsets are in arcseconds, both as antenna minus source.
    // DXel is measured on the sky, so DAz() divides it by cos E to get the turn in azimuth.
    double SourceAz, SourceEl, DEl, DXel;
    double Pressure, Temperature, HumidityPercent;  // NaN: written absent
};

// Three rows chosen for their edges. The first has a time that falls on the previous day five and
// a half hours west, the second and third cross north in opposite directions, and the third passes
// midnight when written three hours east.
std::vector<TTruth> Truth()
{
    const double nan = std::nan("");
    return {
        {Utc(2025, 1, 3, 0, 17, 27.951), 2025, 1, 3, 0, 17, 27.951, 150.25, 30.5, 12.5, 30.75,
         1001.5, -3.25, 81},
        // The antenna's azimuth crosses north; no air.
        {Utc(2025, 1, 3, 1, 0, 0), 2025, 1, 3, 1, 0, 0, 359.99, 45, -6, 72, nan, nan, nan},
        {Utc(2025, 1, 3, 23, 59, 59.5), 2025, 1, 3, 23, 59, 59.5, 0.005, 12.125, 40, -90, 995, 1.5,
         100},
    };
}

// Turns the cross-elevation offset into an azimuth offset, still in arcseconds, with the cosine
// taken at the source's elevation. The second row gives 72 / cos 45 = 101.8.
double DAz(const TTruth& t)
{
    return t.DXel / std::cos(t.SourceEl * kRad);
}
double AntennaAz(const TTruth& t)
{
    // The added 360 keeps the sum positive, because fmod keeps the sign of its first argument. The
    // third row comes to about 0.005 - 0.0256 = -0.0206 and so reads 359.9794, while the second
    // passes 360 and reads 0.0183.
    const double az = std::fmod(t.SourceAz + DAz(t) / 3600 + 360, 360);
    return az;
}
double AntennaEl(const TTruth& t)
{
    return t.SourceEl + t.DEl / 3600;
}

// One shape of table.
struct TShape {
    const char* Name;
    const char* Separator;  // between fields: "\t", ",", ";" or blanks "   "
    // 0 to 3 write the whole table in that one form; 4 makes TableText() change the form from row
    // to row.
    int TimeForm;           // see Time()
    const char* LineEnd;
    // Says whose azimuth and elevation the table holds. Nothing in the text tells the reader this,
    // so the test must pass the same value in its TReadOptions.
    TPosition Position;
    bool CrossElevation;  // d_xel, else d_az
    // Unit of the written offsets. Like Position it appears nowhere in the text and has to reach
    // the reader through the options.
    TOffsetUnit Unit;
    bool Weather;
    // Has an effect only together with Weather, since without the air columns no humidity is
    // written.
    bool HumidityFraction;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failure would show the bytes of the struct.
void PrintTo(const TShape& shape, std::ostream* out)
{
    *out << shape.Name;
}

std::string Two(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The time of a row in one of the accepted forms.
std::string Time(const TTruth& t, int form)
{
    const std::string date = std::to_string(t.Year) + "-" + Two(t.Month) + "-" + Two(t.Day);
    char seconds[16];
    // The width of 6 counts the decimal point and the three decimals, so 0 gives "00.000" and 59.5
    // gives "59.500". A second of 59.9995 or more could round up to "60.000", so the truth rows
    // must stay below that.
    std::snprintf(seconds, sizeof seconds, "%06.3f", t.Second);
    const std::string hms = Two(t.Hour) + ":" + Two(t.Minute) + ":" + seconds;
    switch (form) {
    case 0: return date + "T" + hms + "Z";
    case 1: return date + " " + hms;  // no zone: UTC
    case 2: {                         // three hours east, written as local time
        // The third row, 23:59:59.5, becomes hour 26 % 24 = 2 and day 3 + 26 / 24 = 4. The month
        // is not carried, so a truth row must not fall on the last day of its month.
        const int hour = (t.Hour + 3) % 24;
        const int day = t.Day + (t.Hour + 3) / 24;
        return std::to_string(t.Year) + "-" + Two(t.Month) + "-" + Two(day) + "T" + Two(hour) +
               ":" + Two(t.Minute) + ":" + seconds + "+03:00";
    }
    default: {  // five and a half hours west, "-hhmm"
        // Works in whole minutes of the day; 330 is five and a half hours. The first row gives 17
        // - 330 = -313, then 1127 after adding a day, which is 18:47 on 2 January. The seconds
        // stay as they are because the zone is a whole number of minutes.
        double minutes = t.Hour * 60 + t.Minute - 330;
        int day = t.Day;
        if (minutes < 0) {
            minutes += 1440;
            // The month is not carried back either, so a row that gets here must not be on the
            // first of its month.
            --day;
        }
        const int m = int(minutes);
        return std::to_string(t.Year) + "-" + Two(t.Month) + "-" + Two(day) + "T" + Two(m / 60) +
               ":" + Two(m % 60) + ":" + seconds + "-0530";
    }
    }
}

// Writes 17 significant digits, enough for a double to come back as exactly the same value. This
// lets the tests use very tight tolerances and, in places, plain equality.
std::string Number(double value)
{
    if (std::isnan(value))
        return "NaN";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Arcseconds in one unit. TableText() divides by it, so an offset of 72 is written as 1.2 in
// arcminutes and as 0.02 in degrees.
double UnitArcsec(TOffsetUnit unit)
{
    return unit == TOffsetUnit::Arcsec ? 1 : unit == TOffsetUnit::Arcmin ? 60 : 3600;
}

std::string TableText(const TShape& shape)
{
    // The case is mixed on purpose: the reader's own name for the azimuth column is "az", so
    // finding "AZ" or "D_AZ" shows that the lookup ignores case. The order here must match the
    // order of the fields pushed below.
    std::vector<std::string> names = {"Time", "AZ", "el", "d_el",
                                      shape.CrossElevation ? "d_xel" : "D_AZ"};
    if (shape.Weather)
        names.insert(names.end(), {"pressure", "temperature", "humidity"});
    // A comment and an empty line come before the header and use the shape's own line end, so the
    // reader has to skip both before it looks for column names.
    std::string text =
        "# offsets measured on the Sun" + std::string(shape.LineEnd) + std::string(shape.LineEnd);
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? shape.Separator : "") + names[i];
    text += shape.LineEnd;
    // Counts the rows written. It picks the time form when the shape asks for changing forms, and
    // marks the first row, after which a comment line goes in.
    int n = 0;
    for (const TTruth& t : Truth()) {
        const bool source = shape.Position == TPosition::Source;
        const double unit = UnitArcsec(shape.Unit);
        std::vector<std::string> fields = {
            Time(t, shape.TimeForm == 4 ? n % 4 : shape.TimeForm),
            Number(source ? t.SourceAz : AntennaAz(t)),
            Number(source ? t.SourceEl : AntennaEl(t)),
            Number(t.DEl / unit),
            Number((shape.CrossElevation ? t.DXel : DAz(t)) / unit),
        };
        if (shape.Weather) {
            // A missing humidity stays NaN through the division, so Number() writes it as "NaN" in
            // either scale.
            const double humidity =
                shape.HumidityFraction ? t.HumidityPercent / 100 : t.HumidityPercent;
            // Absent air written each way a table writes it.
            const bool blanks =
                std::string(shape.Separator).find_first_of("\t,;") == std::string::npos;
            // With blanks alone as separator an empty field would merge into the run of blanks and
            // the row would be one field short, so a word stands in for it. A separator holding a
            // tab, comma or semicolon keeps an empty field visible.
            fields.push_back(std::isnan(t.Pressure) ? (blanks ? "nan" : "") : Number(t.Pressure));
            fields.push_back(std::isnan(t.Temperature) ? "-" : Number(t.Temperature));
            fields.push_back(Number(humidity));
        }
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += (i ? shape.Separator : "") + fields[i];
        text += shape.LineEnd;
        if (n++ == 0)
            text += "# a comment between rows" + std::string(shape.LineEnd);
    }
    return text;
}

// Gives each test a fresh directory of its own, so tests can reuse file names and run side by
// side. A test goes through Write() to get a path and then Read() or ErrorOf() to parse it.
class OffsetsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, which is why the pattern is a writable string and
        // why FDir is taken from it only after the call.
        std::string pattern = (fs::temp_directory_path() / "varn-offsets-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override { fs::remove_all(FDir); }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (FDir / name).string();
        // Binary mode keeps the line ends just as the shape wrote them. The stream is a temporary
        // that closes at the end of this statement, so the text is on disk before the path is
        // returned. Writing to the same name again replaces the file.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reads the whole table into rows.
    static std::vector<TOffsetRow> Read(const std::string& path, const TReadOptions& options,
                                        TTableSummary* summary = nullptr)
    {
        std::vector<TOffsetRow> rows;
        // The reader hands over rows in blocks, and they are copied here during the call, so
        // nothing depends on how long a block lives afterwards.
        const TTableSummary read =
            ReadOffsets(path, options, [&](const TOffsetRow* block, std::size_t count) {
                rows.insert(rows.end(), block, block + count);
            });
        // The summary's count must match the rows handed over, which is checked for every table
        // that a test reads through here.
        EXPECT_EQ(read.Rows, rows.size());
        if (summary)
            *summary = read;
        return rows;
    }

    // The message of the table's error; empty when it reads.
    std::string ErrorOf(const std::string& text, const TReadOptions& options = {})
    {
        const std::string path = Write("t.tsv", text);
        // Only the table's own error is turned into text. Any other exception leaves this method
        // and fails the test.
        try {
            Read(path, options);
        } catch (const EOffsetsError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(path, 0), 0u) << what;  // names the file first
            // The directory has a random name, so the path is cut off and what remains can be
            // compared with a fixed text such as ":4: time: ...".
            return what.substr(path.size());
        }
        return "";
    }

    fs::path FDir;
};

class OffsetsShapeTest : public OffsetsFiles, public ::testing::WithParamInterface<TShape> {};

TEST_P(OffsetsShapeTest, ReadsTheRowsOfKnownTruth)
{
    const TShape& shape = GetParam();
    // Only what the table cannot say about itself is passed. The separator, line end, time form,
    // kind of azimuth offset and humidity scale must be found by the reader.
    TReadOptions options;
    options.Position = shape.Position;
    options.Unit = shape.Unit;
    TTableSummary summary;
    const std::vector<TOffsetRow> rows =
        Read(Write("table.txt", TableText(shape)), options, &summary);
    const std::vector<TTruth> truth = Truth();
    // Stops the test here if the counts differ, since the loop below indexes both vectors with the
    // same i.
    ASSERT_EQ(rows.size(), truth.size());
    // The percent shapes contain 81 and 100 and must not be taken for fractions. The fraction
    // shapes write 0.81 and 1, which lie within the limit.
    EXPECT_EQ(summary.HumidityFraction, shape.Weather && shape.HumidityFraction);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const TOffsetRow& row = rows[i];
        const TTruth& t = truth[i];
        EXPECT_NEAR(row.Utc, t.Utc, 1e-6 / 86400);  // a microsecond
        // Both places are checked whichever one the table held, so the reader has to work out the
        // other from the offsets, including the wrap at north.
        EXPECT_NEAR(row.SourceAz, t.SourceAz, 1e-11);
        EXPECT_NEAR(row.SourceEl, t.SourceEl, 1e-11);
        EXPECT_NEAR(row.AntennaAz, AntennaAz(t), 1e-11);
        EXPECT_NEAR(row.AntennaEl, AntennaEl(t), 1e-11);
        EXPECT_NEAR(row.DEl, t.DEl, 1e-9);
        EXPECT_NEAR(row.DXel, t.DXel, 1e-9);
        // The shapes have no weight column, and such rows must count with weight 1.
        EXPECT_EQ(row.Weight, 1);
        // A row without air and a table without air columns must look the same to the caller: NaN
        // in all three fields.
        if (shape.Weather && !std::isnan(t.Pressure)) {
            EXPECT_DOUBLE_EQ(row.Pressure, t.Pressure);
            EXPECT_DOUBLE_EQ(row.Temperature, t.Temperature);
            EXPECT_DOUBLE_EQ(row.Humidity, t.HumidityPercent / 100);
        } else {
            EXPECT_TRUE(std::isnan(row.Pressure));
            EXPECT_TRUE(std::isnan(row.Temperature));
            EXPECT_TRUE(std::isnan(row.Humidity));
        }
    }
}

using P = TPosition;
using U = TOffsetUnit;
// The last argument makes each shape's Name part of the test name. GoogleTest wants these names
// unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Shapes, OffsetsShapeTest,
    ::testing::Values(
        TShape{"tab_Z_LF", "\t", 0, "\n", P::Antenna, true, U::Arcsec, true, false},
        TShape{"comma_noZone_CRLF", ",", 1, "\r\n", P::Source, true, U::Arcsec, true, true},
        TShape{"semicolon_plus3_CR", ";", 2, "\r", P::Antenna, false, U::Arcmin, false, false},
        TShape{"blanks_minus0530", "   ", 3, "\n", P::Source, false, U::Degree, true, false},
        TShape{"comma_spaces_mixedTimes", " , ", 4, "\r\n", P::Antenna, false, U::Arcsec, true,
               true},
        TShape{"tab_source_dAz_CRLF", "\t", 4, "\r\n", P::Source, false, U::Arcsec, false, false},
        TShape{"blankTab_antenna_dXel", " \t ", 0, "\n", P::Antenna, true, U::Arcmin, true, false}),
    [](const ::testing::TestParamInfo<TShape>& info) { return std::string(info.param.Name); });

// The antenna's position read back from a table written from the source's gives the rows
// again: the other position follows in closed form, with cos E at the source.
TEST_F(OffsetsFiles, EitherPositionGivesTheSameRows)
{
    TShape shape{"", ",", 0, "\n", P::Source, true, U::Arcsec, false, false};
    TReadOptions source;
    source.Position = P::Source;
    const std::vector<TOffsetRow> fromSource = Read(Write("s.csv", TableText(shape)), source);
    // The second table is built from the antenna places that the first reading derived. One fixed
    // time serves for all rows, because only places and offsets are compared.
    std::string text = "time,az,el,d_el,d_xel\n";
    for (const TOffsetRow& row : fromSource)
        text += "2025-01-03T00:00:00Z," + Number(row.AntennaAz) + "," + Number(row.AntennaEl) +
                "," + Number(row.DEl) + "," + Number(row.DXel) + "\n";
    // Default options are right here, as they take the places as the antenna's and the offsets as
    // arcseconds.
    const std::vector<TOffsetRow> fromAntenna = Read(Write("a.csv", text), {});
    ASSERT_EQ(fromAntenna.size(), fromSource.size());
    for (std::size_t i = 0; i < fromSource.size(); ++i) {
        EXPECT_NEAR(fromAntenna[i].SourceAz, fromSource[i].SourceAz, 1e-12);
        EXPECT_NEAR(fromAntenna[i].SourceEl, fromSource[i].SourceEl, 1e-12);
        // Exact equality holds because d_xel goes through text with 17 digits and needs no
        // conversion of unit or axis.
        EXPECT_EQ(fromAntenna[i].DXel, fromSource[i].DXel);
    }
}

// A table as a station writes it: Windows-1251 Cyrillic names mapped by --columns, a weight,
// blank lines and a byte-order-free header after comments.
TEST_F(OffsetsFiles, MapsCyrillicNamesInWindows1251AndReadsWeights)
{
    // "Время" and "ВЕС" (weight) in Windows-1251; mapped as "время" and "вес" in UTF-8.
    const std::string text = "# \xcf\xf3\xed\xea\xf2 1\r\n\r\n"
                             "\xc2\xf0\xe5\xec\xff;Azimuth;Elevation;dE;dA;\xc2\xc5\xd1\r\n"
                             "2025-01-03 00:17;180;40;1.5;2;0.5\r\n";
    TReadOptions options;
    std::string error;
    // The mapping is in lower-case UTF-8 while the header has capitals in Windows-1251, so a match
    // needs both the encoding converted and the case folded.
    ASSERT_TRUE(ParseColumnMapping(
        "time=\xd0\xb2\xd1\x80\xd0\xb5\xd0\xbc\xd1\x8f,az=azimuth,el=elevation,d_el=de,d_az=da,"
        "weight=\xd0\xb2\xd0\xb5\xd1\x81",
        options.Columns, error))
        << error;
    const std::vector<TOffsetRow> rows = Read(Write("m.csv", text), options);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].Utc, Utc(2025, 1, 3, 0, 17, 0));
    EXPECT_DOUBLE_EQ(rows[0].Weight, 0.5);
    // The table holds d_az and the antenna's elevation, so the cosine belongs at the source, 40
    // degrees less 1.5 arcseconds. The result is about 1.5321.
    EXPECT_DOUBLE_EQ(rows[0].DXel, 2 * std::cos(40 * kRad - 1.5 / 3600 * kRad));
}

// The last case shows that a mapped name is also compared with the defaults of roles not
// mentioned, ignoring case: "EL" collides with the default name "el".
TEST(OffsetsColumnMapping, RefusesWhatNamesNoColumn)
{
    const struct {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"azimuth=az", "unknown role 'azimuth' (roles: time, az, el, d_el, d_az, d_xel, "
                       "pressure, temperature, humidity, weight)"},
        {"az=a,az=b", "role 'az' given twice"},
        {"el=", "role 'el' needs a column name"},
        {"az", "'az' is not ROLE=NAME"},
        {"az=EL", "roles az and el name one column 'EL'"},
    };
    for (const auto& c : cases) {
        TColumnNames names;
        std::string error;
        EXPECT_FALSE(ParseColumnMapping(c.Text, names, error)) << c.Text;
        EXPECT_EQ(error, c.Error);
        // A refused mapping leaves the names as they were, even in "az=a,az=b", where the first
        // pair is valid by itself.
        EXPECT_EQ(names[TRole::Az], "az");  // untouched
    }
    // Two roles may exchange names, so the check for a shared name has to wait until the whole
    // text is read: after "az=el" alone both roles would name "el".
    TColumnNames names;
    std::string error;
    EXPECT_TRUE(ParseColumnMapping("az=el,el=az", names, error)) << error;  // a swap is fine
    EXPECT_EQ(names[TRole::Az], "el");
}

// The forms cover a space or a lower-case t between date and time, a comma before the decimals,
// zones with and without colon or minutes, and parts left out at the end. Zones are subtracted:
// 23:17 on 2 January at -0100 is 00:17 on the 3rd.
TEST(OffsetsIsoTime, ReadsEveryFormToUtc)
{
    const double base = Utc(2025, 1, 3, 0, 17, 27.951);
    const struct {
        const char* Text;
        double Utc;
    } cases[] = {
        {"2025-01-03T00:17:27.951Z", base},
        {"2025-01-03 00:17:27.951", base},
        {"2025-01-03t00:17:27,951z", base},
        {"2025-01-03T02:17:27.951+02:00", base},
        {"2025-01-02T23:17:27.951-0100", base},
        {"2025-01-03T05:17:27.951+05", base},
        {"2025-01-03T00:17:27.9510000001Z", base + 1e-10 / 86400},
        {"2025-01-03T00:17:27", Utc(2025, 1, 3, 0, 17, 27)},
        {"2025-01-03T00:17", Utc(2025, 1, 3, 0, 17, 0)},
        {"2025-01-03", Utc(2025, 1, 3, 0, 0, 0)},
        {"2024-02-29T23:59:59.999+00:00", Utc(2024, 2, 29, 23, 59, 59.999)},
    };
    for (const auto& c : cases) {
        TDateTime utc = 0;
        std::string reason;
        // Stops at the first form that is refused, since its time would mean nothing in the
        // comparison below.
        ASSERT_TRUE(ParseIsoTime(c.Text, utc, reason)) << c.Text << ": " << reason;
        EXPECT_NEAR(utc, c.Utc, 2e-11) << c.Text;  // two microseconds
    }
}

// A text of the right form with an impossible value gets its own reason, while a text of the wrong
// form gets the general one. So month 13 "is not a date", but "2025-1-3", with single digits, is a
// syntax error.
TEST(OffsetsIsoTime, SaysWhatIsWrong)
{
    const std::string syntax = "is not an ISO 8601 time (YYYY-MM-DDThh:mm:ss)";
    const struct {
        const char* Text;
        std::string Reason;
    } cases[] = {
        {"2025-13-03", "is not a date"},
        {"2025-02-29T00:00:00Z", "is not a date"},
        {"2025-01-03T24:00:00", "is not a time of day"},
        {"2025-01-03T12:60", "is not a time of day"},
        {"2016-12-31T23:59:60Z", "is a leap second, which UTC as days and fractions cannot hold"},
        {"2025-01-03T12:00+25:00", "is not a time zone offset"},
        {"1899-12-31T12:00", "lies before 1900"},
        {"2025-1-3", syntax},
        {"03.01.2025 00:17", syntax},
        {"2025-01-03T00:17:27.Z", syntax},
        {"2025-01-03T00:17:27Zx", syntax},
        {"2025-01-03T00:17:27+3", syntax},
        {"", syntax},
    };
    for (const auto& c : cases) {
        TDateTime utc = 0;
        std::string reason;
        EXPECT_FALSE(ParseIsoTime(c.Text, utc, reason)) << c.Text;
        EXPECT_EQ(reason, c.Reason) << c.Text;
    }
}

TEST_F(OffsetsFiles, ErrorsNameTheLineAndTheField)
{
    const std::string header = "# run 17\ntime,az,el,d_el,d_xel,humidity,weight\n";
    const std::string good = "2025-01-03T00:00:00Z,180,40,1,2,50,1\n";
    const struct {
        std::string Text;
        std::string Error;
    } cases[] = {
        {header + good + "2025-13-03,180,40,1,2,50,1\n", ":4: time: '2025-13-03' is not a date"},
        {header + good + good + "\n# x\n" + "2025-01-03T00:00:00Z,north,40,1,2,50,1\n",
         ":7: az: 'north' is not a number"},
        {header + "2025-01-03T00:00:00Z,180,91,1,2,50,1\n",
         ":3: el: '91' is not an elevation (-90 to 90 degrees)"},
        {header + "2025-01-03T00:00:00Z,180,40,NaN,2,50,1\n", ":3: d_el: 'NaN' is not a number"},
        {header + "2025-01-03T00:00:00Z,180,40,1,,50,1\n", ":3: d_xel: '' is not a number"},
        {header + "2025-01-03T00:00:00Z,180,89.9999,-1,2,50,1\n",
         ":3: d_el: '-1' takes the elevation beyond 90 degrees"},
        {header + "2025-01-03T00:00:00Z,180,40,1,2,101,1\n",
         ":3: humidity: '101' is not a relative humidity (0 to 100 percent)"},
        {header + "2025-01-03T00:00:00Z,180,40,1,2,50,0\n",
         ":3: weight: '0' is not a weight (1e-30 to 1e30)"},
        {header + "2025-01-03T00:00:00Z,180,40,1,2,50,1e31\n",
         ":3: weight: '1e31' is not a weight (1e-30 to 1e30)"},
        {header + "2025-01-03T00:00:00Z,180,40,1,2,50\n",
         ":3: 6 fields, the header (line 2) names 7"},
        {"# nothing\n\n", ": no header line"},
        {"time,az,el,d_xel\n", ":1: no column 'd_el' (d_el)"},
        {"time;az;el;d_el\n", ":1: no column 'd_az' (d_az) or 'd_xel' (d_xel)"},
        {"time az el d_el d_az d_xel\n",
         ":1: columns 'd_az' (d_az) and 'd_xel' (d_xel) both present: a table gives one azimuth "
         "offset"},
        {"time,AZ,el,d_el,d_xel,Az\n", ":1: column 'Az' appears twice in the header"},
        {"time,az,el,d_el,d_xel\n" + std::string(kMaxLineLength + 1, ' ') + "\n",
         ":2: line longer than 65536 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.Text), c.Error) << c.Text.substr(0, 200);
}

// A UTF-8 table as some editors save it: a byte-order mark before the header, a last line
// without its end.
TEST_F(OffsetsFiles, SkipsAByteOrderMarkAndReadsALastLineWithoutItsEnd)
{
    // If the three bytes of the mark stayed, they would become part of the first column's name and
    // "time" would not be found.
    const std::vector<TOffsetRow> rows = Read(
        Write("bom.csv", "\xEF\xBB\xBFtime,az,el,d_el,d_xel\n2025-01-03T00:00:00Z,10,20,3,4"), {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].DEl, 3);
    EXPECT_EQ(rows[0].DXel, 4);
}

// The field is quoted in UTF-8 whatever the file's encoding.
TEST_F(OffsetsFiles, QuotesAWindows1251FieldInUtf8)
{
    EXPECT_EQ(ErrorOf("time\taz\tel\td_el\td_xel\n2025-01-03\t\xd1\xe5\xe2\xe5\xf0\t1\t1\t1\n"),
              ":2: az: '\xd0\xa1\xd0\xb5\xd0\xb2\xd0\xb5\xd1\x80' is not a number");
}

// Humidity is a fraction only when every finite value is at most 1; a table of percent that
// dips to 1 % somewhere still reads as percent, and a fraction above 1 is a faulty row.
TEST_F(OffsetsFiles, TellsAHumidityFractionFromPercent)
{
    const std::string header = "time,az,el,d_el,d_xel,humidity\n";
    const std::string row = "2025-01-03T00:00:00Z,180,40,1,2,";
    TTableSummary summary;
    // The first row's 1 can only be read as 0.01 once the 64 in the third row is known, so the
    // scale must be settled over the whole column before any row is handed over.
    std::vector<TOffsetRow> rows =
        Read(Write("p.csv", header + row + "1\n" + row + "NaN\n" + row + "64\n"), {}, &summary);
    EXPECT_FALSE(summary.HumidityFraction);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0].Humidity, 0.01);
    EXPECT_TRUE(std::isnan(rows[1].Humidity));
    EXPECT_DOUBLE_EQ(rows[2].Humidity, 0.64);

    // Here the largest value is exactly 1, which still counts as a fraction, so it reads as full
    // humidity and not as one percent. The "-" is absent air and plays no part in the choice.
    rows = Read(Write("f.csv", header + row + "0.25\n" + row + "-\n" + row + "1\n"), {}, &summary);
    EXPECT_TRUE(summary.HumidityFraction);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_DOUBLE_EQ(rows[0].Humidity, 0.25);
    EXPECT_DOUBLE_EQ(rows[2].Humidity, 1);

    rows = Read(Write("n.csv", header + row + "NaN\n"), {}, &summary);
    EXPECT_FALSE(summary.HumidityFraction);  // nothing to tell it by: no message
}

// Many rows cross the reader's blocks and buffers; each row is handed over once, in order.
TEST_F(OffsetsFiles, HandsOverLargeTablesInOrder)
{
    // Each row carries its own number in d_el, so a lost, repeated or misplaced row shows at once.
    // The largest, 4999 arcseconds, is under 1.4 degrees and keeps the source's elevation in
    // range.
    std::string text = "time\taz\tel\td_el\td_az\n";
    const int count = 5000;
    for (int i = 0; i < count; ++i)
        text += "2025-01-03T00:00:" + Two(i % 60) + "Z\t" + std::to_string(i % 360) + "\t45\t" +
                std::to_string(i) + "\t0\r\n";
    const std::vector<TOffsetRow> rows = Read(Write("big.tsv", text), {});
    ASSERT_EQ(rows.size(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(rows[i].DEl, i);
}

// The coordinate files' rules: regular files only, never waited on; a missing file as such.
TEST_F(OffsetsFiles, ReadsRegularFilesOnly)
{
    // Opening a pipe that has no writer would normally block, so this test would hang instead of
    // failing if the reader waited on it.
    const std::string fifo = (FDir / "fifo").string();
    SpecialFiles::MakeFifo(fifo);
    // Gives the error code, or 0 when the table reads. It needs no capture because Read() is
    // static.
    const auto codeOf = [](const std::string& path) {
        try {
            Read(path, {});
        } catch (const EInOutError& e) {
            return e.ErrorCode();
        }
        return 0;
    };
    EXPECT_EQ(codeOf(fifo), EInOutError::kAccessDenied);
    EXPECT_EQ(codeOf(FDir.string()), EInOutError::kAccessDenied);
    EXPECT_EQ(codeOf((FDir / "missing.tsv").string()), EInOutError::kFileNotFound);
}

}  // namespace
