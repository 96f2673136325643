// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextFile.h"

#include <algorithm>

#include "platform/Errors.h"
#include "text/TextUtil.h"

namespace {

bool IsNumberChar(char c)
{
    // The cast makes bytes from 128 up count as part of a number even where char is signed.
    // Character 26 is below 32, so it ends a number just as a blank does.
    return static_cast<unsigned char>(c) > 32;
}

}  // namespace

// A buffer size of 0 is raised to 1: a read of no bytes returns 0, which Fill would take for the
// end of the file.
TTextFile::TTextFile(const std::string& path, std::size_t bufferSize)
    : FFile(std::in_place, path, TReadOnlyFile::TWriters::Refused),
      FOwnBuffer(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(bufferSize, 1))),
      FBuffer(FOwnBuffer.get()),
      FBufferSize(std::max<std::size_t>(bufferSize, 1))
{
    FNumber.reserve(kMaxNumberLength);
}

// With the end flag set from the start, Fill returns before it touches FFile, which is empty here.
TTextFile::TTextFile(const char* data, std::size_t size)
    : FBuffer(data),
      FBufferSize(size),
      FCount(size),
      FEndOfFile(true)
{
    FNumber.reserve(kMaxNumberLength);
}

TTextFile::~TTextFile() = default;

// Overwrites the block, so callers use it only at FPos == FCount and take pointers into the buffer
// afresh afterwards. At the end both positions stay as they are, so later calls also find nothing
// left.
bool TTextFile::Fill()
{
    if (FEndOfFile)
        return false;
    const std::size_t count = FFile->Read(FOwnBuffer.get(), FBufferSize);
    if (count == 0) {
        FEndOfFile = true;
        return false;
    }
    FPos = 0;
    FCount = count;
    return true;
}

bool TTextFile::SkipSeparators()
{
    for (;;) {
        if (FPos == FCount && !Fill())
            return false;
        for (; FPos < FCount; ++FPos) {
            const char c = FBuffer[FPos];
            if (IsNumberChar(c))
                return true;
            // FPos stays on the 26, so each later call stops here again.
            if (c == kEndOfData)
                return false;
        }
    }
}

bool TTextFile::NextNumber(double& value)
{
    if (!SkipSeparators())
        return false;

    // The number ends at a separator, at character 26, at the end of the file or after its
    // 64th character; it may run on into the next block.
    const char* const begin = FBuffer + FPos;
    // A run of 70 characters gives a length of 64 here; the next call starts at the 65th and reads
    // the other 6 as a number.
    const std::size_t room = std::min(FCount - FPos, kMaxNumberLength);
    std::size_t length = 0;
    while (length < room && IsNumberChar(begin[length]))
        ++length;
    // The common case: a plain decimal number that ends within the buffer, parsed where it is.
    if (FPos + length < FCount && length < kMaxNumberLength &&
        TextUtil::TryParsePlainDecimal(begin, begin + length, value)) {
        FPos += length;
        return true;
    }
    // Copied before any Fill, which would overwrite the characters at `begin`. FPos moves on
    // before the parse, so text that throws is already passed.
    FNumber.assign(begin, length);
    FPos += length;
    if (FPos == FCount && length < kMaxNumberLength)
        ReadRestOfNumber();

    if (!TextUtil::TryParseFloat(FNumber, value))
        throw EInOutError(EInOutError::kInvalidNumericInput);
    return true;
}

void TTextFile::ReadRestOfNumber()
{
    // With "12" at the end of one block and "3.5 " opening the next, FNumber becomes "123.5". A
    // block that opens with a separator adds nothing and ends the number.
    while (FNumber.size() < kMaxNumberLength && Fill()) {
        const std::size_t room = std::min(FCount, kMaxNumberLength - FNumber.size());
        std::size_t length = 0;
        while (length < room && IsNumberChar(FBuffer[length]))
            ++length;
        FNumber.append(FBuffer, length);
        FPos = length;
        if (FPos < FCount)
            return;  // it ended within this block
    }
}

void TTextFile::SkipRestOfLine()
{
    for (;;) {
        if (FPos == FCount && !Fill())
            return;
        const char* const begin = FBuffer;
        const char* p = begin + FPos;
        const char* const end = begin + FCount;
        while (p != end && *p != kCarriageReturn && *p != kEndOfData)
            ++p;
        FPos = static_cast<std::size_t>(p - begin);
        if (p == end)
            continue;
        if (*p == kEndOfData)
            return;
        ++FPos;  // the CR, and its LF when one follows, also in the next block
        // If Fill fails, the buffer is not looked at; a character other than LF stays unread for
        // the next line.
        if ((FPos < FCount || Fill()) && FBuffer[FPos] == kLineFeed)
            ++FPos;
        return;
    }
}

// Character 26 is copied like any other here. What is left in the buffer goes first, to keep the
// file's order.
std::size_t TTextFile::ReadBytes(std::vector<char>& to, std::size_t size)
{
    std::size_t read = std::min(size, FCount - FPos);
    to.insert(to.end(), FBuffer + FPos, FBuffer + FPos + read);
    FPos += read;
    // The rest straight from the file into `to`, in reads of its own size, while much is left.
    while (FFile && !FEndOfFile && size - read >= FBufferSize) {
        const std::size_t at = to.size();
        // Grown to the most the read can give, then cut to what it gave.
        to.resize(at + (size - read));
        const std::size_t count = FFile->Read(to.data() + at, size - read);
        to.resize(at + count);
        read += count;
        if (count == 0)
            FEndOfFile = true;
    }
    // The remainder goes through the buffer, so what a block holds beyond `size` is kept for the
    // next call.
    while (read < size && (FPos < FCount || Fill())) {
        const std::size_t count = std::min(size - read, FCount - FPos);
        to.insert(to.end(), FBuffer + FPos, FBuffer + FPos + count);
        FPos += count;
        read += count;
    }
    return read;
}

// Continues from wherever ReadBytes stopped. After a cut between CR and LF it takes the LF and the
// whole next line, so the piece still ends at a line end.
void TTextFile::ReadThroughLineEnd(std::vector<char>& to)
{
    while (FPos < FCount || Fill()) {
        const char* const begin = FBuffer + FPos;
        const char* const end = FBuffer + FCount;
        const char* const lineEnd = std::find(begin, end, kCarriageReturn);
        to.insert(to.end(), begin, lineEnd == end ? end : lineEnd + 1);
        FPos = static_cast<std::size_t>((lineEnd == end ? end : lineEnd + 1) - FBuffer);
        if (lineEnd == end)
            continue;
        if ((FPos < FCount || Fill()) && FBuffer[FPos] == kLineFeed) {
            to.push_back(kLineFeed);
            ++FPos;
        }
        return;
    }
}
