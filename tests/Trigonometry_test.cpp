// SPDX-License-Identifier: GPL-3.0-or-later
#include "ephemeris/Lanes.h"  // with ephemeris/Trigonometry.h

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace SunPos::Lanes;

// The distance of two doubles in units in the last place (of the larger).
double UlpsApart(double a, double b)
{
    if (a == b)
        return 0;
    const double ulp = std::nextafter(std::fmax(std::fabs(a), std::fabs(b)), INFINITY) -
                       std::fmax(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) / ulp;
}

// The arguments of the theory and a little beyond: the reduction's quadrant edges, the quarter
// edges of the arctangent, and random values.
std::vector<double> Arguments(double range)
{
    std::vector<double> xs = {0.0,    -0.0,   1e-300, 1e-8,    0.125,  0.25,   0.375,   0.5,
                              0.75,   0.875,  1.0,    1.0001,  1.5,    2.0,    4.0,     8.0,
                              1e3,    1e8,    1e300,  0.78539, 0.7854, 2.3561, 2.3562,  3.14159,
                              3.1416, 4.7123, 4.7124, 6.28318, 6.2832, 12.566, 12.5664, 19.0};
    const std::size_t fixed = xs.size();
    for (std::size_t i = 0; i < fixed; ++i)
        xs.push_back(-xs[i]);
    std::mt19937_64 engine(20260101);
    std::uniform_real_distribution<double> uniform(-range, range);
    for (int i = 0; i < 200'000; ++i)
        xs.push_back(uniform(engine));
    for (double k = -16; k <= 16; ++k)  // multiples of pi/4, where the reduction turns
        xs.push_back(k * 0.7853981633974483);
    return xs;
}

TEST(TrigonometryTest, SineCosineAndTangentAreWithinAFewUnitsOfTheLastPlace)
{
    // The maths library's functions are within one unit of the true value here.
    struct TCase {
        const char* FName;
        std::function<double(double)> FOurs, FLibrary;
        double FUlps;
    };
    const std::vector<TCase> cases = {
        {"sin", Trigonometry::Sin<double>, [](double x) { return std::sin(x); }, 2},
        {"cos", Trigonometry::Cos<double>, [](double x) { return std::cos(x); }, 2},
        {"tan", Trigonometry::Tan<double>, [](double x) { return std::tan(x); }, 3},
    };
    for (const TCase& c : cases) {
        double worst = 0;
        for (double x : Arguments(20.0)) {
            if (std::fabs(x) > 1e5)
                continue;  // beyond the reduction's range
            const double ours = c.FOurs(x), library = c.FLibrary(x);
            // Near a zero of the function the absolute error is what counts: it is measured in
            // units of the last place of 1/1024.
            const double ulpNearZero = std::nextafter(0x1p-10, 1.0) - 0x1p-10;
            const double error = std::fabs(library) < 0x1p-10
                                     ? std::fabs(ours - library) / ulpNearZero
                                     : UlpsApart(ours, library);
            worst = std::fmax(worst, error);
            ASSERT_LE(error, c.FUlps)
                << c.FName << "(" << x << ") = " << ours << ", not " << library;
        }
        std::printf("%s: at most %.2f units in the last place from the maths library\n", c.FName,
                    worst);
    }
}

TEST(TrigonometryTest, ArcTangentsAreWithinTwoUnitsOfTheLastPlace)
{
    double worst = 0;
    for (double x : Arguments(50.0)) {
        const double ours = Trigonometry::ArcTan(x), library = std::atan(x);
        worst = std::fmax(worst, UlpsApart(ours, library));
        ASSERT_LE(UlpsApart(ours, library), 2) << "atan(" << x << ")";
    }
    const std::vector<double> xs = Arguments(3.0);
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
        const double y = xs[i], x = xs[i + 1];
        if (x == 0 && y == 0)
            continue;  // 0 at the origin, whatever the signs of its zeros
        const double ours = Trigonometry::ArcTan2(y, x), library = std::atan2(y, x);
        worst = std::fmax(worst, UlpsApart(ours, library));
        ASSERT_LE(UlpsApart(ours, library), 2) << "atan2(" << y << ", " << x << ")";
    }
    std::printf("atan, atan2: at most %.2f units in the last place from the maths library\n",
                worst);
}

TEST(TrigonometryTest, ArcTangentsCoverTheAxesAndInfinity)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double pi = 3.141592653589793;
    struct TCase {
        double FY, FX, FExpected;
    };
    for (const TCase& c : std::vector<TCase>{{0, 1, 0},
                                             {0, 0, 0},
                                             {1, 0, pi / 2},
                                             {-1, 0, -pi / 2},
                                             {0, -1, pi},
                                             {1, 1, pi / 4},
                                             {-1, -1, -3 * pi / 4},
                                             {inf, 1, pi / 2},
                                             {inf, inf, pi / 4}})
        EXPECT_EQ(Trigonometry::ArcTan2(c.FY, c.FX), c.FExpected) << c.FY << ", " << c.FX;
    EXPECT_EQ(Trigonometry::ArcTan(inf), pi / 2);
    EXPECT_EQ(Trigonometry::ArcTan(-inf), -pi / 2);
    EXPECT_TRUE(std::isnan(Trigonometry::ArcTan(std::nan(""))));
    EXPECT_TRUE(std::isnan(Trigonometry::ArcTan2(std::nan(""), 1.0)));
    EXPECT_TRUE(std::isnan(Trigonometry::Sin(std::nan(""))));
}

}  // namespace
