// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/AxisTicks.h"

#include <charconv>
#include <cmath>

namespace AxisTicks {

namespace {
constexpr double kFinestStep = 0.001;         // three decimals
constexpr double kEndTolerance = 1e-9;        // of a step
constexpr std::size_t kMaximumTicks = 10000;  // a guard against a step far below the range
}  // namespace

std::string FormatAxisLabel(double value)
{
    if (!std::isfinite(value))
        return {};
    // The largest double needs 313 characters: 309 integer digits, the point and three decimals.
    char digits[400];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                      std::chars_format::fixed, 3);
    if (error != std::errc())
        return {};
    std::string text(digits, end);
    // Drop trailing zeros of the decimals, and the point when none is left.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    std::size_t point = text.find('.');
    std::size_t integerDigits = point == std::string::npos ? text.size() : point;
    // Works from the right so that a comma never shifts a position still to come: 1234567 becomes
    // 1234,567 and then 1,234,567.
    for (std::size_t at = integerDigits; at > 3; at -= 3)
        text.insert(at - 3, 1, ',');
    // The sign comes last, so it is not counted as a digit, and -0.0004, rounded to 0, gets none.
    if (value < 0 && text != "0")
        text.insert(0, 1, '-');
    return text;
}

double NiceStepAtLeast(double minimumStep)
{
    // For 0.03 the magnitude is 0.01; factors 1 and 2 fall short and 5 gives 0.05.
    double magnitude = std::pow(10.0, std::floor(std::log10(minimumStep)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * magnitude >= minimumStep * (1 - 1e-12))
            return factor * magnitude;
    }
    return 10 * magnitude;
}

double LabelStep(double increment, double minimumStep)
{
    if (!(minimumStep > kFinestStep))
        minimumStep = kFinestStep;
    if (increment >= minimumStep)
        return increment;
    return NiceStepAtLeast(minimumStep);
}

std::vector<double> TickValues(double lower, double upper, double step)
{
    std::vector<double> ticks;
    if (!(step > 0) || !std::isfinite(lower) || !std::isfinite(upper) || lower > upper)
        return ticks;
    double first = std::ceil(lower / step - kEndTolerance);
    // 0.3 / 0.1 comes out just below 3; without the tolerance, floor would drop the tick at 0.3.
    double last = std::floor(upper / step + kEndTolerance);
    // Negated to refuse overflowed quotients too, whose difference is infinite or not a number.
    if (!(last - first < static_cast<double>(kMaximumTicks)))
        return ticks;
    // Multiplying, rather than adding step repeatedly, keeps rounding errors from piling up.
    for (double k = first; k <= last; ++k)
        ticks.push_back(k * step);
    return ticks;
}

}  // namespace AxisTicks
