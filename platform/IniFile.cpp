// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/Errors.h"
#include "platform/ReadOnlyFile.h"
#include "text/Encoding.h"
#include "text/TextUtil.h"

namespace {

constexpr std::size_t kMaxValueLength = 2047;  // characters, as the settings reader's buffer
// The bytes of a value that are kept: an opening quote and 2048 characters of up to 4 bytes.
constexpr std::size_t kMaxValueBytes = 1 + 4 * (kMaxValueLength + 1);
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Folds the character of the UTF-8 `name` at `i` to lower case into `out` (ASCII letters and
// the Cyrillic letters of Windows-1251); returns its length in bytes, 1 or 2. Folding keeps
// the length, so folded names can be compared byte by byte.
std::size_t FoldCharAt(std::string_view name, std::size_t i, unsigned char out[2])
{
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 'A' && c <= 'Z') {
        out[0] = static_cast<unsigned char>(c + ('a' - 'A'));
        return 1;
    }
    if ((c != 0xD0 && c != 0xD2) || i + 1 == name.size()) {
        out[0] = c;
        return 1;
    }
    const auto next = static_cast<unsigned char>(name[i + 1]);
    out[0] = c;
    out[1] = next;
    if (c == 0xD0 && next >= 0x80 && next <= 0x8F) {  // Ѐ..Џ (Ё Ђ Ѓ Є Ѕ І Ї Ј ...)
        out[0] = 0xD1;
        out[1] = static_cast<unsigned char>(next + 0x10);
    } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {  // А..П
        out[1] = static_cast<unsigned char>(next + 0x20);
    } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {  // Р..Я
        out[0] = 0xD1;
        out[1] = static_cast<unsigned char>(next - 0x20);
    } else if (c == 0xD2 && next == 0x90) {  // Ґ
        out[1] = 0x91;
    }
    return 2;
}

std::string FoldName(std::string_view name)
{
    std::string folded;
    folded.reserve(name.size());
    unsigned char c[2];
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = FoldCharAt(name, i, c);
        folded.append(reinterpret_cast<const char*>(c), length);
        i += length;
    }
    return folded;
}

// True when `name` folded to lower case equals the already folded `folded`.
bool MatchesFolded(std::string_view name, std::string_view folded)
{
    if (name.size() != folded.size())
        return false;
    unsigned char c[2];
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = FoldCharAt(name, i, c);
        if (folded.compare(i, length, reinterpret_cast<const char*>(c), length) != 0)
            return false;
        i += length;
    }
    return true;
}

// The file's bytes read as UTF-8 or as Windows-1251: which one holds is known at its end.
enum TReading : std::size_t { kUtf8, kCp1251, kReadings };

std::string DecodedAs(std::size_t reading, std::string_view bytes)
{
    return reading == kUtf8 ? std::string(bytes) : Encoding::Cp1251ToUtf8(bytes);
}

// A part of a line without the blanks at either end, kept up to `bound` bytes. The blanks
// after a character are held back until a later character shows that they are inside.
class TTrimmedText {
public:
    explicit TTrimmedText(std::size_t bound) : FBound(bound) {}

    void Clear()
    {
        FText.clear();
        FBlanks.clear();
        FStarted = FBlanksCut = FOverflow = false;
        FLast = 0;
    }

    void Add(char c)
    {
        if (IsBlank(c)) {
            if (!FStarted)
                return;
            if (FBlanks.size() < FBound)
                FBlanks += c;
            else
                FBlanksCut = true;
            return;
        }
        FStarted = true;
        FLast = c;
        if (FOverflow)
            return;
        if (FBlanksCut || FText.size() + FBlanks.size() + 1 > FBound) {
            FOverflow = true;
            return;
        }
        FText += FBlanks;
        FBlanks.clear();
        FText += c;
    }

    // Notes the last character of a run that is not kept, once the text is longer than its
    // bound.
    void SkipRun(const char* begin, const char* end)
    {
        while (end != begin && IsBlank(end[-1]))
            --end;
        if (end != begin)
            FLast = end[-1];
    }

    const std::string& Text() const { return FText; }  // the first `bound` bytes
    bool Overflow() const { return FOverflow; }        // longer than the bound
    char Last() const { return FLast; }                // the last character, blanks aside

private:
    std::size_t FBound;
    std::string FText;
    std::string FBlanks;
    bool FStarted = false, FBlanksCut = false, FOverflow = false;
    char FLast = 0;
};

// A value as the file holds it, in its bytes: blanks at either end dropped, the first
// kMaxValueBytes kept.
struct TRawValue {
    std::string Bytes;
    bool Cut = false;  // the value is longer than the bytes kept
    char Last = 0;     // its last character
};

