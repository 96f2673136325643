// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include "text/Encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Checks how TIniFile turns the bytes of a settings file into values, from ordinary lines to
// random garbage and files of ten megabytes. Write puts bytes into the test's own directory and
// returns the path; Read goes on to open that path for one section and one key. A reader is built
// with the section and the keys it will be asked for, and then queried by ReadString or
// ReadInteger with a default. The text below is the default in most lookups, so that an absent key
// can be told from an empty value.
const std::string kMissing = "<missing>";
// "Станция" in Windows-1251 and lower-case "станция" in Windows-1251.
const std::string kStationCp1251 = "\xD1\xF2\xE0\xED\xF6\xE8\xFF";
// Differs from the name above in its first byte: 0xD1 is the capital and 0xF1 the small letter,
// 0x20 apart like the rest of А to Я in this code page.
const std::string kStationLowerCp1251 = "\xF1\xF2\xE0\xED\xF6\xE8\xFF";

// Each test writes its settings files as bytes into a directory of its own.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps simultaneous runs apart, and the test's name keeps apart the tests
        // of one process.
        FDir = fs::temp_directory_path() /
               ("varn-ini-" + std::to_string(getpid()) + "-" + info->name());
        // Process ids are reused, so a run that was killed before TearDown may have left files
        // under this very name.
        fs::remove_all(FDir);
        fs::create_directories(FDir);
    }
    void TearDown() override { fs::remove_all(FDir); }

    // A second call with the same name replaces the file, so a reader must be built before the
    // next Write if it is to see the earlier bytes.
    std::string Write(const std::string& bytes, const std::string& name = "VARNL.INI")
    {
        const fs::path path = FDir / name;
        // Binary mode keeps CR, LF and the Windows-1251 bytes as given. The stream is a temporary,
        // closed at the end of this statement, so the bytes are flushed before a reader opens the
        // path.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path.string();
    }

    std::string Read(const std::string& bytes, const std::string& section, const std::string& key)
    {
        // The key is passed twice: in the list given to the constructor and as the name looked up.
        return TIniFile(Write(bytes), section, {key}).ReadString(key, kMissing);
    }

    fs::path FDir;
};

// One row of the table below: File is the whole content, and What names the row when it fails.
struct TReadCase {
    const char* What;
    std::string File, Section, Key, Expected;
};

