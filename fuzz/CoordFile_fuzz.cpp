// SPDX-License-Identifier: GPL-3.0-or-later
// The coordinate-file reader (CoordFile::ReadRecord over TTextFile, and ReadTrack) on any
// file contents.
//
// Checked:
// - it reads what a reference model of the reading rules, written plainly here, reads: the
//   data cut at the first character 26; numbers as runs of at most 64 characters above code
//   32, checked by their own grammar and converted by strtod; four per record, then the rest
//   of the line up to a CR and an LF after it; a number missing at the end reads 0 (records
//   bit for bit, a value below the normal range may also read 0);
// - it never yields more records than the file has characters;
// - the only error is EInOutError 106 "Invalid numeric input";
// - the data end at the first character 26: the file cut there reads the same records with
//   the same outcome;
// - the data before that character are empty exactly when no record is read (unless the
//   first record fails);
// - the size of the read buffer does not matter: a buffer of 1 to 70 characters (chosen from
//   the input) reads what the default buffer reads;
// - ReadTrack, which the loader and varn-track use, with a start time and a northern or
//   southern station, hands over one point per record and ends with the same error, or
//   stops early with a floating-point fault exactly at a record whose points leave the
//   double range;
// - each point is the model's: the antenna's radians in degrees, an azimuth above 180
//   minus 360 for a southern station, and the Sun (SunPos::SunAzEl) at the record's instant
//   in universal time, start + t/86400 - zone/24, in degrees by the same rule (to 1e-9).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ephemeris/SunPos.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"
#include "recording/CoordFile.h"

namespace {

constexpr char kEndOfData = 26;

struct TOutcome {
    std::vector<CoordFile::TCoordRecord> Records;
    bool Failed = false;
    int Code = 0;
    std::string Text;

    bool operator==(const TOutcome& other) const
    {
        const auto same = [](const CoordFile::TCoordRecord& a, const CoordFile::TCoordRecord& b) {
            return std::memcmp(&a, &b, sizeof a) == 0;  // bit for bit, minus zero included
        };
        return Failed == other.Failed && Code == other.Code && Text == other.Text &&
               std::equal(Records.begin(), Records.end(), other.Records.begin(),
                          other.Records.end(), same);
    }
};

std::string Describe(const TOutcome& outcome)
{
    std::string text = std::to_string(outcome.Records.size()) + " records";
    if (outcome.Failed)
        text += ", error " + std::to_string(outcome.Code) + " " + outcome.Text;
    return text;
}

TOutcome ReadAll(const std::string& path, std::size_t bufferSize)
{
    TOutcome outcome;
    try {
        TTextFile file(path, bufferSize);
        CoordFile::TCoordRecord record;
        while (CoordFile::ReadRecord(file, record))
            outcome.Records.push_back(record);
    } catch (const EInOutError& error) {
        outcome.Failed = true;
        outcome.Code = error.ErrorCode();
        outcome.Text = error.what();
    }
    return outcome;
}

// ---- The model ------------------------------------------------------------------------------

// A number of the file: an optional sign, digits, optionally "." and digits, optionally "e" or
// "E", an optional sign and digits (at least one); not a sign alone; within the double range.
bool ModelNumber(const std::string& text, double& value)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t mantissa = digits();
    bool point = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        point = true;
        mantissa += digits();
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    } else if (mantissa == 0 && !point) {
        return false;  // a sign alone
    }
    if (i != text.size())
        return false;
    // strtod wants a digit before an exponent: "E5", "-.e3" and "." read 0.
    std::string number = text;
    if (mantissa == 0)
        number = (text[0] == '-' ? "-0" : "0");
    value = std::strtod(number.c_str(), nullptr);
    return std::isfinite(value);
}

struct TModel {
    std::vector<CoordFile::TCoordRecord> Records;
    bool Failed = false;
};

TModel ReadModel(std::string_view bytes)
{
    const std::string data(bytes.substr(0, std::min(bytes.find(kEndOfData), bytes.size())));
    const auto isNumberChar = [&](std::size_t at) {
        return static_cast<unsigned char>(data[at]) > 32;
    };
    TModel model;
    std::size_t at = 0;
    while (at < data.size()) {
        double numbers[4];
        for (double& number : numbers) {
            while (at < data.size() && !isNumberChar(at))
                ++at;
            std::string text;
            while (at < data.size() && isNumberChar(at) && text.size() < 64)
                text += data[at++];
            if (text.empty()) {
                number = 0;
            } else if (!ModelNumber(text, number)) {
                model.Failed = true;
                return model;
            }
        }
        const std::size_t cr = data.find('\r', at);
        at = cr == std::string::npos ? data.size() : cr + 1;
        if (at < data.size() && data[at] == '\n')
            ++at;
        model.Records.push_back({numbers[0], numbers[1], numbers[2], numbers[3]});
    }
    return model;
}

// An azimuth in radians as the chart's degrees: above 180 minus 360 for a southern station.
double ModelAzimuth(double radians, bool southern)
{
    const double degrees = radians * (180.0 / M_PI);
    return southern && degrees > 180.0 ? degrees - 360.0 : degrees;
}

