// SPDX-License-Identifier: GPL-3.0-or-later
// The settings reader (TIniFile) and Station::LoadStation on any file contents, against a
// reference model of the settings-file rules written plainly here: the whole text decoded at
// once, split into lines, names compared as lists of code points folded by their own table.
//
// Checked:
// - TIniFile gives the model's value of StLat, StLong, StHeight and Zone in "Станция", asked
//   in any letter case, with the default block size and with a block of 1 to 70 bytes
//   (chosen from the input), so that block ends fall anywhere;
// - LoadStation agrees with the model's values through TextUtil::TryParseFloat and
//   TryStrToInt: its result, the value of each coordinate up to the first that fails (that
//   one holding the failure value), the old values after it, and Zone (3 when missing or
//   invalid, untouched after a failure);
// - a found value is well-formed UTF-8 with at most 2047 characters;
// - the file's text written back as UTF-8 (with a byte order mark) reads the same values.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ephemeris/SunPos.h"
#include "fuzz/FuzzSupport.h"
#include "platform/IniFile.h"
#include "recording/Station.h"
#include "text/Encoding.h"
#include "text/TextUtil.h"

namespace {

const std::vector<std::string> kKeys = {"StLat", "StLong", "StHeight", "Zone"};
const std::vector<std::string> kUpperKeys = {"STLAT", "STLONG", "STHEIGHT", "ZONE"};
constexpr const char* kUpperSection = "СТАНЦИЯ";
constexpr const char* kMissing = "\x01missing";  // a default that no value can equal

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- The model ------------------------------------------------------------------------------

// The code points of well-formed UTF-8.
std::u32string CodePoints(std::string_view utf8)
{
    std::u32string points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            point = point << 6 | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        points += point;
        i += std::size_t(length);
    }
    return points;
}

// Lower case of the letters that the settings file may hold: Latin A-Z, Cyrillic А-Я, the
// Ѐ-Џ row and Ґ.
char32_t Lower(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 32;
    if (c >= 0x0400 && c <= 0x040F)
        return c + 80;
    if (c == 0x0490)
        return 0x0491;
    return c;
}

bool SameName(std::string_view a, std::string_view b)
{
    std::u32string x = CodePoints(a), y = CodePoints(b);
    for (char32_t& c : x)
        c = Lower(c);
    for (char32_t& c : y)
        c = Lower(c);
    return x == y;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The value of `key` in the first section named `section`, as the rules give it.
std::optional<std::string> ModelValue(std::string_view bytes, std::string_view section,
                                      std::string_view key)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const std::string text =
        Encoding::IsValidUtf8(bytes) ? std::string(bytes) : Encoding::Cp1251ToUtf8(bytes);

    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            lines.push_back(std::string_view(text).substr(start, i - start));
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }

    enum { kBefore, kInside, kAfter } where = kBefore;
    for (const std::string_view raw : lines) {
        const std::string_view line = Trimmed(raw);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::string_view name = line.substr(1);
            name = name.substr(0, name.find(']'));
            if (where == kInside)
                where = kAfter;  // the first section of the name is the only one read
            else if (where == kBefore && SameName(Trimmed(name), section))
                where = kInside;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (where != kInside || equals == std::string_view::npos)
            continue;
        const std::string_view name = Trimmed(line.substr(0, equals));
        if (name.empty() || !SameName(name, key))
            continue;
        std::string_view value = Trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        const std::u32string points = CodePoints(value);
        if (points.size() <= 2047)
            return std::string(value);
        std::size_t bytesOf2047 = 0;  // the first 2047 characters
        for (std::size_t n = 0; n < 2047; ++n) {
            const auto lead = static_cast<unsigned char>(value[bytesOf2047]);
            bytesOf2047 += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        }
        return std::string(value.substr(0, bytesOf2047));
    }
    return std::nullopt;
}

// ---- The checks -----------------------------------------------------------------------------

Fuzz::TMemoryFile& SettingsFile()
{
    static Fuzz::TMemoryFile file("settings");
    return file;
}