TEST_F(IniFileTest, ReadsByTheSettingsFileRules)
{
    // Ends in CR LF while most rows go on with LF, so those files mix both line ends.
    const std::string station = "[Станция]\r\n";
    // Names match without regard to case, and the first match wins. In "first key wins" stlat=2
    // repeats StLat=1, so 1 comes back. In "repeated section skipped whole" StLong stands only
    // under the second [Станция], so the default comes back and not 2.
    const TReadCase cases[] = {
        {"plain", station + "StLat=55.75\r\n", "Станция", "StLat", "55.75"},
        {"section case", "[СТАНЦИЯ]\nStLat=1\n", "станция", "StLat", "1"},
        {"mixed section case", "[сТаНцИя]\nStLat=1\n", "Станция", "StLat", "1"},
        {"key case", station + "STLAT=1\n", "Станция", "stlat", "1"},
        {"Cyrillic key case", "[Ёлка]\nКлюч=1\n", "ёЛКА", "КЛЮЧ", "1"},
        {"other Cyrillic letters", "[ЎЄІЇҐЃЂЉЊЋЌЏЅЈ]\nk=1\n", "ўєіїґѓђљњћќџѕј", "K", "1"},
        {"Latin and Cyrillic differ", "[Станция]\nStLat=1\n", "Cтанция", "StLat", kMissing},
        {"blanks around key and value", station + " \tStLat \t= \t55.75 \t\r\n", "Станция", "StLat",
         "55.75"},
        {"blanks in section line", " [ Станция ] \nStLat=1\n", "Станция", "StLat", "1"},
        {"text after the bracket", "[Станция] ; site\nStLat=1\n", "Станция", "StLat", "1"},
        {"blanks inside a key", station + "St Lat=1\n", "Станция", "St Lat", "1"},
        {"single quotes", station + "StLat='55.75'\n", "Станция", "StLat", "55.75"},
        {"double quotes", station + "StLat=\"55.75\"\n", "Станция", "StLat", "55.75"},
        {"quotes after blanks", station + "StLat=  '55.75'  \n", "Станция", "StLat", "55.75"},
        {"blanks inside quotes stay", station + "StLat=' 55.75 '\n", "Станция", "StLat", " 55.75 "},
        {"one pair only", station + "StLat=''55''\n", "Станция", "StLat", "'55'"},
        {"unmatched quotes stay", station + "StLat='55.75\"\n", "Станция", "StLat", "'55.75\""},
        {"a lone quote stays", station + "StLat='\n", "Станция", "StLat", "'"},
        {"empty quotes", station + "StLat=''\n", "Станция", "StLat", ""},
        {"empty value is no default", station + "StLat=\n", "Станция", "StLat", ""},
        {"equals in the value", station + "StLat=a=b\n", "Станция", "StLat", "a=b"},
        {"missing key", station + "StLong=1\n", "Станция", "StLat", kMissing},
        {"missing section", "[Other]\nStLat=1\n", "Станция", "StLat", kMissing},
        {"key of the next section", station + "[Other]\nStLat=1\n", "Станция", "StLat", kMissing},
        {"keys before any section", "StLat=1\n" + station, "Станция", "StLat", kMissing},
        {"no section is no name", "StLat=1\n" + station, "", "StLat", kMissing},
        {"comment line", station + ";StLat=1\n", "Станция", "StLat", kMissing},
        {"indented comment", station + "  ; StLat=1\nStLat=2\n", "Станция", "StLat", "2"},
        {"line without equals", station + "StLat\n", "Станция", "StLat", kMissing},
        {"empty key", station + "=1\n", "Станция", "", kMissing},
        {"first key wins", station + "StLat=1\nstlat=2\n", "Станция", "StLat", "1"},
        {"first section wins", station + "StLat=1\n[станция]\nStLat=2\n", "Станция", "StLat", "1"},
        {"repeated section skipped whole", station + "StLat=1\n[Other]\n" + station + "StLong=2\n",
         "Станция", "StLong", kMissing},
        {"LF endings", "[Станция]\nStLat=1\nStLong=2\n", "Станция", "StLong", "2"},
        {"CR endings", "[Станция]\rStLat=1\rStLong=2\r", "Станция", "StLong", "2"},
        {"mixed endings", "[Станция]\r\n\rStLat=1\n\r\nStLong=2", "Станция", "StLong", "2"},
        {"CR ends the value", station + "StLat=1\r2\n", "Станция", "StLat", "1"},
        {"no line end at the end", "[Станция]\nStLat=55.75", "Станция", "StLat", "55.75"},
        {"unclosed section line", "[Станция\nStLat=1\n", "Станция", "StLat", "1"},
        {"name with a line break", station + "StLat=1\n", "Станция", "StLat\nx", kMissing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.File, c.Section, c.Key), c.Expected) << c.What;
}

TEST_F(IniFileTest, MissingOrUnreadableFileReadsAsDefaults)
{
    const TIniFile missing((FDir / "absent.ini").string(), "Станция", {"StLat", "Zone"});
    EXPECT_EQ(missing.ReadString("StLat", "d"), "d");
    EXPECT_EQ(missing.ReadInteger("Zone", 3), 3);
    // On POSIX systems a directory can often be opened for reading and fails at the first read,
    // which is a different failure from the absent file above.
    const TIniFile directory(FDir.string(), "Станция", {"StLat"});
    EXPECT_EQ(directory.ReadString("StLat", ""), "");
    EXPECT_EQ(TIniFile(Write(""), "Станция", {"StLat"}).ReadString("StLat", "d"), "d");
}

