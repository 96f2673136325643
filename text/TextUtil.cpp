// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/TextUtil.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace TextUtil {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsPathDelimiter(char c)
{
#ifdef _WIN32
    return c == '\\' || c == ':';
#else
    // POSIX paths are separated by "/"; backslash and colon still count for names that
    // come from the station's Windows machines.
    return c == '\\' || c == ':' || c == '/';
#endif
}

}  // namespace

std::string FileNameNoExt(const std::string& path)
{
    const auto delimiter = std::find_if(path.rbegin(), path.rend(), IsPathDelimiter);
    std::string name(delimiter.base(), path.end());
    name.erase(std::size_t(LastSubstrPos(".", name) - 1));
    return name;
}

int LastSubstrPos(const std::string& sub, const std::string& s)
{
    // The last occurrence is the one that starts furthest to the right, overlapping or not.
    if (sub.empty() || s.empty())
        return int(s.size()) + 1;
    const std::size_t found = s.rfind(sub);
    return found == std::string::npos ? int(s.size()) + 1 : int(found) + 1;
}

int LastCharPos(char c, const std::string& s)
{
    const std::size_t found = s.rfind(c);
    return found == std::string::npos ? 0 : int(found) + 1;
}

// ---------------------------------------------------------------------------------------------
// TryParseFloat

namespace {

// The number formed by the digits in [first, last) run together, other characters skipped:
// the value a failed read leaves. A run too long for a double saturates at the largest finite
// value instead of overflowing.
double DigitRunValue(const char* first, const char* last)
{
    constexpr double kLimit = (DBL_MAX - 9.0) / 10.0;
    double run = 0.0;
    for (; first != last; ++first)
        if (IsDigit(*first))
            run = run > kLimit ? DBL_MAX : run * 10.0 + double(*first - '0');
    return run;
}

// Whether a mantissa [first, last) of digits and at most one point, scaled by 10^exponent,
// is at least 1 in magnitude (so that out of range means overflow, not underflow).
bool IsAtLeastOne(const char* first, const char* last, long long exponent)
{
    long long integerDigits = 0;  // significant digits before the point
    long long leadingZeros = 0;   // zeros after the point before the first significant digit
    bool afterPoint = false, significant = false;
    for (; first != last; ++first) {
        if (*first == '.') {
            afterPoint = true;
            continue;
        }
        if (!significant && *first == '0') {
            leadingZeros += afterPoint;
            continue;
        }
        significant = true;
        if (afterPoint)
            break;
        ++integerDigits;
    }
    // The value lies in [10^(m-1), 10^m) with m the position of the first significant digit.
    const long long m = integerDigits > 0 ? integerDigits : -leadingZeros;
    return significant && m + exponent > 0;
}

// The mantissa as an integer while it has at most 19 significant digits, for the exact
// conversion of short numbers: an integer up to 2^53 and a power of ten up to 10^22 are both
// exact doubles, so one multiplication or division rounds correctly, as std::from_chars does.
struct TShortMantissa {
    static constexpr int kMaxDigits = 19;  // fits in 64 bits
    uint64_t Value = 0;
    long long SignificantDigits = 0;
    long long FractionDigits = 0;

    void Add(char digit)
    {
        if (SignificantDigits == 0 && digit == '0')
            return;
        if (++SignificantDigits <= kMaxDigits)
            Value = Value * 10 + uint64_t(digit - '0');
    }

    bool TryExactValue(long long exponent, double& result) const
    {
#if FLT_EVAL_METHOD == 0
        static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        constexpr long long kMaxPower = 22;
        const long long scale = exponent - FractionDigits;
        if (SignificantDigits > kMaxDigits || Value > (uint64_t(1) << 53) || scale > kMaxPower ||
            scale < -kMaxPower)
            return false;
        const double integer = double(Value);
        result = scale < 0 ? integer / kPowersOfTen[-scale] : integer * kPowersOfTen[scale];
        return true;
#else
        (void)exponent, (void)result;
        return false;  // intermediate precision would round twice
#endif
    }
};

// Reads the digits and the point of a mantissa from `p` into `mantissa`; returns where they
// end.
const char* ScanMantissa(const char* p, const char* last, TShortMantissa& mantissa)
{
    while (p != last && IsDigit(*p))
        mantissa.Add(*p++);
    if (p != last && *p == '.') {
        ++p;
        for (; p != last && IsDigit(*p); ++p) {
            mantissa.Add(*p);
            ++mantissa.FractionDigits;
        }
    }
    return p;
}

}  // namespace

