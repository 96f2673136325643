// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LineFile.h"

#include <cstring>

TLineFile::TLineFile(const std::string& path, std::size_t maxLineLength)
    : FFile(path, TReadOnlyFile::TWriters::Refused),
      FMaxLineLength(maxLineLength),
      FBufferSize(2 * maxLineLength + 2),
      FBuffer(std::make_unique_for_overwrite<char[]>(FBufferSize))
{
}

TLineFile::~TLineFile() = default;

bool TLineFile::Next(std::string_view& line)
{
    for (;;) {
        const char* const begin = FBuffer.get() + FBegin;
        const char* const end = FBuffer.get() + FEnd;
        const char* const p = LineText::FindEither(begin, end, '\r', '\n');
        // Checked before the line end is looked at, so an unfinished line is refused as soon as
        // too much of it is held.
        if (std::size_t(p - begin) > FMaxLineLength)
            throw ELineTooLong("line longer than " + std::to_string(FMaxLineLength) + " bytes");
        // A CR at the end of what is read may be the first half of a CR LF.
        if (p != end && !(*p == '\r' && p + 1 == end && !FEndOfFile)) {
            line = std::string_view(begin, std::size_t(p - begin));
            const char* next = p + 1;
            if (*p == '\r' && next != end && *next == '\n')
                ++next;
            FBegin = std::size_t(next - FBuffer.get());
            ++FLine;
            return true;
        }
        // A last line without an end is returned once; the next call finds nothing unread and
        // returns false.
        if (FEndOfFile) {
            if (begin == end)
                return false;
            line = std::string_view(begin, std::size_t(end - begin));
            FBegin = FEnd;
            ++FLine;
            return true;
        }
        Fill();
    }
}

// Needs free room, since a read of 0 bytes counts as the end of the file: with a limit of 80 the
// buffer has 162 bytes, and Next leaves at most 80 and a held-back CR, so 81 are free.
void TLineFile::Fill()
{
    const std::size_t rest = FEnd - FBegin;
    std::memmove(FBuffer.get(), FBuffer.get() + FBegin, rest);
    FBegin = 0;
    FEnd = rest;
    const std::size_t count = FFile.Read(FBuffer.get() + FEnd, FBufferSize - FEnd);
    FEnd += count;
    FEndOfFile = count == 0;
}
