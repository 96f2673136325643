// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace TextUtil;

namespace {

// ---------------------------------------------------------------------------------------------
// File names and searches

struct TNameCase {
    std::string Path, Name;
};

TEST(FileNameNoExt, DropsDirectoryAndLastExtension)
{
    // Backslash, slash and drive colon all end the directory part. Only a dot behind the last of
    // them starts an extension: "C:\\my.dir\\track" keeps "track" whole, while ".crd" is all
    // extension and leaves an empty name.
    const TNameCase cases[] = {
        {"C:\\data\\20050612-1030.CRD", "20050612-1030"},
        {"C:\\data\\12.6.2005-10.30.crd", "12.6.2005-10.30"},  // only the last extension
        {"C:\\my.dir\\track", "track"},                        // dot in a directory only
        {"C:\\data\\.crd", ""},
        {"", ""},
        {"C:track.crd", "track"},  // the drive colon
        {"track", "track"},
        {"a.b\\", ""},
        {"/home/station/runs/20050612-1030.CRD", "20050612-1030"},
        {"/home/st.ation/track", "track"},
        {"runs/12.6.2005-10.30.crd", "12.6.2005-10.30"},
        {"C:\\data/mixed\\20050612-1030.CRD", "20050612-1030"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNameNoExt(c.Path), c.Name) << c.Path;
}

struct TSubstrCase {
    std::string Sub, S;
    // Counted from 1. If nothing is found it is the length plus one, which cannot be mistaken for
    // a real position.
    int Pos;
};

// With no "." in "abc" the result is 4, so the 3 characters before that position are the whole
// text. Overlapping finds count: "aa" occurs in "aaa" at 1 and 2, and 2 is returned.
TEST(LastSubstrPos, PositionOfLastOccurrenceOrLengthPlusOne)
{
    const TSubstrCase cases[] = {
        {".", "a.b.c", 4},
        {".", "abc", 4},
        {".", "", 1},
        {"aa", "aaa", 2},  // occurrences overlap
        {"aa", "aaaa", 3},
        {"aba", "ababa", 3},
        {"", "abc", 4},  // an empty Sub is no occurrence
        {"", "", 1},
        {"abcd", "abc", 4},  // longer than S
        {"abc", "abc", 1},
        {"x", "xyzx", 4},
        {"A", "a", 2},  // exact byte comparison
        {"\xD1\xF2", "\xD1\xF2\xD1\xF2", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastSubstrPos(c.Sub, c.S), c.Pos) << '"' << c.Sub << "\" in \"" << c.S << '"';
}

// Counts from 1 as LastSubstrPos does but reports a missing character as 0, so the results of the
// two cannot be tested for "not found" in the same way.
TEST(LastCharPos, PositionOfLastOccurrenceOrZero)
{
    EXPECT_EQ(LastCharPos('.', "12.6.2005"), 5);
    EXPECT_EQ(LastCharPos('.', "2005"), 0);
    EXPECT_EQ(LastCharPos('.', ""), 0);
    EXPECT_EQ(LastCharPos('.', "."), 1);
    EXPECT_EQ(LastCharPos('1', "1x"), 1);
    // The byte 0xFF is negative where char is signed, so it must be compared as the same type on
    // both sides. The literal is split because a "b" right behind \xFF would be read as part of
    // the escape.
    EXPECT_EQ(LastCharPos('\xFF', "a\xFF"
                                  "b"),
              2);
}

// ---------------------------------------------------------------------------------------------
// TryParseFloat

struct TFloatCase {
    std::string Text;
    bool Ok;
    // For a failing text this is what the parser leaves behind, not a value to be ignored.
    double Value;
};

TEST(TryParseFloat, ValidTexts)
{
    const TFloatCase cases[] = {
        {" 55.75", true, 55.75},
        {"-37.6", true, -37.6},
        {"1e3", true, 1000},
        {"1.5E-2", true, 0.015},
        {"+7", true, 7},
        {"5.", true, 5},
        {".5", true, 0.5},
        {".", true, 0},
        {"E5", true, 0},  // an exponent with no digits before it reads 0
        {"-.e3", true, 0},
        {"+.", true, 0},
        {"1e+3", true, 1000},
        {"5.e1", true, 50},
        {".5E1", true, 5},
        {"   0", true, 0},
        {"000123.4500", true, 123.45},
        {"2.617994", true, 2.617994},
        {"-1.7976931348623157e308", true, -DBL_MAX},
        {"4.9406564584124654e-324", true, 4.9406564584124654e-324},  // smallest subnormal
        {"1e-400", true, 0},  // too small for a double: rounds to 0
        {"0e99999999999999999999", true, 0},
        {"0.1e1", true, 1},
        {"0.0001e309", true, 1e305},  // in range: the point brings the value back
    };
    for (const auto& c : cases) {
        // A start value that no case expects, so a parser that returned true without storing a
        // result would be noticed.
        double value = -12345;
        EXPECT_TRUE(TryParseFloat(c.Text, value)) << '"' << c.Text << '"';
        // The comparison is exact but treats 0 and -0 as equal, so the sign of the zero read from
        // "-.e3" is not settled here.
        EXPECT_EQ(value, c.Value) << '"' << c.Text << '"';
    }
}

TEST(TryParseFloat, IsCorrectlyRounded)
{
    // The halfway case between 1 and the next double, and one just above it.
    double value = 0;
    // This is exactly 1 + 2^-53, written out in full. The next text differs from it in the 53rd
    // decimal alone, so a parser that drops late digits could not get both right.
    ASSERT_TRUE(TryParseFloat("1.00000000000000011102230246251565404236316680908203125", value));
    EXPECT_EQ(value, 1.0);  // ties to even
    ASSERT_TRUE(TryParseFloat("1.00000000000000011102230246251565404236316680908203126", value));
    EXPECT_EQ(value, std::nextafter(1.0, 2.0));
    // A long digit run is still read exactly.
    ASSERT_TRUE(TryParseFloat("0." + std::string(500, '0') + "1e501", value));
    // The 1 stands in the 501st decimal place, and e501 moves it back to the units. On its own
    // 1e-501 is too small for a double, so applying the exponent to an already converted number
    // would give 0.
    EXPECT_EQ(value, 1.0);
}

TEST(TryParseFloat, AgreesWithFromCharsOnRandomNumbers)
{
    // Short and long mantissas, points anywhere, exponents near and far: every valid text must
    // read as the correctly rounded conversion does.
    std::mt19937_64 random(2617994);
    // The seed is fixed, so all runs test the same numbers.
    for (int i = 0; i < 20000; ++i) {
        std::string digits;
        const int length = 1 + int(random() % 24);
        for (int d = 0; d < length; ++d)
            digits += char('0' + random() % 10);
        // The insertion point runs from 0 to the length, so texts such as ".123" and "123." occur
        // too.
        if (random() % 2)
            digits.insert(random() % (digits.size() + 1), ".");
        if (random() % 2) {
            // A quarter of the exponents are drawn from -400 to 400 and may leave the double
            // range; the others stay between -40 and 40, where nearly all texts can be compared.
            const int spread = random() % 4 == 0 ? 400 : 40;
            digits += "e" + std::to_string(int(random() % (2 * spread + 1)) - spread);
        }
        double expected = 0;
        const auto [ptr, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), expected);
        // from_chars reports numbers that are too large and too small alike as out of range,
        // whereas TryParseFloat reads too small ones as 0. Those texts are left to the fixed
        // tables.
        if (error != std::errc() || ptr != digits.data() + digits.size())
            continue;
        double value = -1;
        ASSERT_TRUE(TryParseFloat(digits, value)) << digits;
        ASSERT_EQ(value, expected) << digits;
        // Rounding to nearest is symmetric, so the expected value just changes its sign and needs
        // no second conversion.
        ASSERT_TRUE(TryParseFloat("-" + digits, value)) << digits;
        ASSERT_EQ(value, -expected) << digits;
    }
}

// The value is overwritten even though the result is false, unlike in TryStrToInt and
// TryParsePlainDecimal. What arrives is the digits before the failure as a whole number: "55.75 "
// fails at the trailing blank and leaves 5575.
TEST(TryParseFloat, FailureWritesTheDigitsReadSoFar)
{
    const TFloatCase cases[] = {
        {"55,75", false, 55},
        {"-3,5", false, 3},       // the sign does not count
        {"55.75 ", false, 5575},  // nor does the point; a trailing blank is invalid
        {"\t55.75", false, 0},    // a tab is not skipped
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"1e", false, 1},
        {"1e+", false, 1},
        {"E", false, 0},
        {"1.5e3x", false, 15},  // exponent digits do not count
        {"1.2.3", false, 12},
        {"--5", false, 0},
        {"12a34", false, 12},
        {"0.25 x", false, 25},
        {"1e400", false, 1},  // beyond the double range
        {"-1e400", false, 1},
        {"1" + std::string(400, '0'), false, DBL_MAX},  // the digit run saturates
        {"1e99999999999999999999", false, 1},
    };
    for (const auto& c : cases) {
        // Differs from all expected values, so the rows that expect 0, such as the empty text,
        // prove that 0 is really written.
        double value = -12345;
        EXPECT_EQ(TryParseFloat(c.Text, value), c.Ok) << '"' << c.Text << '"';
        EXPECT_EQ(value, c.Value) << '"' << c.Text << '"';
    }
}

TEST(TryParseFloat, HugeDigitRunBeforeAnInvalidCharacterStaysFinite)
{
    double value = 0;
    // As a number this run would be infinite in a double; it has to stop at DBL_MAX so that the
    // caller gets a finite value even from a refused text.
    EXPECT_FALSE(TryParseFloat(std::string(100000, '9') + ",", value));
    EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(value, DBL_MAX);
    EXPECT_FALSE(TryParseFloat("123456789012345678901234567890,", value));
    // Allows a few units in the last place, because a value collected digit by digit may be
    // rounded more than once.
    EXPECT_DOUBLE_EQ(value, 1.2345678901234568e29);
}

// ---------------------------------------------------------------------------------------------
// FloatToFixed

struct TFixedCase {
    double Value;
    // Width is a minimum, filled with blanks on the left, and counts the sign and the point:
    // -45.25 with width 7 and one decimal gives two blanks and "-45.3".
    int Width, Decimals;
    std::string Text;
};

struct TPlainCase {
    const char* Text;
    bool Plain;  // taken by the plain-decimal parse; otherwise left to the full rules
};

TEST(TryParsePlainDecimal, TakesThePlainNumbersAndReadsThemAsTryParseFloat)
{
    // Whole numbers up to 2^53 and powers of ten up to 10^22 are exact as doubles, so one division
    // of the two rounds just once and is correct: 3.14159265358979 is 314159265358979 / 10^14.
    // Leading zeros do not use up this room, but significant digits do.
    const TPlainCase cases[] = {
        {"0", true},
        {"3600", true},
        {"-0", true},
        {"+5", true},
        {"1.", true},
        {".5", true},
        {"3.14159265358979", true},
        {"0.1234567890123456789012", false},   // 22 decimals, but 22 significant digits
        {"1234567890123456789", false},        // 19 significant digits, above 2^53
        {"9007199254740992", true},            // 2^53
        {"9007199254740993", false},           // above 2^53: from_chars rounds it
        {"0.00000000000000000000001", false},  // 23 decimals
        {"000000000000000000000000000001.5", true},
        {".", false},
        {"-", false},
        {"", false},
        {"1e5", false},
        {" 1", false},
        {"1,5", false},
        {"1.2.3", false},
        {"--1", false},
    };
    for (const TPlainCase& c : cases) {
        const std::string text = c.Text;
        // The two start values differ, so a parser that claims success without storing a result
        // cannot pass the comparison below.
        double plain = 12345, full = 0;
        const bool taken =
            TextUtil::TryParsePlainDecimal(text.data(), text.data() + text.size(), plain);
        EXPECT_EQ(taken, c.Plain) << text;
        if (!taken) {
            EXPECT_EQ(plain, 12345) << text << ": a refused text leaves the value alone";
            continue;
        }
        ASSERT_TRUE(TextUtil::TryParseFloat(text, full)) << text;
        // Needed for "-0": the equality check that follows regards 0 and -0 as the same number.
        EXPECT_EQ(std::signbit(plain), std::signbit(full)) << text;
        EXPECT_EQ(plain, full) << text;
    }
}

TEST(FloatToFixed, RoundsHalfAwayFromTheEighteenDigitString)
{
    // A half goes away from zero on both sides: 45.25 becomes 45.3 and -45.25 becomes -45.3. What
    // counts is the stored double, not the text in the source: 2.675 is stored as
    // 2.67499999999999982 to eighteen digits, below the half, and gives 2.67.
    const TFixedCase cases[] = {
        {45.25, 6, 1, "  45.3"},
        {-45.25, 7, 1, "  -45.3"},
        {12.25, 7, 1, "   12.3"},
        {359.95, 7, 1, "  359.9"},  // stored slightly below the half
        {-0.04, 6, 1, "  -0.0"},    // a negative value keeps its sign
        {0, 6, 1, "   0.0"},
        {9.96, 6, 1, "  10.0"},    // the carry runs into a new digit
        {123.456, 2, 1, "123.5"},  // the width never truncates
        {0.125, 0, 2, "0.13"},
        {1234.5, 3, 0, "1235"},
        {5, 0, 0, "5"},
        {2.675, 0, 2, "2.67"},
        {12.35, 0, 1, "12.3"},
        {0.5, 0, 0, "1"},
        {-0.5, 0, 0, "-1"},
        {0.49, 0, 0, "0"},
        {-0.4, 0, 0, "-0"},
        {-0.0, 0, 1, "0.0"},     // negative zero is not negative
        {99.95, 0, 1, "100.0"},  // 99.9500000000000028...
        {999.9999, 0, 2, "1000.00"},
        {1.5, 8, 3, "   1.500"},
        {0.001, 0, 5, "0.00100"},
        {1e-300, 0, 2, "0.00"},
        {1e20, 0, 1, "100000000000000000000.0"},
        {123456789012345678901.0, 0, 0, "123456789012345684000"},  // 18 significant digits
        {0.1, 0, 20, "0.10000000000000001000"},  // 0.1000000000000000055...: 17 places, then zeros
        {1.0 / 3.0, 0, 18, "0.333333333333333310"},
        {2.0 / 3.0, 0, 17, "0.66666666666666663"},
        {100.0 / 3.0, 0, 17, "33.33333333333333570"},  // 18 significant digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToFixed(c.Value, c.Width, c.Decimals), c.Text)
            << c.Value << " width " << c.Width << " decimals " << c.Decimals;
}

TEST(FloatToFixed, FirstRoundingToSeventeenPlacesCanCarryIntoTheHalf)
{
    // Just below 0.0125 the double is 0.01249999999999999895...: 17 places give
    // 0.01250000000000000, which then rounds up. Rounding the exact value would give 0.012.
    const double belowHalf = std::nextafter(0.0125, 0.0);
    // Makes sure that the step really went down, so the next line does not merely round 0.0125
    // itself.
    ASSERT_LT(belowHalf, 0.0125);
    EXPECT_EQ(FloatToFixed(belowHalf, 0, 3), "0.013");
    // Far enough below the half the first step keeps the value below it.
    EXPECT_EQ(FloatToFixed(0.01249999999999, 0, 3), "0.012");
}

// These texts are padded like numbers, and the decimals play no part. Positive infinity carries a
// plus sign, which finite positive values do not get.
TEST(FloatToFixed, NotANumberAndInfinities)
{
    EXPECT_EQ(FloatToFixed(std::numeric_limits<double>::quiet_NaN(), 6, 1), "   Nan");
    EXPECT_EQ(FloatToFixed(std::numeric_limits<double>::infinity(), 7, 1), "   +Inf");
    EXPECT_EQ(FloatToFixed(-std::numeric_limits<double>::infinity(), 0, 1), "-Inf");
}

TEST(FloatToFixed, DecimalsAboveTwoHundredSixteenActAsTwoHundredSixteen)
{
    // The two digits of 0.25 and 214 zeros make up the 216 decimals; asking for 217 or 255 must
    // give the identical text.
    const std::string text = FloatToFixed(0.25, 0, 255);
    EXPECT_EQ(text, "0.25" + std::string(214, '0'));
    EXPECT_EQ(FloatToFixed(0.25, 0, 217), text);
}

TEST(FloatToFixed, HugeAndTinyMagnitudesGiveDigitsWithoutFailing)
{
    const std::string largest = FloatToFixed(DBL_MAX, 0, 2);
    // DBL_MAX has 309 digits before the point; the point and two decimals add 3, which makes 312
    // characters.
    EXPECT_EQ(largest.size(), 309u + 3u);
    // The exact digits go on 1797693134862315708..., so the eighteenth is rounded up from 0 to 1.
    // The other 309 - 18 = 291 places are filled with zeros.
    EXPECT_EQ(largest.substr(0, 18), "179769313486231571");  // 18 significant digits
    EXPECT_EQ(largest.substr(18, 291), std::string(291, '0'));
    EXPECT_EQ(FloatToFixed(-DBL_MAX, 0, 0).substr(0, 4), "-179");
    EXPECT_EQ(FloatToFixed(4.9406564584124654e-324, 0, 216), "0." + std::string(216, '0'));
}

// ---------------------------------------------------------------------------------------------
// TryStrToInt

struct TIntCase {
    std::string Text;
    bool Ok;
    // The expected content after the call, also for a refused text, where it must still be what
    // the caller had put in.
    int32_t Value;
};

TEST(TryStrToInt, DecimalAndHexadecimalWithinThirtyTwoBits)
{
    // No accepted text in the table has this value, so it shows both that a failure leaves the
    // variable alone and that a success really writes to it.
    constexpr int32_t kUnchanged = 777;
    // Hexadecimal digits are taken as a 32-bit pattern, so $FFFFFFFF is -1, while the decimal
    // 2147483648 is out of range. Blanks may stand in front but not behind. Decimal numbers may
    // have many leading zeros, whereas nine hexadecimal digits are refused.
    const TIntCase cases[] = {
        {"3", true, 3},
        {"-5", true, -5},
        {"+12", true, 12},
        {" 12", true, 12},
        {"   -0", true, 0},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"0000000000002147483647", true, 2147483647},
        {"$FFFFFFFF", true, -1},  // a 32-bit pattern
        {"$80000000", true, std::numeric_limits<int32_t>::min()},
        {"0x0A", true, 10},
        {"0XfF", true, 255},
        {"x10", true, 16},
        {"X7fffffff", true, 2147483647},
        {" $a", true, 10},
        {"$00000001", true, 1},
        {"0", true, 0},
        {"2147483648", false, kUnchanged},  // out of range
        {"-2147483649", false, kUnchanged},
        {"99999999999999999999999", false, kUnchanged},
        {"$", false, kUnchanged},
        {"0x", false, kUnchanged},
        {"-$A", false, kUnchanged},  // no sign before a hexadecimal number
        {"+0x1", false, kUnchanged},
        {"$123456789", false, kUnchanged},  // nine digits
        {"$G", false, kUnchanged},
        {"12 ", false, kUnchanged},  // nothing may follow
        {"", false, kUnchanged},
        {"   ", false, kUnchanged},
        {"-", false, kUnchanged},
        {"3.5", false, kUnchanged},
        {"\t3", false, kUnchanged},
        {"1e3", false, kUnchanged},
        {"- 5", false, kUnchanged},
        {"0x1 ", false, kUnchanged},
    };
    for (const auto& c : cases) {
        // Set afresh for each text, so that a result left by the case before cannot pass for this
        // one.
        int32_t value = kUnchanged;
        EXPECT_EQ(TryStrToInt(c.Text, value), c.Ok) << '"' << c.Text << '"';
        EXPECT_EQ(value, c.Value) << '"' << c.Text << '"';
    }
}

}  // namespace