bool TryParsePlainDecimal(const char* first, const char* last, double& value)
{
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (p != last && (*p == '+' || *p == '-'))
        ++p;
    const char* const mantissa = p;
    TShortMantissa shortMantissa;
    p = ScanMantissa(p, last, shortMantissa);
    const bool anyDigit = std::any_of(mantissa, p, IsDigit);
    double result = 0.0;
    if (p != last || !anyDigit || !shortMantissa.TryExactValue(0, result))
        return false;
    value = negative ? -result : result;
    return true;
}

bool TryParseFloat(const std::string& s, double& value)
{
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    const char* p = begin;
    // A failed read writes the mantissa digits read before `mantissaEnd`.
    const auto fail = [&](const char* mantissaEnd) {
        value = DigitRunValue(begin, mantissaEnd);
        return false;
    };

    while (p != end && *p == ' ')
        ++p;
    if (p == end)
        return fail(p);  // empty or blanks only

    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
        if (p == end)
            return fail(p);  // a sign alone
    }

    const char* const mantissa = p;
    TShortMantissa shortMantissa;
    p = ScanMantissa(p, end, shortMantissa);
    const char* const mantissaEnd = p;
    const bool anyDigit = std::any_of(mantissa, mantissaEnd, IsDigit);

    long long exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool exponentNegative = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !IsDigit(*p))
            return fail(mantissaEnd);  // a marker without digits
        for (; p != end && IsDigit(*p); ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1'000'000'000LL);
        if (exponentNegative)
            exponent = -exponent;
    }
    if (p != end)
        return fail(std::min(p, mantissaEnd));  // any other character, a blank too

    // A lone point, or an exponent with no mantissa digits before it, reads 0.
    double result = 0.0;
    if (anyDigit && !shortMantissa.TryExactValue(exponent, result)) {
        const auto [ptr, error] = std::from_chars(mantissa, end, result);
        if (error == std::errc::result_out_of_range) {
            if (IsAtLeastOne(mantissa, mantissaEnd, exponent))
                return fail(mantissaEnd);
            result = 0.0;  // too small for a double: it rounds to 0
        } else if (error != std::errc() || ptr != end) {
            return fail(mantissaEnd);  // not expected after the scan above
        }
    }
    value = negative ? -result : result;
    return true;
}

// ---------------------------------------------------------------------------------------------
// FloatToFixed

namespace {

constexpr int kMaxDecimals = 216;
// Step one keeps 18 significant digits, but never more than 17 decimal places.
constexpr int kFirstRoundingDigits = 18;

// A non-negative decimal number: Digits with the point after the first IntegerDigits of them.
struct TDecimal {
    std::string Digits;
    std::size_t IntegerDigits = 1;  // at least one, no leading zeros except a lone "0"
};

// The exact decimal expansion of a finite non-negative double.
TDecimal ExactDecimal(double magnitude)
{
    // A double m * 2^e (53-bit m) has at most max(0, 53 - e) decimal places; subnormals 1074.
    int binaryExponent = 0;
    std::frexp(magnitude, &binaryExponent);
    const int places = std::clamp(53 - binaryExponent, 0, 1074);

    std::array<char, 1100 + DBL_MAX_10_EXP> buffer;
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                            std::chars_format::fixed, places);
    (void)error;  // the buffer holds the longest expansion
    const std::string_view text(buffer.data(), std::size_t(end - buffer.data()));
    const std::size_t point = std::min(text.find('.'), text.size());
    TDecimal number{std::string(text.substr(0, point)), point};
    if (point < text.size())
        number.Digits.append(text.substr(point + 1));
    return number;
}

