// Reader of the settings file: an INI text in Windows-1251 (UTF-8 accepted too).
//
// The file is read as UTF-8 when its bytes are well-formed UTF-8 (after an optional byte
// order mark), otherwise as Windows-1251. Lines end at CR LF, LF or CR. A line "[name]" starts
// a section; "key=value" lines belong to the section above them, and those before the first
// section belong to none and are never read. Lines whose first non-blank is ";" and lines
// without "=" are ignored. As with Windows' own profile functions, the first one wins: a later
// section of a name already seen is skipped whole, and so is a later key of the same name
// within a section. Blanks are spaces and tabs. A value is cut to 2047 characters after its
// blanks and quotes are removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // Reads the whole file at once; a missing or unreadable file reads as empty.
    explicit TIniFile(const std::string& path);

    // The value of `key` in `section` (names compared without regard to letter case,
    // Cyrillic included), blanks around it dropped, one pair of matching quotes removed,
    // at most 2047 characters; `defaultValue` when the file, section or key is missing.
    // Names and the result are UTF-8.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // The value converted with TextUtil::TryStrToInt; `defaultValue` when that fails.
    int32_t ReadInteger(const std::string& section, const std::string& key,
                        int32_t defaultValue) const;

private:
    struct TSpan {  // a part of FText
        std::size_t Offset = 0, Length = 0;
    };
    struct TSection {
        TSpan Name;
        std::size_t FirstEntry = 0, EndEntry = 0;  // its entries in FEntries
    };
    struct TEntry {
        TSpan Key, Value;
    };

    void Parse();
    std::string_view View(TSpan span) const;

    std::string FText;                // the file's text in UTF-8
    std::vector<TSection> FSections;  // in file order, a repeated name included
    std::vector<TEntry> FEntries;
};
