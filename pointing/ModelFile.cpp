// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/ModelFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "platform/LineFile.h"
#include "recording/OffsetsTable.h"

namespace VarnTrack {

namespace {

// Converts a pointing model between its text form and TModelFile, and builds a TModelFile from a
// finished fit. Reading goes line by line: comments and then the header come first, and each later
// line becomes one term whose note text alone decides its status. That status in turn decides
// which values AppliedValues hands on. Writing mirrors the reading, so the separators, number
// format and time format produced here have to stay what the parsing helpers accept.
constexpr std::size_t kMaxLineLength = 4096;
constexpr std::string_view kStationPrefix = "station lat ";

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// The whole text must be consumed, so "12x" and "1.5 " fail, as does a leading blank or "+", which
// from_chars does not accept. It does accept "inf" and "nan", hence the isfinite test. On false,
// `value` may already have been overwritten.
bool ParseNumber(std::string_view text, double& value)
{
    const char* const end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && next == end && std::isfinite(value);
}

// The shortest text that reads back as `value`.
std::string Shortest(double value)
{
    // The longest shortest form of a double takes 24 characters, so 32 suffice. to_chars writes no
    // terminating zero; the string ends at the returned pointer.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// "2005-06-12T06:00:00Z", to the second.
std::string IsoSecond(TDateTime utc)
{
    // Rounding comes before both decodes so that a carry reaches the date: 23:59:59.7 becomes
    // 00:00:00 of the next day, not of the same one.
    const TDateTime rounded = std::round(utc * 86400) / 86400;
    uint16_t year, month, day, hour, minute, second, millisecond;
    DecodeDate(rounded, year, month, day);
    DecodeTime(rounded, hour, minute, second, millisecond);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned(year),
                  unsigned(month), unsigned(day), unsigned(hour), unsigned(minute),
                  unsigned(second));
    return text;
}

// Takes `word` off the front of `text`; false when it is not there.
bool Take(std::string_view& text, std::string_view word)
{
    if (!text.starts_with(word))
        return false;
    text.remove_prefix(word.size());
    return true;
}

// Takes the text up to `end` (not found: all of it) off the front of `text`.
std::string_view TakeUntil(std::string_view& text, std::string_view end)
{
    const std::size_t at = std::min(text.find(end), text.size());
    const std::string_view taken = text.substr(0, at);
    // The delimiter itself stays in `text`. The caller's next Take has to match it, which is how a
    // missing delimiter is noticed.
    text.remove_prefix(at);
    return taken;
}

// "station lat X, lon X, height X m; records T to T".
bool ParseOrigin(std::string_view text, TModelOrigin& origin)
{
    std::string reason;
    // Each step eats the front of `text`, so the order is that of the line: from "55.75, lon
    // 37.62, ..." TakeUntil yields "55.75" and leaves ", lon 37.62, ..." for the next Take. The
    // last time gets all that remains, so trailing text reaches its parser. On false, `origin` may
    // be partly filled.
    return Take(text, kStationPrefix) && ParseNumber(TakeUntil(text, ", "), origin.Latitude) &&
           Take(text, ", lon ") && ParseNumber(TakeUntil(text, ", "), origin.Longitude) &&
           Take(text, ", height ") && ParseNumber(TakeUntil(text, " m; "), origin.Height) &&
           Take(text, " m; records ") &&
           OffsetsTable::ParseIsoTime(TakeUntil(text, " to "), origin.FirstUtc, reason) &&
           Take(text, " to ") && OffsetsTable::ParseIsoTime(text, origin.LastUtc, reason) &&
           std::fabs(origin.Latitude) <= 90 && origin.FirstUtc <= origin.LastUtc;
}

// The exact "no data" note is tested before the general "not determined" prefix, which would
// otherwise turn it into Confused. "fixed" must match exactly. For an unknown note the returned
// status means nothing; only `known` counts.
TTermStatus StatusOfNote(std::string_view note, bool& known)
{
    known = true;
    if (note.empty() || note.starts_with("correlated "))
        return TTermStatus::Fitted;
    if (note == "fixed")
        return TTermStatus::Fixed;
    if (note == "not determined: no data")
        return TTermStatus::NoData;
    if (note.starts_with("not determined"))
        return TTermStatus::Confused;
    if (note.starts_with("not significant"))
        return TTermStatus::NotSignificant;
    known = false;
    return TTermStatus::Fitted;
}

}  // namespace

// Terms that are not applied keep their written value in Terms; only this array shows them as 0.
std::array<double, kTermCount> TModelFile::AppliedValues() const
{
    std::array<double, kTermCount> values{};
    for (const TModelTerm& term : Terms)
        if (term.Status == TTermStatus::Fitted || term.Status == TTermStatus::Fixed)
            values[std::size_t(term.Term)] = term.Value;
    return values;
}

TModelFile ReadModelFile(const std::string& path)
{
    TLineFile file(path, kMaxLineLength);
    TModelFile model;
    // Always throws, so the code after a call relies on its check having passed.
    const auto fail = [&](const std::string& text) {
        throw EModelFileError(path + ":" + std::to_string(file.LineNumber()) + ": " + text);
    };
    std::array<std::size_t, kTermCount> lineOfTerm{};  // 0: not given yet
    int comments = 0;
    bool header = false;
    std::string_view line;
    for (;;) {
        try {
            if (!file.Next(line))
                break;
        } catch (const ELineTooLong& e) {
            // The overlong line was not delivered, so the count still stands at the line before
            // it.
            throw EModelFileError(path + ":" + std::to_string(file.LineNumber() + 1) + ": " +
                                  e.what());
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        if (line.front() == '#') {
            std::string_view text = line.substr(1);
            // Only one blank is dropped, the one FormatModelFile writes after '#'; further blanks
            // belong to the text.
            if (text.starts_with(' '))
                text.remove_prefix(1);
            // Comments after the header (the fit's counts) name nothing.
            if (header)
                continue;
            // Even an empty comment counts, so the station line is recognised only as exactly the
            // second comment before the header.
            ++comments;
            if (comments == 1) {
                model.SunAndAir = std::string(text);
            } else if (comments == 2 && text.starts_with("station")) {
                TModelOrigin origin;
                if (!ParseOrigin(text, origin))
                    fail("not a station line (station lat X, lon X, height X m; records "
                         "YYYY-MM-DDThh:mm:ssZ to YYYY-MM-DDThh:mm:ssZ)");
                model.Origin = origin;
            }
            continue;
        }
        if (!header) {
            if (line != kModelHeader)
                fail("the header " + Quoted(kModelHeader) + " is missing");
            header = true;
            continue;
        }

        // term,value,sigma,note: the note is the rest of the line.
        std::string_view rest = line;
        // Three commas are required even when sigma and note are empty: "TF,25,,fixed" gives "TF",
        // "25", "" and leaves "fixed". Later commas stay in the note.
        std::string_view fields[3];
        for (std::string_view& field : fields) {
            const std::size_t comma = rest.find(',');
            if (comma == std::string_view::npos)
                fail("4 fields term,value_arcsec,sigma_arcsec,note are needed");
            field = rest.substr(0, comma);
            rest.remove_prefix(comma + 1);
        }
        TModelTerm term;
        std::vector<TTerm> named;
        std::string error;
        if (fields[0].empty())
            fail("no term name");
        // One name can parse without error yet yield several terms; `error` is then empty and the
        // message is made here.
        if (!ParseTerms(std::string(fields[0]), named, error) || named.size() != 1)
            fail(error.empty() ? "one term per row, not " + Quoted(fields[0]) : error);
        term.Term = named.front();
        // A reference, so the assignment after the check records this row for later duplicates.
        std::size_t& earlier = lineOfTerm[std::size_t(term.Term)];
        if (earlier != 0)
            fail("term " + std::string(fields[0]) + " given twice (line " +
                 std::to_string(earlier) + ")");
        earlier = file.LineNumber();
        if (!ParseNumber(fields[1], term.Value))
            fail("value " + Quoted(fields[1]) + " is not a number");
        // NaN marks an empty sigma, which FormatModelFile turns back into an empty field.
        term.Sigma = std::numeric_limits<double>::quiet_NaN();
        if (!fields[2].empty() && (!ParseNumber(fields[2], term.Sigma) || term.Sigma < 0))
            fail("sigma " + Quoted(fields[2]) + " is not a number of 0 or more");
        bool known;
        term.Status = StatusOfNote(rest, known);
        if (!known)
            fail("note " + Quoted(rest) +
                 " is none of empty, fixed, not determined..., not significant...");
        term.Note = std::string(rest);
        model.Terms.push_back(term);
    }
    // Reached by an empty file or one with only comments and blank lines; no single line is at
    // fault, so none is named.
    if (!header)
        throw EModelFileError(path + ": no header " + Quoted(kModelHeader) + ": not a model file");
    return model;
}

// The literals between the numbers are those ParseOrigin takes off, and must change together with
// them. Times are kept only to the second.
std::string FormatModelOrigin(const TModelOrigin& origin)
{
    return "# " + std::string(kStationPrefix) + Shortest(origin.Latitude) + ", lon " +
           Shortest(origin.Longitude) + ", height " + Shortest(origin.Height) + " m; records " +
           IsoSecond(origin.FirstUtc) + " to " + IsoSecond(origin.LastUtc) + "\n";
}

std::string FormatModelFile(const TModelFile& model)
{
    // Written even when SunAndAir is empty, because the station line must remain the second
    // comment to be read back.
    std::string text = "# " + model.SunAndAir + "\n";
    if (model.Origin)
        text += FormatModelOrigin(*model.Origin);
    text += std::string(kModelHeader) + "\n";
    for (const TModelTerm& term : model.Terms) {
        text += std::string(TermName(term.Term)) + "," + Shortest(term.Value) + ",";
        if (std::isfinite(term.Sigma))
            text += Shortest(term.Sigma);
        text += "," + term.Note + "\n";
    }
    return text;
}

TModelFile ModelFileOfFit(const TModelFit& fit, const std::string& sunAndAir,
                          const std::optional<TModelOrigin>& origin)
{
    TModelFile model;
    model.SunAndAir = sunAndAir;
    model.Origin = origin;
    for (const TTermResult& result : fit.Terms) {
        TModelTerm term;
        term.Term = result.Term;
        term.Status = result.Status;
        term.Value = result.Value;
        // Only a fitted term has a sigma from the data; for the others NaN leaves the field empty.
        term.Sigma = result.Status == TTermStatus::Fitted
                         ? result.Sigma
                         : std::numeric_limits<double>::quiet_NaN();
        // The status itself is not written to the file, so on reading it is recovered from this
        // note by StatusOfNote.
        term.Note = TermNote(result);
        model.Terms.push_back(term);
    }
    return model;
}

}  // namespace VarnTrack
