// SPDX-License-Identifier: GPL-3.0-or-later
// TextUtil::FloatToFixed for any double, width 0..255 and decimals 0..255.
//
// Input: 8 bytes of a double (native order), a width byte, a decimals byte; missing bytes read
// as 0. Bytes after these, when they start with a number that strtod reads, give the value
// instead, so that the fuzzer also works on decimal texts such as 2.675 or 0.125.
//
// Checked for every value: the text is at least `width` long, right-aligned with blanks only
// where it is shorter than `width`; the special values read "Nan", "+Inf", "-Inf". For finite
// magnitudes below 1e36 (what the program passes) the number is [-]digits[.digits] with
// exactly min(decimals, 216) decimals, no leading zero but a lone "0", no grouping, "." as
// the point, a "-" for a negative value and none for a positive one (minus zero may have
// either), and:
//
// - Digits beyond the 18-digit rounding are zeros. With e the exponent of the magnitude
//   (10^e <= |v| < 10^(e+1)) the first rounding keeps P = 17 - max(e, 0) decimal places;
//   every digit at a decimal place beyond P is "0".
// - The text reads back close to the value. Let t be the decimal that the text denotes and
//   r18 the magnitude rounded to P places: |r18 - v| <= 0.5 * 10^-P and
//   |t - r18| <= 0.5 * 10^-d (d the decimals), so |t - v| <= 0.5 * 10^-d + 0.5 * 10^-P: half
//   a unit of the last decimal, plus the 18-digit rounding that comes first (a value just
//   below a half at 18 digits rounds up twice, so half a unit alone does not hold). strtod
//   then rounds t to the nearest double r, adding at most half an ulp of r. The check is
//   |r - v| <= (0.5 * 10^-d + 0.5 * 10^-P + 0.5 * ulp(r)) * (1 + 1e-12), the last factor for
//   the rounding of the check's own sums.
// Magnitudes of 1e36 and above have no specified text; there only the characters are checked.
//
// Below 1e36 the text is also exactly that of a reference model of the rules written plainly
// here: the exact decimal expansion from printf, rounded half up by adding half a unit of the
// last place kept and cutting, first to 18 significant digits (17 places below 10), then to
// the decimals; the sign of the value; blanks in front up to the width.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "text/TextUtil.h"

namespace {

constexpr int kMaxDecimals = 216;

std::string Show(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The exponent e with 10^e <= magnitude < 10^(e+1), for magnitudes of 1 and above: the
// integral part is an exact double and prints without rounding.
int DecimalExponent(double magnitude)
{
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, std::floor(magnitude),
                                      std::chars_format::fixed, 0);
    return int(result.ptr - digits) - 1;
}

// ---- The model ------------------------------------------------------------------------------

// A non-negative decimal: the digits, with the point after the first `Integer` of them.
struct TModelDecimal {
    std::string Digits;
    long Integer;
};

// Rounds half up to `places` decimal places (negative: to tens, hundreds, ...) by adding 5 at
// the first place dropped and cutting there; the dropped places become zeros.
void ModelRound(TModelDecimal& x, long places)
{
    long cut = x.Integer + places;  // digits kept
    if (cut < 0) {
        x.Digits.assign(x.Digits.size(), '0');
        return;
    }
    if (cut >= long(x.Digits.size()))
        return;
    std::string sum = x.Digits;
    long i = cut;
    int carry = 5;
    while (carry && i >= 0) {
        const int d = sum[std::size_t(i)] - '0' + carry;
        sum[std::size_t(i)] = char('0' + d % 10);
        carry = d / 10;
        --i;
    }
    if (carry) {
        sum.insert(sum.begin(), '1');
        ++x.Integer;
        ++cut;
    }
    for (std::size_t k = std::size_t(cut); k < sum.size(); ++k)
        sum[k] = '0';
    x.Digits = sum;
}

std::string ModelFixed(double value, int width, int decimals)
{
    const int places = std::min(decimals, kMaxDecimals);
    std::vector<char> buffer(1500);
    std::snprintf(buffer.data(), buffer.size(), "%.1100f", std::fabs(value));  // exact
    const std::string exact = buffer.data();
    const std::size_t point = exact.find('.');
    TModelDecimal x{exact.substr(0, point) + exact.substr(point + 1), long(point)};
    ModelRound(x, 18 - x.Integer);  // x.Integer is 1 below 10
    ModelRound(x, places);

    std::string integer = x.Digits.substr(0, std::size_t(x.Integer));
    while (integer.size() > 1 && integer[0] == '0')
        integer.erase(0, 1);
    std::string text = (std::signbit(value) && value != 0) || value < 0 ? "-" : "";
    text += integer;
    if (places > 0)
        text += "." + x.Digits.substr(std::size_t(x.Integer), std::size_t(places));
    if (int(text.size()) < width)
        text.insert(0, std::size_t(width) - text.size(), ' ');
    return text;
}

// ---- The checks -----------------------------------------------------------------------------

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    uint8_t bytes[10] = {};
    std::memcpy(bytes, data, std::min(size, sizeof bytes));
    double value;
    std::memcpy(&value, bytes, sizeof value);
    const int width = bytes[8];
    const int decimals = bytes[9];
    if (size > sizeof bytes) {  // decimal text: values such as 2.675, near the halves
        const std::string number(reinterpret_cast<const char*>(data) + sizeof bytes,
                                 std::min<std::size_t>(size - sizeof bytes, 400));
        char* end = nullptr;
        const double parsed = std::strtod(number.c_str(), &end);
        if (end != number.c_str())
            value = parsed;
    }

