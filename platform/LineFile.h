// SPDX-License-Identifier: GPL-3.0-or-later
// A text file read line by line through a fixed buffer, for the tables that the station's
// tools write (offsets tables, Earth orientation files): memory stays the same for any file
// size, and the file rules are TReadOnlyFile's.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ReadOnlyFile.h"

namespace LineText {

// The first byte of [p, end) equal to `a` or `b`, or end. Sixteen bytes at a time where the
// machine has SSE2 (every x86-64): lines and fields are short, and a library search per field
// costs more in its call than in its work.
inline const char* FindEither(const char* p, const char* end, char a, char b)
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb))));
        if (mask != 0)
            return p + std::countr_zero(mask);
    }
#endif
    while (p != end && *p != a && *p != b)
        ++p;
    return p;
}

// Calls onByte(const char* at) for every byte of [p, end) equal to `c`, in order; sixteen
// bytes at a time, as FindEither: one pass over a line finds all its separators.
template <class Handler>
inline void ForEachByte(const char* p, const char* end, char c, Handler&& onByte)
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i vc = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), vc)));
        for (; mask != 0; mask &= mask - 1)
            onByte(p + std::countr_zero(mask));
    }
#endif
    for (; p != end; ++p)
        if (*p == c)
            onByte(p);
}

}  // namespace LineText

// A line longer than the reader takes. what(): "line longer than N bytes".
class ELineTooLong : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens a regular file read-only, as TReadOnlyFile does (a file that another program writes is
// refused), and returns its lines. A line ends at CR LF, LF or a lone CR; the last line may
// have no end.
class TLineFile {
public:
    TLineFile(const std::string& path, std::size_t maxLineLength);
    ~TLineFile();
    TLineFile(const TLineFile&) = delete;
    TLineFile& operator=(const TLineFile&) = delete;

    // The next line without its end, a view that lasts until the next call; false at the end
    // of the file. Throws ELineTooLong for a line of more than maxLineLength bytes (line
    // LineNumber() + 1), EInOutError as TReadOnlyFile.
    bool Next(std::string_view& line);

    // The lines returned so far: the number of the last one.
    std::size_t LineNumber() const { return FLine; }

private:
    // Moves the unread rest to the front and reads on after it.
    void Fill();

    TReadOnlyFile FFile;
    std::size_t FMaxLineLength;
    std::size_t FBufferSize;  // twice the longest line: a line begun in the first half ends in it
    std::unique_ptr<char[]> FBuffer;
    std::size_t FBegin = 0, FEnd = 0;  // the unread bytes
    bool FEndOfFile = false;
    std::size_t FLine = 0;
};
