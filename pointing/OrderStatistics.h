// SPDX-License-Identifier: GPL-3.0-or-later
// The median of values that are never gathered: the fit's rejection takes the median of every
// record's residual, and of their distances from it, without a copy of them. The k-th smallest
// value is found from its bits by radix selection, a byte at a time from the top, in four
// counting passes over the values, each pass shared among threads by parts.
//
// References: radix selection as in D. E. Knuth, The Art of Computer Programming, vol. 3,
// section 5.2.5 (radix sorting, most significant digit first), stopped at the one bucket that
// holds the k-th value.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VarnTrack {

// OrderKey: a key of a float whose unsigned order is the floats' order (-0 taken as +0).
//   Given:    value  not NaN
//   Returned: the key
constexpr uint32_t OrderKey(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value == 0 ? 0.0f : value);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// KeyValue: the float of an OrderKey.
constexpr float KeyValue(uint32_t key)
{
    return std::bit_cast<float>((key & 0x80000000u) != 0 ? key & 0x7fffffffu : ~key);
}

// KthSmallest: the k-th smallest (from 0) of values spread over parts.
//   Given:    parts     the number of parts
//             k         less than the number of values
//             runParts  runParts(work) calls work(p) once for every part p < parts, on any
//                       threads, and returns when all have run
//             visit     visit(p, f) calls f(v) for every value v (float, not NaN) of part p, the
//                       same values every time
//   Returned: the value that the k-th place of the values sorted holds
template <class RunParts, class Visit>
float KthSmallest(std::size_t parts, std::size_t k, RunParts&& runParts, Visit&& visit)
{
    using THistogram = std::array<std::size_t, 256>;
    std::vector<THistogram> histograms(parts);
    uint32_t prefix = 0, mask = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        runParts([&](std::size_t p) {
            THistogram& histogram = histograms[p];
            histogram.fill(0);
            visit(p, [&](float value) {
                const uint32_t key = OrderKey(value);
                if ((key & mask) == prefix)
                    ++histogram[(key >> shift) & 0xffu];
            });
        });
        // The byte whose bucket holds the k-th of the values that share the bytes above.
        uint32_t byte = 0;
        for (;; ++byte) {
            std::size_t count = 0;
            for (const THistogram& histogram : histograms)
                count += histogram[byte];
            if (k < count || byte == 255)
                break;
            k -= count;
        }
        prefix |= byte << shift;
        mask |= 0xffu << shift;
    }
    return KeyValue(prefix);
}

// MedianOf: the median of `count` values spread over parts (for an even count the mean of the
// two middle values), as KthSmallest takes them; count above 0.
template <class RunParts, class Visit>
double MedianOf(std::size_t parts, std::size_t count, RunParts&& runParts, Visit&& visit)
{
    const std::size_t middle = count / 2;
    const float upper = KthSmallest(parts, middle, runParts, visit);
    if (count % 2 == 1)
        return upper;
    // The place below the middle holds the largest value under `upper`, unless `upper` itself
    // fills it too.
    const uint32_t upperKey = OrderKey(upper);
    std::vector<std::size_t> below(parts, 0);
    std::vector<uint32_t> largestBelow(parts, 0);
    runParts([&](std::size_t p) {
        visit(p, [&](float value) {
            const uint32_t key = OrderKey(value);
            if (key < upperKey) {
                ++below[p];
                largestBelow[p] = std::max(largestBelow[p], key);
            }
        });
    });
    std::size_t countBelow = 0;
    uint32_t lowerKey = 0;
    for (std::size_t p = 0; p < parts; ++p) {
        countBelow += below[p];
        lowerKey = std::max(lowerKey, largestBelow[p]);
    }
    const double lower = countBelow == middle ? double(KeyValue(lowerKey)) : double(upper);
    return 0.5 * (lower + double(upper));
}

}  // namespace VarnTrack
