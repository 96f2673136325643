// varn-track's output: a buffered writer that streams, and the texts of numbers, start times
// and file names as the output shows them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace VarnTrack {

// Collects text in a fixed buffer and writes it to a stream when the buffer is full, so that
// a file of any size is printed with the same small memory. A row costs a copy here, where
// one fwrite per row costs several times that (VarnTrack_bench's writer figures).
class TOutput {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    explicit TOutput(std::FILE* stream);
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;
    ~TOutput();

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
    void Flush();

    // False once a write has failed (a full disk, a closed pipe).
    bool Good() const;

private:
    void WriteThrough(const char* data, std::size_t size);

    std::FILE* FStream;
    std::unique_ptr<char[]> FBuffer;
    std::size_t FCount = 0;
    bool FFailed = false;
};

// Room for the shortest round-trip text of any double.
inline constexpr std::size_t kMaxNumberText = 32;

// Writes `value` in its shortest round-trip form at `at`, which has room for kMaxNumberText
// characters; returns the end.
char* PutNumber(char* at, double value);
std::string NumberText(double value);

// A run's start time, local clock time, as "YYYY-MM-DD hh:mm"; "none" for 0, the value that
// means the name carries no start time.
std::string StartText(TDateTime start);

// A file name or argument as given, for UTF-8 output. A name that is not UTF-8 comes from a
// station's own Windows-1251 system and is converted from it.
std::string DisplayText(const std::string& name);

// `text` as one field of a comma-separated row: quoted, with its quotes doubled, when it
// holds a comma, a quote or a line end.
std::string CsvField(const std::string& text);

}  // namespace VarnTrack
