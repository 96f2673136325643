// SPDX-License-Identifier: GPL-3.0-or-later
// A text file read as a stream of numbers, the way the station's coordinate files are read.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ReadOnlyFile.h"

// Opens a regular file read-only (it is never created or written) and reads numbers from it
// through a fixed buffer, so memory stays the same for any file size. The file is closed when
// the object goes.
//
// The rules of the stream:
// - Numbers are separated by any run of characters with codes 0 to 32 other than 26.
// - A number is a run of at most 64 other characters; a longer run is cut after 64 and its
//   rest read as the next number. It has the syntax of TextUtil::TryParseFloat; anything
//   else throws EInOutError "Invalid numeric input".
// - A line ends at CR LF or at a lone CR; a lone LF is an ordinary separator.
// - The data end at the end of the file or at the first character 26; a number asked for
//   after that reads 0.
//
// Failures to open or read throw EInOutError as TReadOnlyFile gives them: 5 access denied
// also for a directory, a FIFO, a device or a socket; 32 for a file that another program
// holds open for writing, or opens for writing or truncates while it is read (the records
// before stay read); 30 for a device that cannot be read or a file that shrank.
class TTextFile {
public:
    static constexpr std::size_t kDefaultBufferSize = 64 * 1024;
    static constexpr std::size_t kMaxNumberLength = 64;

    // `bufferSize` is the size of one read; tests pass small sizes to cross block ends.
    explicit TTextFile(const std::string& path, std::size_t bufferSize = kDefaultBufferSize);
    // The `size` characters at `data`, read in place as if they were a whole file: a piece of
    // one that ReadBytes and ReadThroughLineEnd gave. `data` must outlive the object.
    TTextFile(const char* data, std::size_t size);
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    // True when no character is left before the end of the data. Blanks and line ends count
    // as characters: they are not skipped.
    bool Eof() { return (FPos == FCount && !Fill()) || FBuffer[FPos] == kEndOfData; }
    // The next number; 0 when the data end first.
    double ReadNumber() { return NextNumber(FValue) ? FValue : 0.0; }
    // The next number into `value`; false when the data end first.
    bool NextNumber(double& value);
    // Skips the rest of the line, its CR LF or lone CR included.
    void SkipLine()
    {
        // Most lines end right after their last number, with a CR LF in the same block.
        if (FCount - FPos >= 2 && FBuffer[FPos] == kCarriageReturn &&
            FBuffer[FPos + 1] == kLineFeed) {
            FPos += 2;
            return;
        }
        SkipRestOfLine();
    }

    // The characters themselves, for readers that parse pieces of the file elsewhere:
    // appends up to `size` of them to `to`; returns how many, fewer only at the end of the file.
    std::size_t ReadBytes(std::vector<char>& to, std::size_t size);
    // Appends the characters up to the next line end to `to`, its CR LF or lone CR included;
    // all that is left when there is none.
    void ReadThroughLineEnd(std::vector<char>& to);

private:
    static constexpr char kEndOfData = 26;
    static constexpr char kCarriageReturn = 13;
    static constexpr char kLineFeed = 10;

    // Reads the next block once the current one is used up; false at the end of the file.
    bool Fill();
    // Moves to the next character that is part of a number; false when the data end first.
    bool SkipSeparators();
    // Reads on into the next blocks a number that reached the end of its block.
    void ReadRestOfNumber();
    // SkipLine where the line end is not next.
    void SkipRestOfLine();

    std::optional<TReadOnlyFile> FFile;  // none for characters in memory
    std::unique_ptr<char[]> FOwnBuffer;
    const char* FBuffer;  // the characters read: FOwnBuffer's, or those in memory
    std::size_t FBufferSize;
    std::size_t FCount = 0;   // characters in the buffer
    std::size_t FPos = 0;     // the next character to read
    bool FEndOfFile = false;  // the system reported the end: never read again
    std::string FNumber;      // the characters of the number being read
    double FValue = 0;
};