bool Near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// The same double, or a value below the normal range that the reader gave as a zero.
bool SameNumber(double read, double model)
{
    if (std::memcmp(&read, &model, sizeof read) == 0)
        return true;
    return read == 0 && std::fabs(model) < DBL_MIN;
}

// ---- The checks -----------------------------------------------------------------------------

Fuzz::TMemoryFile& CoordinateFile()
{
    static Fuzz::TMemoryFile file("coordinates");
    return file;
}

Fuzz::TMemoryFile& CutFile()
{
    static Fuzz::TMemoryFile file("coordinates-cut");
    return file;
}

// FNV-1a: picks the buffer size and the station from the input.
uint32_t Hash(std::string_view bytes)
{
    uint32_t hash = 2166136261u;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = CoordinateFile().Write(bytes);
    const auto context = [&] { return "file " + Fuzz::Quoted(bytes); };

    const TOutcome outcome = ReadAll(path, TTextFile::kDefaultBufferSize);
    const auto described = [&] { return context() + ": " + Describe(outcome); };
    FUZZ_CHECK(outcome.Records.size() <= size, described());

    const TModel model = ReadModel(bytes);
    bool agrees = model.Failed == outcome.Failed && model.Records.size() == outcome.Records.size();
    for (std::size_t i = 0; agrees && i < model.Records.size(); ++i) {
        const CoordFile::TCoordRecord &read = outcome.Records[i], &expected = model.Records[i];
        agrees = SameNumber(read.Seconds, expected.Seconds) &&
                 SameNumber(read.Unused, expected.Unused) &&
                 SameNumber(read.Azimuth, expected.Azimuth) &&
                 SameNumber(read.Elevation, expected.Elevation);
    }
    FUZZ_CHECK(agrees, described() + "; the model reads " + std::to_string(model.Records.size()) +
                           " records" + (model.Failed ? ", then a bad number" : ""));
    if (outcome.Failed)
        FUZZ_CHECK(outcome.Code == EInOutError::kInvalidNumericInput &&
                       outcome.Text == "Invalid numeric input",
                   described());

    const std::string_view data26 = bytes.substr(0, std::min(bytes.find(kEndOfData), size));
    if (!outcome.Failed)
        FUZZ_CHECK(outcome.Records.empty() == data26.empty(), described());
    if (data26.size() < size) {
        const TOutcome cut = ReadAll(CutFile().Write(data26), TTextFile::kDefaultBufferSize);
        FUZZ_CHECK(cut == outcome, described() + "; cut at the first 26: " + Describe(cut));
    }

    const uint32_t hash = Hash(bytes);
    const std::size_t bufferSize = 1 + hash % 70;
    const TOutcome small = ReadAll(path, bufferSize);
    FUZZ_CHECK(small == outcome, described() + "; with a buffer of " + std::to_string(bufferSize) +
                                     ": " + Describe(small));

    static const TDateTime kStart = CoordFile::StartTimeFromName("20050612-1030.CRD");
    const SunPos::TStation station{hash & 0x100 ? -33.9 : 55.75, 37.62, 150};
    std::size_t points = 0;
    TOutcome track;
    try {
        CoordFile::ReadTrack(path, station, kStart, 3, [&](const CoordFile::TTrackPoint& point) {
            FUZZ_CHECK(points < outcome.Records.size() && point.HasSun &&
                           point.Seconds == outcome.Records[points].Seconds,
                       described() + ": point " + std::to_string(points));
            const CoordFile::TCoordRecord& record = outcome.Records[points];
            const bool southern = station.Latitude < 0;
            double sunAz = 0, sunEl = 0;
            SunPos::SunAzEl(station, kStart + record.Seconds / 86400.0 - 3 / 24.0, sunAz, sunEl);
            FUZZ_CHECK(Near(point.AntennaAz, ModelAzimuth(record.Azimuth, southern)) &&
                           Near(point.AntennaEl, record.Elevation * (180.0 / M_PI)) &&
                           Near(point.SunAz, ModelAzimuth(sunAz, southern)) &&
                           Near(point.SunEl, sunEl * (180.0 / M_PI)),
                       described() + ": point " + std::to_string(points) + " is not the model's");
            ++points;
        });
    } catch (const EInOutError& error) {
        track.Failed = true;
        track.Code = error.ErrorCode();
        track.Text = error.what();
    } catch (const EMathError&) {
        // A record whose points leave the double range ends the track there, and only such a
        // record does.
        FUZZ_CHECK(points < outcome.Records.size(),
                   described() + "; a floating-point fault after every record");
        bool faults = false;
        try {
            CoordFile::TrackPoint(outcome.Records[points], station, kStart, 3);
        } catch (const EMathError&) {
            faults = true;
        }
        FUZZ_CHECK(faults, described() + "; a floating-point fault at a sound record " +
                               std::to_string(points));
        return 0;
    }
    FUZZ_CHECK(points == outcome.Records.size() && track.Failed == outcome.Failed &&
                   track.Code == outcome.Code,
               described() + "; ReadTrack handed over " + std::to_string(points) + " points");
    return 0;
}
