// SPDX-License-Identifier: GPL-3.0-or-later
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
//
// The file is read once, as a stream: only the values of the keys asked for are kept, so
// memory stays small for a file of any size or a line of any length. It must be a regular
// file: anything else (a FIFO, a device) reads as a missing file, and so does a file that
// cannot be read to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TIniFile {
public:
    static constexpr std::size_t kDefaultBlockSize = std::size_t(1) << 16;

    // Reads the values of `keys` in `section` of the file at `path` (names compared without
    // regard to letter case, Cyrillic included; UTF-8). `blockSize` is the size of one read;
    // tests pass small sizes to cross block ends.
    TIniFile(const std::string& path, const std::string& section, std::vector<std::string> keys,
             std::size_t blockSize = kDefaultBlockSize);

    // The value of `key`, one of the keys read: blanks around it dropped, one pair of matching
    // quotes removed, at most 2047 characters, UTF-8; `defaultValue` when the file, section or
    // key is missing (or `key` was not among those read).
    std::string ReadString(const std::string& key, const std::string& defaultValue) const;
    // The value converted with TextUtil::TryStrToInt; `defaultValue` when that fails.
    int32_t ReadInteger(const std::string& key, int32_t defaultValue) const;

private:
    std::vector<std::string> FKeys;  // as asked
    std::vector<std::optional<std::string>> FValues;
};