TEST_F(IniFileTest, FindsTheCyrillicSectionInWindows1251AndUtf8)
{
    struct TEncodingCase {
        const char* What;
        std::string File;
    };
    // The name looked up stays in UTF-8 while the files differ. In the first row 0xD1 would start
    // a two-byte UTF-8 character, but 0xF2 cannot continue one, so those bytes are not UTF-8. In
    // the last row the mark stands before the bracket and must not hide the section line.
    const TEncodingCase cases[] = {
        {"Windows-1251", "[" + kStationCp1251 + "]\r\nStLat=55.75\r\n"},
        {"Windows-1251, other case", "[" + kStationLowerCp1251 + "]\r\nstlat=55.75\r\n"},
        {"UTF-8", "[Станция]\nStLat=55.75\n"},
        {"UTF-8 with byte order mark", "\xEF\xBB\xBF[Станция]\r\nStLat=55.75\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.File, "Станция", "StLat"), "55.75") << c.What;
}

TEST_F(IniFileTest, Windows1251ValuesAndNamesComeBackInUtf8)
{
    // [Станция] / Город=Москва / Ёж=ё, all in Windows-1251.
    const std::string file = "[" + kStationCp1251 +
                             "]\r\n\xC3\xEE\xF0\xEE\xE4=\xCC\xEE\xF1\xEA\xE2\xE0\r\n"
                             "\xA8\xE6=\xB8\r\n";
    // The names are asked for in UTF-8 and in another case than the file has. Ё needs a rule of
    // its own: its bytes 0xA8 and 0xB8 are 0x10 apart and lie outside the run of А to Я.
    const TIniFile ini(Write(file), "станция", {"ГОРОД", "ёж"});
    EXPECT_EQ(ini.ReadString("ГОРОД", kMissing), "Москва");
    EXPECT_EQ(ini.ReadString("ёж", kMissing), "ё");
    // A byte sequence that is not UTF-8 (here a lone 0xC0 "А") makes the whole file 1251.
    EXPECT_EQ(Read("[Станция]\nStLat=1\n\xC0=2\n", "Станция", "StLat"), kMissing);
    // Read as Windows-1251, the 14 UTF-8 bytes of the seven letters become 14 characters, and this
    // is the name the section then has. The byte that decides this comes after the wanted key, so
    // finding the key cannot settle the encoding.
    const std::string utf8BytesAs1251 = Encoding::Cp1251ToUtf8("Станция");  // "РЎС‚Р°..."
    EXPECT_EQ(Read("[Станция]\nStLat=1\n\xC0=2\n", utf8BytesAs1251, "StLat"), "1");
}

TEST_F(IniFileTest, ValuesAreCutTo2047Characters)
{
    const std::string station = "[Станция]\n";
    // The longest value that comes back whole. The 89 added to it below differs from the sevens,
    // so a cut in the wrong place would show.
    const std::string exact(2047, '7');
    EXPECT_EQ(Read(station + "K=" + exact + "\n", "Станция", "K"), exact);
    EXPECT_EQ(Read(station + "K=" + exact + "89\n", "Станция", "K"), exact);
    // Quotes and blanks go first, then the cut.
    EXPECT_EQ(Read(station + "K=  '" + std::string(3000, '7') + "'  \n", "Станция", "K"), exact);
    // With its quotes the text has 2049 characters, yet nothing is lost, because the quotes do not
    // count.
    EXPECT_EQ(Read(station + "K='" + exact + "'\n", "Станция", "K"), exact);
    // Characters, not bytes: a UTF-8 value is not split inside a letter.
    std::string cyrillic;
    for (int i = 0; i < 3000; ++i)
        cyrillic += "ж";
    // Each ж takes two bytes in UTF-8, so 2047 letters are 4094 bytes.
    EXPECT_EQ(Read(station + "K=" + cyrillic + "\n", "Станция", "K"), cyrillic.substr(0, 2 * 2047));
    // One byte per letter in the file, two in the result: the limit counts letters in either
    // encoding.
    const std::string cp1251Value(3000, '\xE6');  // "ж" in Windows-1251
    EXPECT_EQ(Read("[" + kStationCp1251 + "]\nK=" + cp1251Value + "\n", "Станция", "K"),
              cyrillic.substr(0, 2 * 2047));
}

TEST_F(IniFileTest, ValuesLongerThanWhatIsKeptAreCutTheSameWay)
{
    // Beyond 8 kB the reader keeps only the value's start and its last character.
    const std::string station = "[Станция]\n";
    const std::string exact(2047, '7');
    const std::string blanks(20000, ' ');
    // The closing quote stands far beyond the cut and is followed by 20000 blanks, yet it must
    // still be matched with the opening one, or the result would begin with a quote.
    EXPECT_EQ(Read(station + "K='" + std::string(10000, '7') + "'" + blanks + "\n", "Станция", "K"),
              exact);
    // The quotes differ, so the opening one stays and takes one of the 2047 places, leaving 2046
    // sevens.
    EXPECT_EQ(Read(station + "K='" + std::string(10000, '7') + "\"\n", "Станция", "K"),
              "'" + exact.substr(1));
    // The 8 at the end turns the blanks into part of the value; the cut falls among the sevens
    // before them.
    EXPECT_EQ(Read(station + "K=" + std::string(10000, '7') + blanks + "8\n", "Станция", "K"),
              exact);
    // Blanks inside a value are kept, tabs as tabs.
    EXPECT_EQ(Read(station + "K=1\t 2  \n", "Станция", "K"), "1\t 2");
}

TEST_F(IniFileTest, BlockEndsDoNotChangeWhatIsRead)
{
    // Blocks of one byte split each byte order mark, CR LF pair and two-byte letter here. The last
    // file turns to Windows-1251 at its final line, so its section must go unfound at each block
    // size.
    const std::string files[] = {
        "\xEF\xBB\xBF[Станция]\r\nStLat=55.75\r\nZone=3\r\n",
        "[" + kStationCp1251 + "]\r\nStLat=\xE6\xE6\r\n[x]\r\n",
        "[Ёлка]\r[Станция]\rStLat = 'ж ж' \rStLat=2\r",
        "StLat=1\n[Станция]\n; c\nStLat=\"" + std::string(9000, 'x') + "\" \n",
        "[Станция]\nStLat=1\n\xC0=2\n",
    };
    for (const std::string& file : files) {
        const std::string path = Write(file);
        // Read with the default block size, this is what the small blocks are compared with.
        const std::string whole =
            TIniFile(path, "Станция", {"StLat"}).ReadString("StLat", kMissing);
        for (const std::size_t block : {1, 2, 3, 4, 5, 7, 64})
            EXPECT_EQ(TIniFile(path, "Станция", {"StLat"}, block).ReadString("StLat", kMissing),
                      whole)
                << Encoding::Cp1251ToUtf8(file.substr(0, 40)) << " in blocks of " << block;
    }
    // The loop compares reads with one another, so this pins one of them to a known value.
    EXPECT_EQ(TIniFile(Write(files[0]), "Станция", {"StLat"}, 1).ReadString("StLat", kMissing),
              "55.75");
}

TEST_F(IniFileTest, ReadIntegerTakesTheIntegerConversionOrTheDefault)
{
    struct TIntegerCase {
        std::string Line;
        int32_t Expected;
    };
    // The range is that of int32_t: 2147483648 is one too large and gives the default 3, while
    // $FFFFFFFF is taken as 32 set bits and gives -1.
    const TIntegerCase cases[] = {
        {"Zone=-5", -5}, {"Zone=0x0A", 10}, {"Zone=$FFFFFFFF", -1}, {"Zone= 12 ", 12},
        {"Zone='7'", 7}, {"Zone=3.5", 3},   {"Zone=", 3},           {"Zone=2147483648", 3},
        {"Zone=abc", 3}, {"Other=1", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TIniFile(Write("[Станция]\n" + c.Line + "\n"), "Станция", {"Zone"})
                      .ReadInteger("Zone", 3),
                  c.Expected)
            << c.Line;
}

TEST_F(IniFileTest, BinaryGarbageReadsAsMissingKeys)
{
    // The standard fixes the sequence of this generator for a given seed, so each run reads the
    // same garbage.
    std::mt19937 random(20050612);
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage)
        c = char(random());
    const TIniFile ini(Write(garbage), "Станция", {"StLat", "Zone"});
    EXPECT_EQ(ini.ReadString("StLat", kMissing), kMissing);
    EXPECT_EQ(ini.ReadInteger("Zone", 3), 3);

    // After garbage (and so in Windows-1251) the section is still found.
    const std::string tail = "\r\n[" + kStationCp1251 + "]\r\nStLat=55.75\r\n";
    EXPECT_EQ(Read(garbage + tail, "Станция", "StLat"), "55.75");
}

TEST_F(IniFileTest, TenMegabyteFileReads)
{
    std::string file = "[Станция]\n";
    for (int i = 0; file.size() < 10'000'000; ++i)
        file += "Key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    // The wanted key comes after some ten million bytes, so the reader has to go through them to
    // find it.
    file += "StLat=55.75\n[Other]\n";
    const TIniFile ini(Write(file), "Станция", {"StLat", "key12345", "StLong"});
    EXPECT_EQ(ini.ReadString("StLat", kMissing), "55.75");
    EXPECT_EQ(ini.ReadString("key12345", kMissing), "value 12345");
    EXPECT_EQ(ini.ReadString("StLong", kMissing), kMissing);

    // One line of 10 MB without any line end.
    EXPECT_EQ(Read("[Станция]\nStLat=" + std::string(10'000'000, '5'), "Станция", "StLat"),
              std::string(2047, '5'));
}

TEST_F(IniFileTest, LineOfHundredThousandCharacters)
{
    const std::string longLine(100'000, 'x');
    // The long text serves in turn as a line before any section, a line without an equals sign, a
    // value and a section name.
    const std::string file = longLine + "\n[Станция]\n" + longLine + "\nStLat=" + longLine +
                             "\nStLong=37.62\n[" + longLine + "]\nStHeight=150\n";
    const TIniFile ini(Write(file), "Станция", {"StLat", "StLong", "StHeight"});
    EXPECT_EQ(ini.ReadString("StLat", kMissing), std::string(2047, 'x'));
    EXPECT_EQ(ini.ReadString("StLong", kMissing), "37.62");
    // The long section name has ended [Станция], so its StHeight does not count here.
    EXPECT_EQ(ini.ReadString("StHeight", kMissing), kMissing);
    EXPECT_EQ(TIniFile(Write(file), longLine, {"StHeight"}).ReadString("StHeight", kMissing),
              "150");
}

TEST_F(IniFileTest, ReadsTheSampleSettingsFile)
{
    const char* source = std::getenv("VARN_SOURCE_DIR");
    // Stops the test before a path is built from a null pointer, which is undefined.
    ASSERT_NE(source, nullptr) << "VARN_SOURCE_DIR is set by ctest";
    const fs::path sample = fs::path(source) / "samples" / "VARNL.INI";
    // An absent file reads as defaults, so without this check a missing sample would look like
    // wrong values.
    ASSERT_TRUE(fs::exists(sample)) << sample;
    const TIniFile ini(sample.string(), "Станция", {"StLat", "StLong", "StHeight", "Zone"});
    EXPECT_EQ(ini.ReadString("StLat", kMissing), "55.75");
    EXPECT_EQ(ini.ReadString("StLong", kMissing), "37.62");
    EXPECT_EQ(ini.ReadString("StHeight", kMissing), "150");
    // The default differs from the expected 3, so falling back to it would fail.
    EXPECT_EQ(ini.ReadInteger("Zone", 0), 3);
}

}  // namespace
