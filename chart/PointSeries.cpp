// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/PointSeries.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Sorts points[0, n) by X in the X order, keeping the order of arrival among equal X (a
// stable sort), with scratch[0, n) as working space. A bucket sort: X maps monotonically onto
// at most 1024 buckets over the range of the finite values (not-a-number into a bucket of its
// own after them), the points move into their buckets in arrival order, and each bucket is
// sorted in the same way, until a handful of points is left for insertion. Few buckets at a
// time keep the moves within the caches; near-linear for the spread-out azimuths of a
// recording. Points whose X do not spread (all equal, or no finite one) go to std::stable_sort.
template <class TPoint>
void StableSortByX(TPoint* points, TPoint* scratch, std::size_t n)
{
    auto less = [](const TPoint& a, const TPoint& b) { return XLess(a.X, b.X); };
    constexpr std::size_t kInsertionLimit = 32;
    if (n <= kInsertionLimit) {
        for (std::size_t i = 1; i < n; ++i) {
            const TPoint point = points[i];
            std::size_t j = i;
            for (; j > 0 && less(point, points[j - 1]); --j)
                points[j] = points[j - 1];
            points[j] = point;
        }
        return;
    }
    double low = 0, high = 0;
    bool anyFinite = false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(points[i].X)) {
            low = anyFinite ? std::min(low, points[i].X) : points[i].X;
            high = anyFinite ? std::max(high, points[i].X) : points[i].X;
            anyFinite = true;
        }
    constexpr std::size_t kMaxBuckets = 1024, kPointsPerBucket = 8;
    const std::size_t buckets = std::clamp<std::size_t>(n / kPointsPerBucket, 2, kMaxBuckets);
    const double scale = anyFinite && high > low ? double(buckets) / (high - low) : 0.0;
    if (!(scale > 0 && std::isfinite(scale))) {
        std::stable_sort(points, points + n, less);
        return;
    }
    // Monotonic in X: a subtraction and a multiplication by a positive factor keep the order.
    // The lowest finite X goes to the first bucket, the highest to the last.
    auto bucketOf = [&](double x) -> std::size_t {
        if (std::isnan(x))
            return buckets;
        const double b = (x - low) * scale;
        return b <= 0 ? 0 : b >= double(buckets) ? buckets - 1 : std::size_t(b);
    };
    std::vector<std::size_t> starts(buckets + 2, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++starts[bucketOf(points[i].X) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b)
        starts[b] += starts[b - 1];
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        scratch[next[bucketOf(points[i].X)]++] = points[i];
    std::copy(scratch, scratch + n, points);
    for (std::size_t b = 0; b + 1 < starts.size(); ++b)
        StableSortByX(points + starts[b], scratch + starts[b], starts[b + 1] - starts[b]);
}

// Where the rising runs of points[0, n) begin, and n at the end; nothing once there are more
// than kMergeRunsUpTo runs.
constexpr std::size_t kMergeRunsUpTo = 16;

template <class TPoint>
std::vector<std::size_t> RisingRuns(const TPoint* points, std::size_t n)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < n; ++i)
        if (XLess(points[i].X, points[i - 1].X)) {
            starts.push_back(i);
            if (starts.size() > kMergeRunsUpTo)
                return {};
        }
    starts.push_back(n);
    return starts;
}

// Sorts points by X, stably, given the bounds of their rising runs (RisingRuns): neighbouring
// runs are merged in pairs until one is left, the earlier run's points first among equal X.
template <class TPoint>
void MergeRuns(TPoint* points, TPoint* scratch, std::vector<std::size_t> bounds)
{
    auto less = [](const TPoint& a, const TPoint& b) { return XLess(a.X, b.X); };
    TPoint* from = points;
    TPoint* to = scratch;
    while (bounds.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const std::size_t first = bounds[r], middle = bounds[r + 1];
            const std::size_t last = r + 2 < bounds.size() ? bounds[r + 2] : middle;
            std::merge(from + first, from + middle, from + middle, from + last, to + first, less);
            merged.push_back(last);
        }
        bounds = std::move(merged);
        std::swap(from, to);
    }
    if (from != points)
        std::copy(from, from + bounds.back(), points);
}

}  // namespace

TChartValueList::TChartValueList(const TPointSeries& owner, bool isX, std::string name,
                                 TValueListOrder order)
    : FOwner(owner),
      FIsX(isX),
      FName(std::move(name)),
      FOrder(order)
{
}

int TChartValueList::Count() const
{
    return FOwner.Count();
}

double TChartValueList::operator[](int index) const
{
    FOwner.MergePending();
    const std::vector<double>& values = FIsX ? FOwner.FX : FOwner.FY;
    return values.at(static_cast<size_t>(index));
}

double TChartValueList::MinValue() const
{
    return FIsX ? FOwner.FMinX : FOwner.FMinY;
}

double TChartValueList::MaxValue() const
{
    return FIsX ? FOwner.FMaxX : FOwner.FMaxY;
}

bool TChartValueList::HasValues() const
{
    return FIsX ? FOwner.FHasX : FOwner.FHasY;
}

TPointSeries::TPointSeries(std::string title)
    : FTitle(std::move(title)),
      FXValues(*this, true, "X", TValueListOrder::loAscending),
      FYValues(*this, false, "Y", TValueListOrder::loNone)
{
}

