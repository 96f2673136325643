// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackOutput.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "text/Encoding.h"

namespace VarnTrack {

// The buffer's bytes start uninitialised; FCount says how many of them hold text. The capturing
// constructor below allocates no buffer, since Write and Flush return before they would touch it.
TOutput::TOutput(std::FILE* stream)
    : FStream(stream),
      FBuffer(std::make_unique_for_overwrite<char[]>(kBufferSize))
{
}

TOutput::TOutput(TCapturedOutput& capture, TStream stream)
    : FCapture(&capture),
      FCaptureStream(stream)
{
}

// The stream is flushed but not closed, so it must still be open here. A failure in this last
// flush can no longer be read through Good, so a caller that needs to know calls Flush first.
TOutput::~TOutput()
{
    Flush();
}

void TOutput::Flush()
{
    if (FCapture)
        return;
    if (FCount > 0)
        WriteThrough(FBuffer.get(), FCount);
    // Reset even after a failed write: that text is given up, Write gets its room back, and
    // FFailed keeps the failure.
    FCount = 0;
    if (std::fflush(FStream) != 0)
        FFailed = true;
}

bool TOutput::Good() const
{
    // Captured text counts as good; a failure to write it shows in the TOutput that WriteTo copies
    // it to.
    return FCapture || (!FFailed && !std::ferror(FStream));
}

void TOutput::WriteThrough(const char* data, std::size_t size)
{
    if (std::fwrite(data, 1, size, FStream) != size)
        FFailed = true;
}

void TCapturedOutput::Append(TStream stream, std::string_view text)
{
    if (text.empty())
        return;
    // Neighbouring text for one stream shares a segment, so WriteTo flushes only where the stream
    // changes.
    if (FSegments.empty() || FSegments.back().first != stream)
        FSegments.emplace_back(stream, std::string());
    FSegments.back().second.append(text);
    FSize += text.size();
}

std::size_t TCapturedOutput::Footprint() const
{
    // sizeof does not evaluate front(), so an empty vector is fine here.
    std::size_t bytes = FSegments.capacity() * sizeof(FSegments.front());
    for (const auto& segment : FSegments)
        bytes += segment.second.capacity();
    return bytes;
}

// With marks {0, 5} and {2, 3}, segment 0 keeps its first 5 characters, segment 1 is emptied and
// segment 2 loses its first 3. Emptied segments stay in the list, so segment numbers in other
// marks still hold, but Empty() does not turn true again.
void TCapturedOutput::Erase(TMark from, TMark to)
{
    for (std::size_t i = from.Segment; i <= to.Segment && i < FSegments.size(); ++i) {
        std::string& text = FSegments[i].second;
        const std::size_t begin = i == from.Segment ? from.Offset : 0;
        const std::size_t end = i == to.Segment ? to.Offset : text.size();
        if (begin < end && end <= text.size()) {
            text.erase(begin, end - begin);
            FSize -= end - begin;
        }
    }
}

void TCapturedOutput::WriteTo(TOutput& out, TOutput& errors) const
{
    for (const auto& [stream, text] : FSegments) {
        if (stream == TStream::Out) {
            out.Write(text);
        } else {
            out.Flush();
            errors.Write(text);
            errors.Flush();
        }
    }
}

char* PutNumber(char* at, double value)
{
    // to_chars ignores the locale and writes no terminating zero, so the returned end is the only
    // sign of the length.
    return std::to_chars(at, at + kMaxNumberText, value).ptr;
}

std::string NumberText(double value)
{
    char text[kMaxNumberText];
    return std::string(text, PutNumber(text, value));
}

// A start before 1899-12-30 is a negative day number plus the time of day as a positive
// fraction, so the day is the floor of the value.
std::string StartText(TDateTime start)
{
    if (start == 0)
        return "none";
    // For -1.25 the floor is -2 and the rest 0.75, which is 18:00; truncation would leave a
    // negative time of day.
    const double day = std::floor(start);
    uint16_t year, month, dayOfMonth, hour, minute, second, millisecond;
    DecodeDate(day, year, month, dayOfMonth);
    DecodeTime(start - day, hour, minute, second, millisecond);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", unsigned(year), unsigned(month),
                  unsigned(dayOfMonth), unsigned(hour), unsigned(minute));
    return text;
}

std::string DisplayText(const std::string& name)
{
    return Encoding::IsValidUtf8(name) ? name : Encoding::Cp1251ToUtf8(name);
}

std::string CsvField(const std::string& text)
{
    // The text a,"b" becomes "a,""b""".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

std::string CommentField(const std::string& text)
{
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed, and would
    // pass for control characters.
    const auto isControl = [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text;
    std::string field = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            field += c;
            field += c == '"' ? '"' : '\\';
        } else if (c == '\n') {
            field += "\\n";
        } else if (c == '\r') {
            field += "\\r";
        } else if (c == '\t') {
            field += "\\t";
        } else if (isControl(c)) {
            // Four characters such as \x1b and the terminating zero.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", unsigned((unsigned char)c));
            field += escape;
        } else {
            field += c;
        }
    }
    return field + '"';
}

void TMessageWriter::Write(const std::string& fileName, std::string_view message)
{
    FRows.Flush();
    // A name with a line end in it is escaped: each message stays one line.
    const std::string prefix = CommentField(DisplayText(fileName)) + ": ";
    // Each round takes the text up to the next CR LF; with none left, substr takes the rest and
    // the loop ends, so an empty message still gives one line.
    for (;;) {
        const std::size_t lineEnd = message.find("\r\n");
        FErrors.Write(prefix + std::string(message.substr(0, lineEnd)) + '\n');
        if (lineEnd == std::string_view::npos)
            break;
        message.remove_prefix(lineEnd + 2);
    }
    FErrors.Flush();
}

}  // namespace VarnTrack
