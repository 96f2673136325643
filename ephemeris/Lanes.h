// SPDX-License-Identifier: GPL-3.0-or-later
// The number types that the steps of the solar ephemeris are written for: a plain double, and
// TLanes<N>, N doubles computed at once in the machine's vector registers. Both offer the same
// operations under the same names (arithmetic, comparisons, Select, Sin, Cos, Tan, ArcTan,
// ArcTan2, Sqrt, Trunc, Abs), so that one text of a formula serves both.
//
// On doubles a comparison gives a bool and Select is the conditional operator. On lanes each
// operation acts lane by lane: a comparison gives a TLaneMask<N> and Select picks from two lanes
// by the mask. Sqrt, Trunc and Abs are exact or correctly rounded on both. The trigonometric
// functions are ephemeris/Trigonometry.h's, one text for both types, so that a lane gives the
// bits that the double gives. The lanes use GCC's vector extensions and exist in a translation
// unit compiled for the instruction set of their width: 8 lanes with AVX-512 (-mavx512f),
// 4 lanes with AVX2 (-mavx2).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

namespace SunPos::Lanes {

// ---- On doubles ----

inline double Sqrt(double x)
{
    return std::sqrt(x);
}
inline double Trunc(double x)
{
    return std::trunc(x);
}
inline double Abs(double x)
{
    return std::fabs(x);
}
// Select: a where the condition holds, else b.
inline double Select(bool condition, double a, double b)
{
    return condition ? a : b;
}

}  // namespace SunPos::Lanes

#include "ephemeris/Trigonometry.h"

namespace SunPos::Lanes {

inline double Sin(double x)
{
    return Trigonometry::Sin(x);
}
inline double Cos(double x)
{
    return Trigonometry::Cos(x);
}
inline double Tan(double x)
{
    return Trigonometry::Tan(x);
}
inline double ArcTan(double x)
{
    return Trigonometry::ArcTan(x);
}
inline double ArcTan2(double y, double x)
{
    return Trigonometry::ArcTan2(y, x);
}

}  // namespace SunPos::Lanes

#if defined(__GNUC__) && !defined(__clang__)
#define VARN_HAS_LANES 1

namespace SunPos::Lanes {

template <std::size_t N>
struct TLanes;

// GCC's vector types of N doubles and of N 64-bit masks.
template <std::size_t N>
struct TVectorTypes;
template <>
struct TVectorTypes<4> {
    typedef double TValues __attribute__((vector_size(32)));
    typedef long long TMasks __attribute__((vector_size(32)));
};
template <>
struct TVectorTypes<8> {
    typedef double TValues __attribute__((vector_size(64)));
    typedef long long TMasks __attribute__((vector_size(64)));
};

// The outcome of a comparison in each lane: all bits set where it holds.
template <std::size_t N>
struct TLaneMask {
    using TRaw = typename TVectorTypes<N>::TMasks;
    TRaw FRaw;

    friend TLaneMask operator|(TLaneMask a, TLaneMask b) { return {a.FRaw | b.FRaw}; }

    // Select: a in the lanes where the mask holds, else b.
    friend TLanes<N> Select(TLaneMask mask, TLanes<N> a, TLanes<N> b)
    {
        return TLanes<N>(mask.FRaw ? a.FRaw : b.FRaw);
    }

    bool Lane(std::size_t i) const { return FRaw[i] != 0; }
};

// N doubles, one in each lane. A double converts to lanes that all hold it.
template <std::size_t N>
struct TLanes {
    using TRaw = typename TVectorTypes<N>::TValues;
    static constexpr std::size_t kCount = N;
    TRaw FRaw;

    TLanes() = default;
    // x - 0 is x exactly, also for -0, and broadcasts it to every lane.
    TLanes(double x) : FRaw(x - TRaw{}) {}
    explicit TLanes(TRaw raw) : FRaw(raw) {}

