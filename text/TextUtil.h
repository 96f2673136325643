// Text and number helpers shared by the whole program. Text is std::string of 8-bit bytes;
// positions count from 1.
#pragma once

#include <cstdint>
#include <string>

namespace TextUtil {

// The file's name without directory and without its last extension.
std::string FileNameNoExt(const std::string& path);
// Position of the last occurrence of `sub` in `s`; length of `s` plus 1 when none.
int LastSubstrPos(const std::string& sub, const std::string& s);
// Position of the last occurrence of `c` in `s`; 0 when none.
int LastCharPos(char c, const std::string& s);
// True when the whole of `s` is a valid number; `value` is written on failure too.
bool TryParseFloat(const std::string& s, double& value);
// `value` in fixed-point notation with `decimals` decimals, right-aligned in `width`.
std::string FloatToFixed(double value, int width, int decimals);
// The integer conversion used for Zone, file-name fields and tolerances.
bool TryStrToInt(const std::string& s, int32_t& value);

}  // namespace TextUtil