Fuzz::TMemoryFile& Utf8SettingsFile()
{
    static Fuzz::TMemoryFile file("settings-utf8");
    return file;
}

std::string Shown(const std::optional<std::string>& value)
{
    return value ? Fuzz::Quoted(*value) : std::string("missing");
}

uint32_t Hash(std::string_view bytes)
{
    uint32_t hash = 2166136261u;
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = SettingsFile().Write(bytes);
    const auto context = [&] { return "file " + Fuzz::Quoted(bytes); };

    std::vector<std::optional<std::string>> model;
    for (const std::string& key : kKeys)
        model.push_back(ModelValue(bytes, Station::kSection, key));

    const std::size_t smallBlock = 1 + Hash(bytes) % 70;
    const TIniFile settings(path, Station::kSection, kKeys);
    const TIniFile small(path, Station::kSection, kKeys, smallBlock);
    const TIniFile upper(path, kUpperSection, kUpperKeys);
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        // A key is missing when it gives either default, whatever the file holds.
        const std::string value = settings.ReadString(kKeys[i], kMissing);
        const bool missing = value == kMissing && settings.ReadString(kKeys[i], "") == "";
        const std::optional<std::string> read =
            missing ? std::nullopt : std::optional<std::string>(value);
        const auto where = [&] {
            return context() + ", key " + kKeys[i] + ": read " + Shown(read) + ", model " +
                   Shown(model[i]);
        };
        FUZZ_CHECK(read == model[i], where());
        FUZZ_CHECK(small.ReadString(kKeys[i], kMissing) == value,
                   where() + "; differs with blocks of " + std::to_string(smallBlock));
        FUZZ_CHECK(upper.ReadString(kUpperKeys[i], kMissing) == value, where() + "; upper case");
        if (read)
            FUZZ_CHECK(Encoding::IsValidUtf8(*read) && CodePoints(*read).size() <= 2047, where());
    }

    // LoadStation, from values that no file gives.
    constexpr double kOld[3] = {-1111.5, -2222.5, -3333.5};
    constexpr int32_t kOldZone = -77;
    double* const station[3] = {&SunPos::StationLat, &SunPos::StationLong, &SunPos::StationHeight};
    for (int i = 0; i < 3; ++i)
        *station[i] = kOld[i];
    int32_t zone = kOldZone;
    const bool loaded = Station::LoadStation(path, zone);
    bool allRead = true;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto where = [&] { return context() + ", key " + kKeys[i]; };
        if (!allRead) {
            FUZZ_CHECK(SameBits(*station[i], kOld[i]), where() + ": written after a failure");
            continue;
        }
        double expected = 0;
        allRead = TextUtil::TryParseFloat(model[i].value_or(""), expected);
        FUZZ_CHECK(SameBits(*station[i], expected), where());
    }
    FUZZ_CHECK(loaded == allRead, context());
    if (allRead) {
        int32_t expectedZone = 0;
        if (!TextUtil::TryStrToInt(model[3].value_or(""), expectedZone))
            expectedZone = Station::kDefaultZone;
        FUZZ_CHECK(zone == expectedZone, context() + ", Zone " + std::to_string(zone));
    } else {
        FUZZ_CHECK(zone == kOldZone, context() + ": Zone written after a failure");
    }

    // With a byte order mark of its own, so that one the text begins with is kept as text.
    std::string_view body = bytes;
    if (body.starts_with("\xEF\xBB\xBF"))
        body.remove_prefix(3);
    const std::string text =
        Encoding::IsValidUtf8(body) ? std::string(body) : Encoding::Cp1251ToUtf8(body);
    const TIniFile utf8Settings(Utf8SettingsFile().Write("\xEF\xBB\xBF" + text), Station::kSection,
                                kKeys);
    for (const std::string& key : kKeys)
        FUZZ_CHECK(utf8Settings.ReadString(key, kMissing) == settings.ReadString(key, kMissing),
                   context() + ", key " + key + ": differs when read as UTF-8");
    return 0;
}