void TPointSeries::AddXY(double x, double y)
{
    // A point that does not go before the last sorted one is appended at once: the usual case
    // of a track recorded in ascending azimuth, and of the live track. Any other point waits
    // for the next merge. Appending is right even while points wait: every waiting point is
    // below some sorted point, so it is below this one too, and no sorted point that came
    // after a waiting one can have an equal X.
    if (FX.empty() || !XLess(x, FX.back())) {
        FX.push_back(x);
        FY.push_back(y);
    } else {
        FPending.push_back({x, y});
        // A large load out of order (a recording of several days) merges as it goes, once the
        // waiting points are a quarter as many as the sorted ones: the sorted points grow by
        // a quarter with each merge, so the merges move O(n) points in all, and at most a
        // fifth of the points wait for the first read.
        if (FPending.size() >= kMergeAtLeast && FPending.size() >= FX.size() / 4)
            MergePending();
    }
    if (std::isfinite(x)) {
        FMinX = FHasX ? std::min(FMinX, x) : x;
        FMaxX = FHasX ? std::max(FMaxX, x) : x;
        FHasX = true;
    }
    if (std::isfinite(y)) {
        FMinY = FHasY ? std::min(FMinY, y) : y;
        FMaxY = FHasY ? std::max(FMaxY, y) : y;
        FHasY = true;
    }
    Changed();
}

void TPointSeries::Clear()
{
    std::vector<double>().swap(FX);
    std::vector<double>().swap(FY);
    std::vector<TPendingPoint>().swap(FPending);
    FMinX = FMaxX = FMinY = FMaxY = 0;
    FHasX = FHasY = false;
    Changed();
}

int TPointSeries::Count() const
{
    return static_cast<int>(FX.size() + FPending.size());
}

void TPointSeries::SetActive(bool active)
{
    if (FActive == active)
        return;
    FActive = active;
    Changed();
}

const double* TPointSeries::SortedX() const
{
    MergePending();
    return FX.data();
}

const double* TPointSeries::SortedY() const
{
    MergePending();
    return FY.data();
}

void TPointSeries::MergePending() const
{
    if (FPending.empty())
        return;
    // Waiting points keep their arrival order among equal X (stable sort); against sorted
    // points of equal X they go after, since those came first. The merge runs from the back
    // into the grown arrays, so it needs no buffer of the sorted points' size.
    // A falling track (a southern station's file) comes strictly descending: reversing it is
    // the stable sort. A rising one needs none.
    auto notFalling = [](const TPendingPoint& a, const TPendingPoint& b) {
        return !XLess(b.X, a.X);
    };
    // Several days of a track without jitter come as a few rising runs: merging them is the
    // stable sort.
    const std::vector<std::size_t> runs = RisingRuns(FPending.data(), FPending.size());
    if (runs.size() == 2) {
        // Rising already.
    } else if (!runs.empty()) {
        const auto scratch = std::make_unique_for_overwrite<TPendingPoint[]>(FPending.size());
        MergeRuns(FPending.data(), scratch.get(), runs);
    } else if (std::adjacent_find(FPending.begin(), FPending.end(), notFalling) == FPending.end()) {
        std::reverse(FPending.begin(), FPending.end());
    } else {
        const auto scratch = std::make_unique_for_overwrite<TPendingPoint[]>(FPending.size());
        StableSortByX(FPending.data(), scratch.get(), FPending.size());
    }
    // The sorted points above the highest waiting one move up as one block; below it, the
    // two sequences are merged point by point from the top, the point to place chosen without
    // a branch (the two alternate unpredictably when days of a recording interleave).
    std::size_t sorted = FX.size();
    std::size_t pending = FPending.size();
    const std::size_t above = static_cast<std::size_t>(
        std::upper_bound(FX.begin(), FX.end(), FPending.back().X, XLess) - FX.begin());
    FX.resize(sorted + pending);
    FY.resize(sorted + pending);
    std::move_backward(FX.begin() + above, FX.begin() + sorted, FX.end());
    std::move_backward(FY.begin() + above, FY.begin() + sorted, FY.end());
    sorted = above;
    double* xs = FX.data();
    double* ys = FY.data();
    const TPendingPoint* waiting = FPending.data();
    while (sorted > 0 && pending > 0) {
        const TPendingPoint& point = waiting[pending - 1];
        const double sortedX = xs[sorted - 1], sortedY = ys[sorted - 1];
        const bool sortedGoesUp = XLess(point.X, sortedX);
        const std::size_t to = sorted + pending - 1;
        xs[to] = sortedGoesUp ? sortedX : point.X;
        ys[to] = sortedGoesUp ? sortedY : point.Y;
        sorted -= sortedGoesUp;
        pending -= !sortedGoesUp;
    }
    for (; pending > 0; --pending) {
        xs[pending - 1] = waiting[pending - 1].X;
        ys[pending - 1] = waiting[pending - 1].Y;
    }
    // A large batch would otherwise keep its buffer for the life of the series.
    if (FPending.capacity() > 1024)
        std::vector<TPendingPoint>().swap(FPending);
    else
        FPending.clear();
}

void TPointSeries::Changed()
{
    if (OnChange)
        OnChange();
}
