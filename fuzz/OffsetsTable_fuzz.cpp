// SPDX-License-Identifier: GPL-3.0-or-later
// The offsets-table reader (OffsetsTable::ReadOffsets) on any file contents, with the
// position, the offset unit and a column mapping chosen from the input.
//
// Checked:
// - the only error is EOffsetsError, whose text begins with the file's path and ":";
// - it hands over no more rows than the file has lines, in blocks of 1 to kBlockRows, and
//   the summary counts them;
// - every row is sound: a finite time, finite places with elevations within -90..90, the
//   computed azimuth within [0, 360), finite offsets, a weight above 0, the air NaN or in
//   range (humidity 0..1);
// - the two positions are the offsets apart: antenna minus source elevation is d_el;
// - the line ends do not matter: the file with every line end written as LF, and as CR, reads
//   the same rows bit for bit, or fails with the same message.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "recording/OffsetsTable.h"

namespace {

using namespace OffsetsTable;

struct TOutcome {
    std::vector<TOffsetRow> Rows;
    bool Failed = false;
    std::string Text;  // the message after the path

    bool operator==(const TOutcome& other) const
    {
        return Failed == other.Failed && Text == other.Text && Rows.size() == other.Rows.size() &&
               (Rows.empty() ||
                std::memcmp(Rows.data(), other.Rows.data(), Rows.size() * sizeof Rows[0]) == 0);
    }
};

TOutcome ReadAll(const std::string& path, const TReadOptions& options)
{
    TOutcome outcome;
    try {
        const TTableSummary summary =
            ReadOffsets(path, options, [&](const TOffsetRow* rows, std::size_t count) {
                FUZZ_CHECK(count >= 1 && count <= kBlockRows,
                           "a block of " + std::to_string(count));
                outcome.Rows.insert(outcome.Rows.end(), rows, rows + count);
            });
        FUZZ_CHECK(summary.Rows == outcome.Rows.size(), "the summary's count");
    } catch (const EOffsetsError& error) {
        const std::string text = error.what();
        FUZZ_CHECK(text.rfind(path + ":", 0) == 0, "a message without the path: " + text);
        outcome.Failed = true;
        outcome.Text = text.substr(path.size());
        outcome.Rows.clear();  // a failed table is dropped whole
    }
    return outcome;
}

bool InRange(double value, double lowest, double highest)
{
    return value >= lowest && value <= highest;
}

bool Sound(const TOffsetRow& row, const TReadOptions& options)
{
    const double computedAz = options.Position == TPosition::Source ? row.AntennaAz : row.SourceAz;
    return std::isfinite(row.Utc) && std::isfinite(row.SourceAz) && std::isfinite(row.AntennaAz) &&
           InRange(row.SourceEl, -90, 90) && InRange(row.AntennaEl, -90, 90) && computedAz >= 0 &&
           computedAz < 360 && std::isfinite(row.DEl) && std::isfinite(row.DXel) &&
           row.Weight >= 1e-30 && row.Weight <= 1e30 &&
           (std::isnan(row.Pressure) || row.Pressure >= 0) &&
           (std::isnan(row.Temperature) || row.Temperature >= -273.15) &&
           (std::isnan(row.Humidity) || InRange(row.Humidity, 0, 1));
}

// The bytes with every line end (CR LF, a lone LF, a lone CR) written as `end`.
std::string WithLineEnds(std::string_view bytes, char end)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            text += end;
        } else {
            text += bytes[i];
        }
    }
    return text;
}

Fuzz::TMemoryFile& TableFile()
{
    static Fuzz::TMemoryFile file("offsets");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the options; the rest is the file.
    const unsigned choice = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    TReadOptions options;
    options.Position = choice & 1 ? TPosition::Source : TPosition::Antenna;
    options.Unit = (choice >> 1) % 3 == 0   ? TOffsetUnit::Arcsec
                   : (choice >> 1) % 3 == 1 ? TOffsetUnit::Arcmin
                                            : TOffsetUnit::Degree;
    if (choice & 0x80) {
        std::string error;
        FUZZ_CHECK(ParseColumnMapping("time=t,az=a,el=e,d_el=de,d_az=da,humidity=h,weight=w",
                                      options.Columns, error),
                   error);
    }

    const std::string& path = TableFile().Write(bytes);
    const auto context = [&] { return "file " + Fuzz::Quoted(bytes); };
    const TOutcome outcome = ReadAll(path, options);
    std::size_t lines = 1;
    for (const char c : bytes)
        lines += c == '\n' || c == '\r';
    FUZZ_CHECK(outcome.Rows.size() <= lines, context());
    for (const TOffsetRow& row : outcome.Rows) {
        FUZZ_CHECK(Sound(row, options), context());
        const double dEl = (row.AntennaEl - row.SourceEl) * 3600;
        FUZZ_CHECK(std::fabs(dEl - row.DEl) <= 1e-6 * std::max(1.0, std::fabs(row.DEl)) + 1e-7,
                   context() + ": the elevations are not d_el apart");
    }

    for (const std::string& variant : {WithLineEnds(bytes, '\n'), WithLineEnds(bytes, '\r')}) {
        if (variant == bytes)
            continue;
        const TOutcome other = ReadAll(TableFile().Write(variant), options);
        FUZZ_CHECK(other == outcome, context() + ": another line end reads otherwise: " +
                                         (other.Failed ? other.Text : "rows"));
    }
    return 0;
}