// The value as read: one pair of matching quotes removed, then cut to 2047 characters.
std::string CleanValue(const TRawValue& raw, std::size_t reading)
{
    const std::string decoded = DecodedAs(reading, raw.Bytes);
    std::string_view value = decoded;
    const bool quoted = (raw.Cut || value.size() >= 2) &&
                        (value.front() == '"' || value.front() == '\'') &&
                        raw.Last == value.front();
    if (quoted)
        value = value.substr(1, raw.Cut ? std::string_view::npos : value.size() - 2);
    // Count characters, not bytes: the text is UTF-8 and a character is not split.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80)
            continue;
        if (characters++ == kMaxValueLength)
            return std::string(value.substr(0, i));
    }
    return std::string(value);
}

// Reads the lines of a settings file as they come, block by block, and keeps the values of
// the keys asked for in the first section of the name asked for, under both readings.
class TSectionScanner {
public:
    TSectionScanner(const std::string& section, const std::vector<std::string>& keys)
        : FSection(FoldName(section)),
          FName(FSection.size()),
          FValue(kMaxValueBytes)
    {
        std::size_t longestKey = 0;
        for (const std::string& key : keys) {
            FKeys.push_back(FoldName(key));
            longestKey = std::max(longestKey, key.size());
        }
        FKey = TTrimmedText(longestKey);
        for (auto& values : FValues)
            values.resize(keys.size());
    }

    void Feed(const char* p, const char* const end);
    // The end of the file ends its last line.
    void Finish()
    {
        if (FState == TState::Header)
            EndHeader();
        else if (FState == TState::Value)
            EndValue();
        FState = TState::LineStart;
    }

    const std::optional<TRawValue>& Value(std::size_t reading, std::size_t key) const
    {
        return FValues[reading][key];
    }

private:
    enum class TState { LineStart, Skip, Header, Key, Value };

    bool InSection() const { return FInSection[kUtf8] || FInSection[kCp1251]; }
    // The end of the line from `p` on, within the block: CR or LF, or the block's end.
    const char* LineEnd(const char* p, const char* end);
    void EndHeader();
    bool StartValue();  // false when the line's key is none of those asked for
    void EndValue();

    std::string FSection;            // folded
    std::vector<std::string> FKeys;  // folded
    TState FState = TState::LineStart;
    TTrimmedText FName, FKey{0}, FValue;
    std::array<bool, kReadings> FInSection{}, FSectionSeen{};
    std::array<std::ptrdiff_t, kReadings> FTarget{};  // the key that the line holds, or -1
    std::array<std::vector<std::optional<TRawValue>>, kReadings> FValues;
    // The next CR and LF in the block, found once for all the lines up to them.
    const char* FNextCr = nullptr;
    const char* FNextLf = nullptr;
};

const char* TSectionScanner::LineEnd(const char* p, const char* end)
{
    const auto next = [&](const char*& cached, char c) {
        if (!cached || cached < p) {
            const void* found = std::memchr(p, c, std::size_t(end - p));
            cached = found ? static_cast<const char*>(found) : end;
        }
    };
    next(FNextCr, '\r');
    next(FNextLf, '\n');
    return std::min(FNextCr, FNextLf);
}

void TSectionScanner::Feed(const char* p, const char* const end)
{
    FNextCr = FNextLf = nullptr;
    while (p != end) {
        const char c = *p;
        switch (FState) {
        case TState::LineStart:
            if (IsLineEnd(c) || IsBlank(c)) {
                ++p;
            } else if (c == '[') {
                FName.Clear();
                FState = TState::Header;
                ++p;
            } else if (c != ';' && InSection()) {
                FKey.Clear();
                FState = TState::Key;
            } else {
                FState = TState::Skip;  // a comment, or a line outside the section
            }
            break;
        case TState::Skip:
            p = LineEnd(p, end);
            if (p != end) {
                FState = TState::LineStart;
                p += *p == '\r' && p + 1 != end && p[1] == '\n' ? 2 : 1;
            }
            break;
        case TState::Header:
            ++p;
            if (c == ']' || IsLineEnd(c)) {
                EndHeader();
                FState = c == ']' ? TState::Skip : TState::LineStart;
                break;
            }
            FName.Add(c);
            if (FName.Overflow()) {  // longer than the name asked for
                EndHeader();
                FState = TState::Skip;
            }
            break;
        case TState::Key:
            ++p;
            if (IsLineEnd(c)) {
                FState = TState::LineStart;  // a line without "="
            } else if (c == '=') {
                FValue.Clear();
                FState = StartValue() ? TState::Value : TState::Skip;
            } else {
                FKey.Add(c);
                if (FKey.Overflow())  // longer than any key asked for
                    FState = TState::Skip;
            }
            break;
        case TState::Value:
            if (IsLineEnd(c)) {
                EndValue();
                FState = TState::LineStart;
                ++p;
            } else if (FValue.Overflow()) {
                const char* const lineEnd = LineEnd(p, end);
                FValue.SkipRun(p, lineEnd);
                p = lineEnd;
            } else {
                FValue.Add(c);
                ++p;
            }
            break;
        }
    }
}

