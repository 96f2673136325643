// SPDX-License-Identifier: GPL-3.0-or-later
// Text and number helpers shared by the whole program. Text is std::string of 8-bit bytes;
// positions count from 1.
#pragma once

#include <cstdint>
#include <string>

namespace TextUtil {

// The file's name without directory and without its last extension. Directories end at "\"
// or ":", and on POSIX systems also at "/".
std::string FileNameNoExt(const std::string& path);
// Position of the last occurrence of `sub` in `s`; length of `s` plus 1 when none.
int LastSubstrPos(const std::string& sub, const std::string& s);
// Position of the last occurrence of `c` in `s`; 0 when none.
int LastCharPos(char c, const std::string& s);
// True when the whole of `s` is a valid number: leading spaces, an optional sign, digits with
// an optional "." (digits optional on both sides), an optional exponent with at least one
// digit, nothing after it. A lone point, or an exponent without mantissa digits, reads 0; a
// value too small for a double reads 0. `value` is written on failure too: the number formed
// by the mantissa digits read before the offending character, run together (0 when none); a
// value beyond the double range fails and writes all its mantissa digits. A digit run too
// long for a double writes DBL_MAX.
bool TryParseFloat(const std::string& s, double& value);
// The common case of TryParseFloat, on the characters [first, last) where they are: an
// optional sign, digits with at most one point, at least one digit, nothing else, and a value
// that one division of two exact doubles gives (at most 19 significant digits, at most 2^53,
// at most 22 decimals). True with `value` set as TryParseFloat sets it; false, with `value`
// untouched, for every other text, which TryParseFloat's full rules then decide.
bool TryParsePlainDecimal(const char* first, const char* last, double& value);
// `value` in fixed-point notation with `decimals` decimals (0..216; more act as 216),
// right-aligned in at least `width` characters; a negative value keeps its "-" even when it
// rounds to zero. The magnitude is rounded to 18 significant digits (17 places below 10) and
// that digit string half away from zero. "Nan", "+Inf" and "-Inf" for the special values.
std::string FloatToFixed(double value, int width, int decimals);
// The integer conversion used for Zone, file-name fields and tolerances: leading spaces, then
// an optional sign and decimal digits within the signed 32-bit range, or, without a sign,
// "$", "x", "X", "0x" or "0X" and one to eight hexadecimal digits taken as a 32-bit pattern
// ("$FFFFFFFF" is -1). Nothing may follow. On failure `value` is left unchanged.
bool TryStrToInt(const std::string& s, int32_t& value);

}  // namespace TextUtil
