// SPDX-License-Identifier: GPL-3.0-or-later
// TextUtil::TryParseFloat against a recogniser of its grammar written as a table-driven
// automaton, and on success against std::from_chars of the same number in a form that
// from_chars reads.
//
// The grammar: spaces; an optional sign; digits; optionally "." and digits; optionally "e" or
// "E", an optional sign and at least one digit; the end. Digits are optional on both sides of
// the point; a text without any mantissa digit (".", "E5", "-.") reads 0, but the empty text,
// blanks alone and a sign alone fail.
//
// The value:
// - success: the number to double precision, sign applied; a value too small for a double
//   reads 0 (with its sign), one beyond the double range fails;
// - failure: the integer and fraction digits read before the offending character run together,
//   sign, point and exponent not counted (all mantissa digits when the value is out of range).
//   Up to 15 significant digits that is exact; longer runs are built digit by digit in double
//   arithmetic, so they are held to a relative error of 1e-13 (309 roundings of 2^-53 each
//   stay below 3.5e-14), and a run beyond the double range reads DBL_MAX.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "text/TextUtil.h"

namespace {

enum TState { kBlanks, kSign, kInteger, kFraction, kExpMarker, kExpSign, kExpDigits, kDead };
enum TClass { kBlank, kSignChar, kDigit, kPoint, kExpChar, kOther };

TClass ClassOf(char c)
{
    switch (c) {
    case ' ': return kBlank;
    case '+':
    case '-': return kSignChar;
    case '.': return kPoint;
    case 'e':
    case 'E': return kExpChar;
    default: return c >= '0' && c <= '9' ? kDigit : kOther;
    }
}

// kNext[state][class]
constexpr TState kNext[7][6] = {
    //             blank    sign      digit       point      exponent    other
    /* blanks   */ {kBlanks, kSign, kInteger, kFraction, kExpMarker, kDead},
    /* sign     */ {kDead, kDead, kInteger, kFraction, kExpMarker, kDead},
    /* integer  */ {kDead, kDead, kInteger, kFraction, kExpMarker, kDead},
    /* fraction */ {kDead, kDead, kFraction, kDead, kExpMarker, kDead},
    /* marker   */ {kDead, kExpSign, kExpDigits, kDead, kDead, kDead},
    /* exp sign */ {kDead, kDead, kExpDigits, kDead, kDead, kDead},
    /* exp      */ {kDead, kDead, kExpDigits, kDead, kDead, kDead},
};

bool IsAccepting(TState state)
{
    return state == kInteger || state == kFraction || state == kExpDigits;
}

struct TRecognised {
    bool Valid = false;
    bool Negative = false;
    std::string IntegerDigits, FractionDigits;  // as written
    bool HasExponent = false;
    std::string Exponent;  // sign (if any) and digits
};

TRecognised Recognise(const std::string& s)
{
    TRecognised r;
    TState state = kBlanks;
    for (const char c : s) {
        const TState next = kNext[state][ClassOf(c)];
        if (next == kDead) {
            state = kDead;
            break;
        }
        if (next == kSign)
            r.Negative = c == '-';
        else if (next == kInteger)
            r.IntegerDigits += c;
        else if (next == kFraction && c != '.')
            r.FractionDigits += c;
        else if (next == kExpMarker)
            r.HasExponent = true;
        else if (next == kExpSign || next == kExpDigits)
            r.Exponent += c;
        state = next;
    }
    r.Valid = state != kDead && IsAccepting(state);
    return r;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string Show(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// The failure value: the mantissa digits run together.
void CheckFailureValue(const std::string& input, const TRecognised& r, double value)
{
    std::string digits = r.IntegerDigits + r.FractionDigits;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    const auto context = [&] {
        return "input " + Fuzz::Quoted(input) + ", digits \"" + digits + "\", written " +
               Show(value);
    };
    if (digits.empty()) {
        FUZZ_CHECK(SameBits(value, 0.0), context());
        return;
    }
    if (digits.size() <= 15) {
        FUZZ_CHECK(value == std::strtod(digits.c_str(), nullptr), context());
        return;
    }
    const double exact = std::min(std::strtod(digits.c_str(), nullptr), DBL_MAX);
    FUZZ_CHECK(std::isfinite(value) && std::fabs(value - exact) <= 1e-13 * exact, context());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    double value = 12345.678;  // the function writes it on every path
    const bool ok = TextUtil::TryParseFloat(input, value);
    const TRecognised r = Recognise(input);
    const auto context = [&] {
        return "input " + Fuzz::Quoted(input) + ", result " + (ok ? "true" : "false") + ", value " +
               Show(value);
    };

    if (!r.Valid) {
        FUZZ_CHECK(!ok, context() + ": the grammar rejects it");
        CheckFailureValue(input, r, value);
        return 0;
    }

    if (r.IntegerDigits.empty() && r.FractionDigits.empty()) {  // ".", "E5", "-.e-7"
        FUZZ_CHECK(ok && SameBits(value, r.Negative ? -0.0 : 0.0), context() + ": reads 0");
        return 0;
    }

    // from_chars takes no leading blanks and no leading "+", and needs a mantissa digit (it
    // reads "5." and ".5" but not "." or "E5"): the number is rebuilt as "I[.F][eX]", with
    // I "0" when there are no integer digits. The exponent's own sign, "+" too, it reads.
    std::string canonical = r.IntegerDigits.empty() ? "0" : r.IntegerDigits;
    if (!r.FractionDigits.empty())
        canonical += "." + r.FractionDigits;
    if (r.HasExponent)
        canonical += "e" + r.Exponent;

    double expected = 0.0;
    const auto [end, error] =
        std::from_chars(canonical.data(), canonical.data() + canonical.size(), expected);
    FUZZ_CHECK(error != std::errc::invalid_argument && end == canonical.data() + canonical.size(),
               "from_chars does not read the rebuilt text \"" + canonical + "\"");
    if (error == std::errc()) {
        FUZZ_CHECK(ok && SameBits(value, r.Negative ? -expected : expected),
                   context() + ", from_chars " + Show(expected));
        return 0;
    }

    // Out of the double range: strtod tells an overflow (infinity) from an underflow.
    const double saturated = std::strtod(canonical.c_str(), nullptr);
    if (std::isinf(saturated)) {
        FUZZ_CHECK(!ok, context() + ": beyond the double range");
        CheckFailureValue(input, r, value);
    } else {
        FUZZ_CHECK(ok && SameBits(value, r.Negative ? -0.0 : 0.0),
                   context() + ": too small for a double, reads 0");
    }
    return 0;
}
