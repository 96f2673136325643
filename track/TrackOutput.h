// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track's output: a buffered writer that streams, and the texts of numbers, start times
// and file names as the output shows them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DateTime.h"

namespace VarnTrack {

class TOutput;

enum class TStream { Out, Err };

// Text held back for standard output and standard error, in the order it was written, so that
// a file printed beside others comes out whole and in its place.
class TCapturedOutput {
public:
    void Append(TStream stream, std::string_view text);
    bool Empty() const { return FSegments.empty(); }

    // A place in the text, for Erase.
    struct TMark {
        std::size_t Segment = 0, Offset = 0;
    };
    TMark Mark() const
    {
        return FSegments.empty() ? TMark{}
                                 : TMark{FSegments.size() - 1, FSegments.back().second.size()};
    }
    // Takes out what was appended between `from` and `to` (marks taken in that order).
    void Erase(TMark from, TMark to);
    std::size_t Size() const { return FSize; }
    // The memory that the text takes, its strings' spare room included: what holding it costs.
    std::size_t Footprint() const;

    // Writes it all to `out` and `errors`. Before each piece of standard error the standard
    // output so far is flushed, and that piece after it, as TMessageWriter does.
    void WriteTo(TOutput& out, TOutput& errors) const;

private:
    std::vector<std::pair<TStream, std::string>> FSegments;
    std::size_t FSize = 0;
};

// Collects text in a fixed buffer and writes it to a stream when the buffer is full, so that
// a file of any size is printed with the same small memory. A row costs a copy here, where
// one fwrite per row costs several times that (VarnTrack_bench's writer figures). Over a
// TCapturedOutput it appends there at once.
class TOutput {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    explicit TOutput(std::FILE* stream);
    TOutput(TCapturedOutput& capture, TStream stream);
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;
    ~TOutput();

    void Write(std::string_view text)
    {
        if (FCapture) {
            FCapture->Append(FCaptureStream, text);
            return;
        }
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

    std::FILE* FStream = nullptr;
    TCapturedOutput* FCapture = nullptr;
    TStream FCaptureStream = TStream::Out;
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

// Writes a file's messages to `errors`, one line per line of the message, as "FILE: TEXT".
// The rows printed so far are flushed first, so that on a terminal each message stands after
// the rows it follows.
class TMessageWriter {
public:
    TMessageWriter(TOutput& rows, TOutput& errors) : FRows(rows), FErrors(errors) {}

    void Write(const std::string& fileName, std::string_view message);

private:
    TOutput& FRows;
    TOutput& FErrors;
};

// `text` for a comment line ("# NAME start=..."): as it is, unless it holds a control character
// (a line end would split the line); then quoted as a CSV field, quotes doubled, with each
// control character written as an escape ("\n", "\r", "\t", "\x1b") and each backslash doubled.
std::string CommentField(const std::string& text);

}  // namespace VarnTrack
