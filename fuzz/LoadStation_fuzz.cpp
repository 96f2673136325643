// The settings reader (TIniFile) and Station::LoadStation on any file contents.
//
// Checked:
// - LoadStation agrees with ReadString of StLat, StLong, StHeight and Zone in "Станция" and
//   TextUtil::TryParseFloat / TryStrToInt of those values: its result, the value of each
//   coordinate up to the first that fails (that one holding the failure value), the old
//   values after it, and Zone (3 when missing or invalid, untouched after a failure);
// - ReadString: a key is either found (the same text whatever the default) or gives the
//   default; a found value is well-formed UTF-8, holds no line end, has at most 2047
//   characters and stands in the file's text; names match without regard to letter case,
//   Cyrillic included; ReadInteger is TryStrToInt of ReadString with its default;
// - the encoding does not change what is read: the file's text written back as UTF-8 (with a
//   byte order mark) reads the same values.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "ephemeris/SunPos.h"
#include "fuzz/FuzzSupport.h"
#include "panel/Station.h"
#include "platform/IniFile.h"
#include "text/Encoding.h"
#include "text/TextUtil.h"

namespace {

constexpr const char* kKeys[] = {"StLat", "StLong", "StHeight", "Zone"};
constexpr const char* kUpperSection = "СТАНЦИЯ";
constexpr const char* kLowerSection = "станция";
constexpr const char* kMissing = "\x01missing";  // a default that no value can equal

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The file's text as the reader sees it: UTF-8 after an optional byte order mark when that
// is well-formed, Windows-1251 otherwise.
std::string TextOf(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return Encoding::IsValidUtf8(bytes) ? std::string(bytes) : Encoding::Cp1251ToUtf8(bytes);
}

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

void CheckReadString(const TIniFile& settings, const std::string& text, const char* key,
                     const std::function<std::string()>& context)
{
    const std::string value = settings.ReadString(Station::kSection, key, "");
    const std::string other = settings.ReadString(Station::kSection, key, kMissing);
    const auto where = [&] {
        return context() + ", key " + key + ", value " + Fuzz::Quoted(value);
    };
    FUZZ_CHECK(other == value || (value.empty() && other == kMissing), where());
    FUZZ_CHECK(settings.ReadString(kUpperSection, Upper(key), "") == value, where());
    FUZZ_CHECK(settings.ReadString(kLowerSection, Lower(key), "") == value, where());
    if (other == kMissing)
        return;

    FUZZ_CHECK(Encoding::IsValidUtf8(value), where());
    FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos, where());
    FUZZ_CHECK(CharacterCount(value) <= 2047, where());
    FUZZ_CHECK(text.find(value) != std::string::npos, where() + ": not in the file's text");

    int32_t integer = 0;
    const int32_t expected = TextUtil::TryStrToInt(value, integer) ? integer : 42;
    FUZZ_CHECK(settings.ReadInteger(Station::kSection, key, 42) == expected, where());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = SettingsFile().Write(bytes);
    const auto context = [&] { return "file " + Fuzz::Quoted(bytes); };

    // LoadStation, from values that no file gives.
    constexpr double kOld[3] = {-1111.5, -2222.5, -3333.5};
    constexpr int32_t kOldZone = -77;
    double* const station[3] = {&SunPos::StationLat, &SunPos::StationLong, &SunPos::StationHeight};
    for (int i = 0; i < 3; ++i)
        *station[i] = kOld[i];
    int32_t zone = kOldZone;
    const bool loaded = Station::LoadStation(path, zone);

    const TIniFile settings(path);
    bool allRead = true;
    for (int i = 0; i < 3; ++i) {
        const auto where = [&] { return context() + ", key " + kKeys[i]; };
        if (!allRead) {
            FUZZ_CHECK(SameBits(*station[i], kOld[i]), where() + ": written after a failure");
            continue;
        }
        double expected = 0;
        allRead =
            TextUtil::TryParseFloat(settings.ReadString(Station::kSection, kKeys[i], ""), expected);
        FUZZ_CHECK(SameBits(*station[i], expected), where());
    }
    FUZZ_CHECK(loaded == allRead, context());
    if (allRead) {
        int32_t expectedZone = 0;
        if (!TextUtil::TryStrToInt(settings.ReadString(Station::kSection, "Zone", ""),
                                   expectedZone))
            expectedZone = Station::kDefaultZone;
        FUZZ_CHECK(zone == expectedZone, context() + ", Zone " + std::to_string(zone));
    } else {
        FUZZ_CHECK(zone == kOldZone, context() + ": Zone written after a failure");
    }

    const std::string text = TextOf(bytes);
    for (const char* key : kKeys)
        CheckReadString(settings, text, key, context);

    // With a byte order mark of its own, so that one the text begins with is kept as text.
    const TIniFile utf8Settings(Utf8SettingsFile().Write("\xEF\xBB\xBF" + text));
    for (const char* key : kKeys)
        FUZZ_CHECK(utf8Settings.ReadString(Station::kSection, key, kMissing) ==
                       settings.ReadString(Station::kSection, key, kMissing),
                   context() + ", key " + key + ": differs when read as UTF-8");
    return 0;
}
