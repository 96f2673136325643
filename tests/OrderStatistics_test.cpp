// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/OrderStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace VarnTrack;

// Values cut into parts at random places, some parts empty.
struct TParts {
    // The parts in order, together holding each value once.
    std::vector<std::vector<float>> Parts;

    // Draws parts - 1 cut positions and sorts them, so each part is a contiguous run of the
    // values. Equal cuts, or a cut at either end, leave a part empty: 5 values cut at 2 and 2 give
    // sizes 2, 0 and 3.
    TParts(const std::vector<float>& values, std::size_t parts, std::mt19937& random) : Parts(parts)
    {
        std::uniform_int_distribution<std::size_t> part(0, parts - 1);
        std::vector<std::size_t> cuts;
        for (std::size_t p = 1; p < parts; ++p)
            cuts.push_back(std::uniform_int_distribution<std::size_t>(0, values.size())(random));
        std::sort(cuts.begin(), cuts.end());
        // With both ends added there is one cut more than there are parts, and part p runs from
        // cuts[p] up to but not including cuts[p + 1].
        cuts.insert(cuts.begin(), 0);
        cuts.push_back(values.size());
        for (std::size_t p = 0; p < parts; ++p)
            Parts[p].assign(values.begin() + long(cuts[p]), values.begin() + long(cuts[p + 1]));
    }

    std::size_t Count() const { return Parts.size(); }
    // Calls the work once per part, last part first, so a result that leaned on ascending order
    // would show. The lambda holds a pointer to this object, which must outlive it.
    auto Runner() const
    {
        return [this](const auto& work) {
            for (std::size_t p = Parts.size(); p-- > 0;)  // in any order
                work(p);
        };
    }
    // Feeds one part's values to the callback one at a time, so the tested functions see the data
    // only through this. It too points back to this object.
    auto Visitor() const
    {
        return [this](std::size_t p, const auto& take) {
            for (float value : Parts[p])
                take(value);
        };
    }
};

// Fills the vector from the caller's generator, whose fixed seed in each test makes a failure
// repeatable. A kind not named below gives a constant, the extreme case of equal values.
std::vector<float> Values(const std::string& kind, std::size_t count, std::mt19937& random)
{
    std::vector<float> values(count);
    std::normal_distribution<float> normal(0.0f, 3.0f);
    std::uniform_int_distribution<int> small(-3, 3);
    for (float& value : values) {
        if (kind == "normal")
            value = normal(random);
        else if (kind == "few distinct")  // many equal values, both zeros among them
            value = small(random) == 0 ? (random() % 2 ? 0.0f : -0.0f) : float(small(random));
        else if (kind == "wide")  // subnormals to the largest floats, both signs
            value = std::ldexp(normal(random), int(random() % 270) - 145);
        else
            value = 7.25f;
    }
    return values;
}

TEST(OrderStatisticsTest, KthSmallestIsTheSortedValueAtK)
{
    std::mt19937 random(3);
    for (const std::string kind : {"normal", "few distinct", "wide", "constant"}) {
        for (std::size_t count : {1u, 2u, 3u, 10u, 1000u, 4097u}) {
            std::vector<float> values = Values(kind, count, random);
            const TParts parts(values, 1 + random() % 9, random);
            std::vector<float> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            // For a single value all four ranks are 0. Otherwise they include the smallest and the
            // largest value, where an off-by-one would show.
            for (std::size_t k : {std::size_t(0), count / 3, count / 2, count - 1}) {
                const float found = KthSmallest(parts.Count(), k, parts.Runner(), parts.Visitor());
                // Equality treats the two zeros as the same, so the order in which the sort left
                // them does not matter.
                EXPECT_EQ(found, sorted[k]) << kind << ", " << count << " values, k " << k;
            }
        }
    }
}

TEST(OrderStatisticsTest, MedianIsTheMiddleOrTheMeanOfTheTwoMiddleValues)
{
    std::mt19937 random(4);
    for (const std::string kind : {"normal", "few distinct", "wide", "constant"}) {
        for (std::size_t count : {1u, 2u, 5u, 6u, 999u, 1000u}) {
            std::vector<float> values = Values(kind, count, random);
            const TParts parts(values, 1 + random() % 5, random);
            std::vector<float> sorted = values;
            std::sort(sorted.begin(), sorted.end());
            // Both middle values become double before they are added, so two huge floats neither
            // overflow nor get rounded. For 1000 values these are sorted[499] and sorted[500].
            const double expected =
                count % 2 == 1 ? double(sorted[count / 2])
                               : 0.5 * (double(sorted[count / 2 - 1]) + double(sorted[count / 2]));
            EXPECT_EQ(MedianOf(parts.Count(), count, parts.Runner(), parts.Visitor()), expected)
                << kind << ", " << count << " values";
        }
    }
}

// Comparing neighbours in an ascending list is enough to order the whole list. KeyValue() must
// also give back the float that the key came from.
TEST(OrderStatisticsTest, KeysOrderAsTheFloats)
{
    const std::vector<float> ascending{-std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::max(),
                                       -1.0f,
                                       -std::numeric_limits<float>::denorm_min(),
                                       0.0f,
                                       std::numeric_limits<float>::denorm_min(),
                                       1.0f,
                                       std::numeric_limits<float>::infinity()};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(OrderKey(ascending[i]), OrderKey(ascending[i + 1])) << ascending[i];
        EXPECT_EQ(KeyValue(OrderKey(ascending[i])), ascending[i]);
    }
    // The two zeros differ in their sign bit but compare equal as floats, so they must share one
    // key.
    EXPECT_EQ(OrderKey(-0.0f), OrderKey(0.0f));
}

}  // namespace