    static TLanes Load(const double* from)
    {
        TLanes lanes;
        std::memcpy(&lanes.FRaw, from, sizeof lanes.FRaw);
        return lanes;
    }
    void Store(double* to) const { std::memcpy(to, &FRaw, sizeof FRaw); }

    friend TLanes operator+(TLanes a, TLanes b) { return TLanes(a.FRaw + b.FRaw); }
    friend TLanes operator-(TLanes a, TLanes b) { return TLanes(a.FRaw - b.FRaw); }
    friend TLanes operator*(TLanes a, TLanes b) { return TLanes(a.FRaw * b.FRaw); }
    friend TLanes operator/(TLanes a, TLanes b) { return TLanes(a.FRaw / b.FRaw); }
    friend TLanes operator-(TLanes a) { return TLanes(-a.FRaw); }

    friend TLaneMask<N> operator<(TLanes a, TLanes b) { return {a.FRaw < b.FRaw}; }
    friend TLaneMask<N> operator<=(TLanes a, TLanes b) { return {a.FRaw <= b.FRaw}; }
    friend TLaneMask<N> operator>(TLanes a, TLanes b) { return {a.FRaw > b.FRaw}; }
    friend TLaneMask<N> operator>=(TLanes a, TLanes b) { return {a.FRaw >= b.FRaw}; }
    friend TLaneMask<N> operator!=(TLanes a, TLanes b) { return {a.FRaw != b.FRaw}; }

    // |x|: the sign bit cleared, as fabs does; a lane that is not a number stays one.
    friend TLanes Abs(TLanes x)
    {
        using TBits = typename TLaneMask<N>::TRaw;
        const TBits allButSign = TBits{} + 0x7fff'ffff'ffff'ffffLL;
        return TLanes(reinterpret_cast<TRaw>(reinterpret_cast<TBits>(x.FRaw) & allButSign));
    }
};

}  // namespace SunPos::Lanes

// The trigonometric functions of the lanes, as those of doubles.
namespace SunPos::Lanes {

template <std::size_t N>
inline TLanes<N> Sin(TLanes<N> x)
{
    return Trigonometry::Sin(x);
}
template <std::size_t N>
inline TLanes<N> Cos(TLanes<N> x)
{
    return Trigonometry::Cos(x);
}
template <std::size_t N>
inline TLanes<N> Tan(TLanes<N> x)
{
    return Trigonometry::Tan(x);
}
template <std::size_t N>
inline TLanes<N> ArcTan(TLanes<N> x)
{
    return Trigonometry::ArcTan(x);
}
template <std::size_t N>
inline TLanes<N> ArcTan2(TLanes<N> y, TLanes<N> x)
{
    return Trigonometry::ArcTan2(y, x);
}

}  // namespace SunPos::Lanes

#if defined(__x86_64__)
#include <immintrin.h>

namespace SunPos::Lanes {

#if defined(__AVX512F__)
#define VARN_HAS_LANES_8 1

// In the zero-masking forms with every lane selected: GCC 12's plain forms start from an
// undefined register and warn about it.
constexpr __mmask8 kEveryLane = 0xff;
inline TLanes<8> Sqrt(TLanes<8> x)
{
    return TLanes<8>(_mm512_maskz_sqrt_pd(kEveryLane, x.FRaw));
}
inline TLanes<8> Trunc(TLanes<8> x)
{
    return TLanes<8>(
        _mm512_maskz_roundscale_pd(kEveryLane, x.FRaw, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
#endif

#if defined(__AVX2__)
#define VARN_HAS_LANES_4 1

inline TLanes<4> Sqrt(TLanes<4> x)
{
    return TLanes<4>(_mm256_sqrt_pd(x.FRaw));
}
inline TLanes<4> Trunc(TLanes<4> x)
{
    return TLanes<4>(_mm256_round_pd(x.FRaw, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
#endif

}  // namespace SunPos::Lanes

#endif  // x86-64
#endif  // GCC