    const std::string text = TextUtil::FloatToFixed(value, width, decimals);
    const auto context = [&] {
        return "value " + Show(value) + " width " + std::to_string(width) + " decimals " +
               std::to_string(decimals) + ": " + Fuzz::Quoted(text);
    };

    const std::size_t blanks = std::min(text.find_first_not_of(' '), text.size());
    const std::string core = text.substr(blanks);
    FUZZ_CHECK(text.size() == std::max<std::size_t>(std::size_t(width), core.size()), context());
    FUZZ_CHECK(!core.empty(), context());

    if (std::isnan(value)) {
        FUZZ_CHECK(core == "Nan", context());
        return 0;
    }
    if (std::isinf(value)) {
        FUZZ_CHECK(core == (value > 0 ? "+Inf" : "-Inf"), context());
        return 0;
    }

    // [-]digits[.digits]
    const bool minus = core[0] == '-';
    const std::string number = core.substr(minus ? 1 : 0);
    const std::size_t point = std::min(number.find('.'), number.size());
    const std::string integer = number.substr(0, point);
    const std::string fraction = point < number.size() ? number.substr(point + 1) : "";
    FUZZ_CHECK(!integer.empty() && std::all_of(integer.begin(), integer.end(), IsDigit) &&
                   std::all_of(fraction.begin(), fraction.end(), IsDigit),
               context());
    FUZZ_CHECK(integer.size() == 1 || integer[0] != '0', context() + ": leading zero");
    if (value < 0)
        FUZZ_CHECK(minus, context() + ": sign");
    if (value > 0 || (value == 0 && !std::signbit(value)))
        FUZZ_CHECK(!minus, context() + ": sign");

    const double magnitude = std::fabs(value);
    if (magnitude >= 1e36) {
        FUZZ_CHECK(point == number.size() || !fraction.empty(), context());
        return 0;
    }

    const std::string expected = ModelFixed(value, width, decimals);
    FUZZ_CHECK(text == expected, context() + "; the model writes " + Fuzz::Quoted(expected));

    const int d = std::min(decimals, kMaxDecimals);
    FUZZ_CHECK(int(fraction.size()) == d && (d > 0) == (point < number.size()),
               context() + ": decimals");

    const int e = magnitude >= 1 ? DecimalExponent(magnitude) : 0;
    const int places = 17 - e;  // P above
    // Integer digit k (counted from the point, from 1) is at place 1 - k; fraction digit k
    // at place k.
    for (std::size_t k = 1; k <= integer.size(); ++k)
        if (1 - int(k) > places)
            FUZZ_CHECK(integer[integer.size() - k] == '0', context() + ": beyond 18 digits");
    for (std::size_t k = 1; k <= fraction.size(); ++k)
        if (int(k) > places)
            FUZZ_CHECK(fraction[k - 1] == '0', context() + ": beyond 18 digits");

    const double readBack = std::strtod(core.c_str(), nullptr);
    const double ulp = std::nextafter(std::fabs(readBack), INFINITY) - std::fabs(readBack);
    const double bound =
        (0.5 * std::pow(10.0, -d) + 0.5 * std::pow(10.0, -places) + 0.5 * ulp) * (1 + 1e-12);
    FUZZ_CHECK(std::fabs(readBack - value) <= bound,
               context() + ": reads back " + Show(readBack) + ", off by " +
                   Show(std::fabs(readBack - value)) + ", bound " + Show(bound));
    return 0;
}