void TSectionScanner::EndHeader()
{
    for (std::size_t reading = 0; reading < kReadings; ++reading) {
        const bool match =
            !FName.Overflow() && MatchesFolded(DecodedAs(reading, FName.Text()), FSection);
        // Any section line ends the section; only the first of the name starts it.
        FInSection[reading] = match && !FSectionSeen[reading];
        FSectionSeen[reading] = FSectionSeen[reading] || match;
    }
}

bool TSectionScanner::StartValue()
{
    bool any = false;
    for (std::size_t reading = 0; reading < kReadings; ++reading) {
        FTarget[reading] = -1;
        if (!FInSection[reading] || FKey.Text().empty())
            continue;
        const std::string key = DecodedAs(reading, FKey.Text());
        for (std::size_t i = 0; i < FKeys.size(); ++i) {
            // The first key of a name wins.
            if (!FValues[reading][i] && MatchesFolded(key, FKeys[i])) {
                FTarget[reading] = std::ptrdiff_t(i);
                any = true;
                break;
            }
        }
    }
    return any;
}

void TSectionScanner::EndValue()
{
    for (std::size_t reading = 0; reading < kReadings; ++reading)
        if (FTarget[reading] >= 0)
            FValues[reading][std::size_t(FTarget[reading])] =
                TRawValue{FValue.Text(), FValue.Overflow(), FValue.Last()};
}

// The length of an unfinished UTF-8 sequence at the end of `bytes`: its lead byte and the
// continuation bytes that follow it, when fewer than the lead byte announces.
std::size_t UnfinishedSequence(std::string_view bytes)
{
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// True when every byte is below 128. No early exit: the loop runs on the vector units.
bool IsAscii(std::string_view bytes)
{
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Feeds the whole file to `scanner`; returns whether its bytes are well-formed UTF-8 (after
// a byte order mark, which is not fed). Throws EInOutError when the file cannot be read.
bool Scan(TReadOnlyFile& file, std::size_t blockSize, TSectionScanner& scanner)
{
    // A sequence that a block cuts is carried to the front of the next one for the check.
    constexpr std::size_t kCarry = 3;
    const std::size_t room = std::max(blockSize, kUtf8ByteOrderMark.size());
    const auto buffer = std::make_unique_for_overwrite<char[]>(kCarry + room);
    char* const blockStart = buffer.get() + kCarry;
    std::size_t carried = 0;
    bool utf8 = true, first = true;
    for (;;) {
        std::size_t count = file.Read(blockStart, blockSize);
        const char* begin = blockStart;
        if (first) {  // enough of the file to see a byte order mark
            first = false;
            for (std::size_t more = count; more > 0 && count < kUtf8ByteOrderMark.size();
                 count += more)
                more = file.Read(blockStart + count, std::min(blockSize, room - count));
            if (std::string_view(begin, count).starts_with(kUtf8ByteOrderMark)) {
                begin += kUtf8ByteOrderMark.size();
                count -= kUtf8ByteOrderMark.size();
                if (count == 0)
                    continue;  // nothing after it yet
            }
        }
        const char* const end = begin + count;
        scanner.Feed(begin, end);
        if (utf8) {
            const char* const checkFrom = begin - carried;
            const std::string_view block(checkFrom, std::size_t(end - checkFrom));
            carried = count == 0 ? 0 : UnfinishedSequence(block);
            const std::string_view complete = block.substr(0, block.size() - carried);
            utf8 = IsAscii(complete) || Encoding::IsValidUtf8(complete);
            std::memmove(buffer.get() + kCarry - carried, end - carried, carried);
        }
        if (count == 0)
            break;
    }
    scanner.Finish();
    return utf8;
}

}  // namespace

TIniFile::TIniFile(const std::string& path, const std::string& section,
                   std::vector<std::string> keys, std::size_t blockSize)
    : FKeys(std::move(keys)),
      FValues(FKeys.size())
{
    TSectionScanner scanner(section, FKeys);
    bool utf8 = true;
    try {
        TReadOnlyFile file(path, TReadOnlyFile::TWriters::Allowed);
        utf8 = Scan(file, std::max<std::size_t>(blockSize, 1), scanner);
    } catch (const EInOutError&) {
        return;  // a missing file, or one that cannot be read to its end, reads as empty
    }
    const std::size_t reading = utf8 ? kUtf8 : kCp1251;
    for (std::size_t i = 0; i < FKeys.size(); ++i)
        if (const std::optional<TRawValue>& raw = scanner.Value(reading, i))
            FValues[i] = CleanValue(*raw, reading);
}

std::string TIniFile::ReadString(const std::string& key, const std::string& defaultValue) const
{
    for (std::size_t i = 0; i < FKeys.size(); ++i)
        if (FKeys[i] == key)
            return FValues[i] ? *FValues[i] : defaultValue;
    return defaultValue;
}

int32_t TIniFile::ReadInteger(const std::string& key, int32_t defaultValue) const
{
    int32_t value = 0;
    return TextUtil::TryStrToInt(ReadString(key, ""), value) ? value : defaultValue;
}