// Rounds `number` half away from zero to `places` decimal places; a negative `places` rounds
// to a multiple of 10^-places. Exactly max(places, 0) digits follow the point afterwards.
void RoundHalfAway(TDecimal& number, int places)
{
    std::string& digits = number.Digits;
    const long long keep = (long long)number.IntegerDigits + places;  // digits kept
    if (keep < 0) {  // below a tenth of the last kept unit: rounds to 0
        digits.assign(1 + std::size_t(std::max(places, 0)), '0');
        number.IntegerDigits = 1;
        return;
    }
    if (keep < (long long)digits.size()) {
        const bool up = digits[std::size_t(keep)] >= '5';
        digits.resize(std::size_t(keep));
        if (up) {
            std::size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i > 0) {
                ++digits[i - 1];
            } else {  // carried into a new leading digit
                digits.insert(digits.begin(), '1');
                ++number.IntegerDigits;
            }
        }
    } else {
        digits.append(std::size_t(keep) - digits.size(), '0');
    }
    if (places < 0)
        digits.append(std::size_t(-places), '0');  // the integer part's zeros
    const std::size_t leadingZeros =
        std::min(digits.find_first_not_of('0'), number.IntegerDigits - 1);
    digits.erase(0, leadingZeros);
    number.IntegerDigits -= leadingZeros;
}

std::string PadLeft(std::string text, int width)
{
    if (width > int(text.size()))
        text.insert(0, std::size_t(width) - text.size(), ' ');
    return text;
}

}  // namespace

std::string FloatToFixed(double value, int width, int decimals)
{
    if (std::isnan(value))
        return PadLeft("Nan", width);
    if (std::isinf(value))
        return PadLeft(value > 0 ? "+Inf" : "-Inf", width);
    decimals = std::clamp(decimals, 0, kMaxDecimals);

    TDecimal number = ExactDecimal(std::fabs(value));
    // 18 significant digits: for a magnitude of 10 and above, 17 places less one per further
    // integer digit; below 10, 17 places.
    RoundHalfAway(number, kFirstRoundingDigits - int(number.IntegerDigits));
    RoundHalfAway(number, decimals);

    std::string text;
    text.reserve(number.Digits.size() + 2);
    if (value < 0)
        text += '-';
    text.append(number.Digits, 0, number.IntegerDigits);
    if (decimals > 0)
        text.append(1, '.').append(number.Digits, number.IntegerDigits);
    return PadLeft(std::move(text), width);
}

// ---------------------------------------------------------------------------------------------
// TryStrToInt

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool TryStrToInt(const std::string& s, int32_t& value)
{
    const char* const end = s.data() + s.size();
    const char* p = s.data();
    while (p != end && *p == ' ')
        ++p;
    if (p == end)
        return false;

    // Hexadecimal: an unsigned prefix and one to eight digits, taken as a 32-bit pattern.
    const char* hex = nullptr;
    if (*p == '$' || *p == 'x' || *p == 'X')
        hex = p + 1;
    else if (*p == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X'))
        hex = p + 2;
    if (hex) {
        if (hex == end || end - hex > 8)
            return false;
        uint32_t pattern = 0;
        for (const char* q = hex; q != end; ++q) {
            const int digit = HexDigitValue(*q);
            if (digit < 0)
                return false;
            pattern = pattern << 4 | uint32_t(digit);
        }
        value = int32_t(pattern);
        return true;
    }

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (p == end)
        return false;
    const long long limit = negative ? -(long long)std::numeric_limits<int32_t>::min()
                                     : (long long)std::numeric_limits<int32_t>::max();
    long long magnitude = 0;
    for (; p != end; ++p) {
        if (!IsDigit(*p))
            return false;
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit)
            return false;
    }
    value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace TextUtil
