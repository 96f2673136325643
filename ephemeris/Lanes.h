// SPDX-License-Identifier: GPL-3.0-or-later
// The number types that the steps of the solar ephemeris are written for: a plain double, and
// TLanes<N>, N doubles computed at once in the machine's vector registers. Both offer the same
// operations under the same names (arithmetic, comparisons, Select, Sin, Cos, Tan, ArcTan,
// ArcTan2, Sqrt, Trunc, Abs), so that one text of a formula serves both.
//
// On doubles the operations are those of <cmath>; a comparison gives a bool and Select is the
// conditional operator. On lanes each operation acts lane by lane: a comparison gives a
// TLaneMask<N>, Select picks from two lanes by the mask, and the trigonometric functions are
// the vector forms of glibc's vector maths library (libmvec), which agree with <cmath> to a few
// units in the last place. The lanes use GCC's vector extensions; their trigonometric functions
// exist in a translation unit compiled for the instruction set of their width: 8 lanes with
// AVX-512 (-mavx512f), 4 lanes with AVX2 (-mavx2).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

namespace SunPos::Lanes {

// ---- On doubles ----

inline double Sin(double x)
{
    return std::sin(x);
}
inline double Cos(double x)
{
    return std::cos(x);
}
inline double Tan(double x)
{
    return std::tan(x);
}
inline double ArcTan(double x)
{
    return std::atan(x);
}
inline double ArcTan2(double y, double x)
{
    return std::atan2(y, x);
}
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

#if defined(__x86_64__) && defined(__GLIBC__)
#include <immintrin.h>

// libmvec's vector forms: N lanes in one vector register, the same function in each lane,
// named by the x86-64 vector function ABI as _ZGV<isa>N<width><arguments>_<function>, isa e for
// AVX-512 and d for AVX2. They set no errno and keep no state.
#define VARN_LIBMVEC(width, isa)                                                                   \
    extern "C" {                                                                                   \
    __attribute__((const))                                                                         \
    TLanes<width>::TRaw _ZGV##isa##N##width##v_sin(TLanes<width>::TRaw) noexcept;                  \
    __attribute__((const))                                                                         \
    TLanes<width>::TRaw _ZGV##isa##N##width##v_cos(TLanes<width>::TRaw) noexcept;                  \
    __attribute__((const))                                                                         \
    TLanes<width>::TRaw _ZGV##isa##N##width##v_tan(TLanes<width>::TRaw) noexcept;                  \
    __attribute__((const))                                                                         \
    TLanes<width>::TRaw _ZGV##isa##N##width##v_atan(TLanes<width>::TRaw) noexcept;                 \
    __attribute__((const))                                                                         \
    TLanes<width>::TRaw _ZGV##isa##N##width##vv_atan2(TLanes<width>::TRaw,                         \
                                                      TLanes<width>::TRaw) noexcept;               \
    }                                                                                              \
    inline TLanes<width> Sin(TLanes<width> x)                                                      \
    {                                                                                              \
        return TLanes<width>(_ZGV##isa##N##width##v_sin(x.FRaw));                                  \
    }                                                                                              \
    inline TLanes<width> Cos(TLanes<width> x)                                                      \
    {                                                                                              \
        return TLanes<width>(_ZGV##isa##N##width##v_cos(x.FRaw));                                  \
    }                                                                                              \
    inline TLanes<width> Tan(TLanes<width> x)                                                      \
    {                                                                                              \
        return TLanes<width>(_ZGV##isa##N##width##v_tan(x.FRaw));                                  \
    }                                                                                              \
    inline TLanes<width> ArcTan(TLanes<width> x)                                                   \
    {                                                                                              \
        return TLanes<width>(_ZGV##isa##N##width##v_atan(x.FRaw));                                 \
    }                                                                                              \
    inline TLanes<width> ArcTan2(TLanes<width> y, TLanes<width> x)                                 \
    {                                                                                              \
        return TLanes<width>(_ZGV##isa##N##width##vv_atan2(y.FRaw, x.FRaw));                       \
    }

namespace SunPos::Lanes {

#if defined(__AVX512F__)
#define VARN_HAS_LANES_8 1
VARN_LIBMVEC(8, e)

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
VARN_LIBMVEC(4, d)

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

#undef VARN_LIBMVEC
#endif  // x86-64 with glibc
#endif  // GCC
