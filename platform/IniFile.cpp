#include "platform/IniFile.h"

#include "text/Encoding.h"
#include "text/TextUtil.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr std::size_t kMaxValueLength = 2047;  // characters, as the settings reader's buffer
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string ReadWholeFile(const std::string& path)
{
    std::string bytes;
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file)
        return bytes;
    std::string chunk(std::size_t(1) << 16, '\0');
    // A directory or unreadable file stops the loop at the first read.
    while (file.read(chunk.data(), std::streamsize(chunk.size())) || file.gcount() > 0)
        bytes.append(chunk.data(), std::size_t(file.gcount()));
    return bytes;
}

// The file's text in UTF-8.
std::string DecodeText(std::string bytes)
{
    std::string_view text = bytes;
    if (text.starts_with(kUtf8ByteOrderMark))
        text.remove_prefix(kUtf8ByteOrderMark.size());
    if (!Encoding::IsValidUtf8(text))
        return Encoding::Cp1251ToUtf8(text);
    bytes.erase(0, bytes.size() - text.size());
    return bytes;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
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

// The value as read: one pair of matching quotes removed, then cut to 2047 characters.
std::string_view CleanValue(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() <= kMaxValueLength)
        return value;
    // Count characters, not bytes: the text is UTF-8 and a character is not split.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80)
            continue;
        if (characters++ == kMaxValueLength)
            return value.substr(0, i);
    }
    return value;
}

}  // namespace

TIniFile::TIniFile(const std::string& path) : FText(DecodeText(ReadWholeFile(path)))
{
    Parse();
}

std::string_view TIniFile::View(TSpan span) const
{
    return std::string_view(FText).substr(span.Offset, span.Length);
}

void TIniFile::Parse()
{
    const std::string_view text = FText;
    const auto spanOf = [&](std::string_view part) {
        return TSpan{std::size_t(part.data() - text.data()), part.size()};
    };
    const char* lineStart = text.data();
    const char* const end = text.data() + text.size();
    while (lineStart < end) {
        // Lines end at CR LF, LF or CR.
        const char* lineEnd = lineStart;
        while (lineEnd != end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        const std::string_view line = Trim({lineStart, std::size_t(lineEnd - lineStart)});
        const bool crLf =
            lineEnd != end && *lineEnd == '\r' && lineEnd + 1 != end && lineEnd[1] == '\n';
        lineStart = lineEnd + (crLf ? 2 : 1);

        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            const std::string_view name =
                line.substr(1, close == std::string_view::npos ? close : close - 1);
            if (!FSections.empty())
                FSections.back().EndEntry = FEntries.size();
            FSections.push_back({spanOf(Trim(name)), FEntries.size(), FEntries.size()});
            continue;
        }
        if (FSections.empty())
            continue;  // before the first section: belongs to none
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, equals));
        if (key.empty())
            continue;
        FEntries.push_back({spanOf(key), spanOf(CleanValue(Trim(line.substr(equals + 1))))});
    }
    if (!FSections.empty())
        FSections.back().EndEntry = FEntries.size();
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const
{
    const std::string foldedSection = FoldName(section);
    const std::string foldedKey = FoldName(key);
    // The first section of the name is the one read, and in it the first key of the name.
    for (const TSection& candidate : FSections) {
        if (!MatchesFolded(View(candidate.Name), foldedSection))
            continue;
        for (std::size_t i = candidate.FirstEntry; i < candidate.EndEntry; ++i)
            if (MatchesFolded(View(FEntries[i].Key), foldedKey))
                return std::string(View(FEntries[i].Value));
        break;
    }
    return defaultValue;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t defaultValue) const
{
    int32_t value = 0;
    return TextUtil::TryStrToInt(ReadString(section, key, ""), value) ? value : defaultValue;
}
