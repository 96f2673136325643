// varn-track's output: a buffered writer that streams, and the texts of numbers, start times
// and file names as the output shows them.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "text/Encoding.h"

namespace VarnTrack {

// Collects text in a fixed buffer and writes it to a stream when the buffer is full, so that
// a file of any size is printed with the same small memory.
class TOutput {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    explicit TOutput(std::FILE* stream)
        : FStream(stream),
          FBuffer(std::make_unique_for_overwrite<char[]>(kBufferSize))
    {
    }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;
    ~TOutput() { Flush(); }

    void Write(std::string_view text)
    {
        if (text.size() > kBufferSize - FCount) {
            Flush();
            if (text.size() > kBufferSize) {
                WriteThrough(text.data(), text.size());
                return;
            }
        }
        std::memcpy(FBuffer.get() + FCount, text.data(), text.size());
        FCount += text.size();
    }

    // Hands everything written so far to the system, so that a message on another stream
    // appears after it.
    void Flush()
    {
        if (FCount > 0)
            WriteThrough(FBuffer.get(), FCount);
        FCount = 0;
        if (std::fflush(FStream) != 0)
            FFailed = true;
    }

    // False once a write has failed (a full disk, a closed pipe).
    bool Good() const { return !FFailed && !std::ferror(FStream); }

private:
    void WriteThrough(const char* data, std::size_t size)
    {
        if (std::fwrite(data, 1, size, FStream) != size)
            FFailed = true;
    }

    std::FILE* FStream;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FCount = 0;
    bool FFailed = false;
};

// Room for the shortest round-trip text of any double.
inline constexpr std::size_t kMaxNumberText = 32;

// Writes `value` in its shortest round-trip form at `at`; returns the end.
inline char* PutNumber(char* at, double value)
{
    return std::to_chars(at, at + kMaxNumberText, value).ptr;
}

inline std::string NumberText(double value)
{
    char text[kMaxNumberText];
    return std::string(text, PutNumber(text, value));
}

// A run's start time, local clock time, as "YYYY-MM-DD hh:mm"; "none" for 0, the value that
// means the name carries no start time. A start before 1899-12-30 is a negative day number
// plus the time of day as a positive fraction, so the day is the floor of the value.
inline std::string StartText(TDateTime start)
{
    if (start == 0)
        return "none";
    const double day = std::floor(start);
    uint16_t year, month, dayOfMonth, hour, minute, second, millisecond;
    DecodeDate(day, year, month, dayOfMonth);
    DecodeTime(start - day, hour, minute, second, millisecond);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", unsigned(year), unsigned(month),
                  unsigned(dayOfMonth), unsigned(hour), unsigned(minute));
    return text;
}

// A file name or argument as given, for UTF-8 output. A name that is not UTF-8 comes from a
// station's own Windows-1251 system and is converted from it.
inline std::string DisplayText(const std::string& name)
{
    return Encoding::IsValidUtf8(name) ? name : Encoding::Cp1251ToUtf8(name);
}

// `text` as one field of a comma-separated row: quoted, with its quotes doubled, when it
// holds a comma, a quote or a line end.
inline std::string CsvField(const std::string& text)
{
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

}  // namespace VarnTrack
