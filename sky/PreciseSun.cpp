// SPDX-License-Identifier: GPL-3.0-or-later
// The chain follows ERFA's own split of the astrometry parameters. eraApci (terrestrial
// observer, ICRS to CIRS) holds what depends on TT alone: the Earth's barycentric position and
// velocity and the bias-precession-nutation matrix. The Sun's place is formed with them by the
// steps of eraAtciq, with the light time from the Sun's own barycentric motion. eraApio and
// eraAper hold what the station and UT1 add, and eraAtioq applies the Earth's rotation,
// diurnal aberration and the horizon. Between the two the topocentric parallax is applied to
// the position vector, so that the geocentric place (a function of TT only) can be tabulated
// and interpolated. eraAtco13, the other route, recomputes everything for every call (some
// 85 microseconds) and would leave the parallax to be applied after the horizon; eraApco13 with
// eraAtciq builds the station into the TT-dependent parameters, which ties them to UT1 and
// breaks the interpolation across a leap second.
#include "sky/PreciseSun.h"

#include <erfam.h>

#include <algorithm>
#include <cmath>

#include "ephemeris/AngleUnits.h"

namespace PreciseSun {

namespace {

// TDateTime of 0001-01-01 and of 9999-12-31: the calendar's range.
constexpr double kFirstDay = -693593.0, kLastDay = 2958465.0;

// The largest second of the day below 86400 that a fraction of a day can round to.
const double kLastSecondOfDay = std::nextafter(ERFA_DAYSEC, 0.0);

// Given four values at the grid points -1, 0, 1, 2 and u in [0, 1), returns the cubic
// (four-point Lagrange) interpolation at u.
double Lagrange4(const double y[4], double u)
{
    const double um1 = u - 1, um2 = u - 2, up1 = u + 1;
    return -u * um1 * um2 / 6 * y[0] + up1 * um1 * um2 / 2 * y[1] - up1 * u * um2 / 2 * y[2] +
           up1 * u * um1 / 6 * y[3];
}

// The chain for one instant, with the Sun's geocentric place from geocentric(tt1, tt2, sun).
// A pole at zero keeps the station's parameters as MakeObserver computed them.
template <class TGeocentric>
int ChainAzEl(TDateTime utc, const TEarthOrientation& orientation, const TObserver& observer,
              TGeocentric&& geocentric, double& azimuth, double& elevation)
{
    TTimeScales scales;
    const int status = UtcToTimeScales(utc, orientation.Dut1, scales);
    if (status < 0)
        return status;
    double sun[3];
    geocentric(scales.Tt1, scales.Tt2, sun);
    if (orientation.Xp == 0 && orientation.Yp == 0)
        TopocentricAzEl(sun, scales.Ut11, scales.Ut12, observer, azimuth, elevation);
    else
        TopocentricAzEl(sun, scales.Ut11, scales.Ut12, orientation.Xp, orientation.Yp,
                        eraSp00(scales.Tt1, scales.Tt2), observer, azimuth, elevation);
    return status;
}

}  // namespace

int UtcToTimeScales(TDateTime utc, double dut1, TTimeScales& scales)
{
    if (!(utc >= kFirstDay && utc < kLastDay + 1))
        return kStatusBadDate;

    // The calendar date and the time of day, as the program reads a TDateTime.
    uint16_t year, month, day;
    DecodeDate(utc, year, month, day);
    const double seconds =
        std::min(std::fabs(utc - std::trunc(utc)) * ERFA_DAYSEC, kLastSecondOfDay);
    const int hour = int(seconds / 3600);
    const int minute = int((seconds - hour * 3600.0) / 60);
    const double second = seconds - hour * 3600.0 - minute * 60.0;

    // ERFA's quasi Julian date of UTC, whose day lasts 86401 s on a leap-second day.
    double utc1, utc2;
    if (eraDtf2d("UTC", year, month, day, hour, minute, second, &utc1, &utc2) < 0)
        return kStatusBadDate;
    // eraUtcut1 reports the year's status for the date itself (eraDtf2d for the next day's).
    double tai1, tai2, tt1, tt2, ut11, ut12;
    const int status = eraUtcut1(utc1, utc2, dut1, &ut11, &ut12);
    if (status < 0 || eraUtctai(utc1, utc2, &tai1, &tai2) < 0)
        return kStatusBadDate;
    eraTaitt(tai1, tai2, &tt1, &tt2);

    scales = {tt1, tt2, ut11, ut12};
    return status == 1 ? kStatusDubiousYear : kStatusOk;
}

void GeocentricSun(double tt1, double tt2, double sun[3])
{
    // The Earth's heliocentric and barycentric position and velocity (au, au/day), and the
    // astrometry parameters ICRS to CIRS: what eraApci13 computes, the ephemeris kept.
    double pvh[2][3], pvb[2][3];
    eraEpv00(tt1, tt2, pvh, pvb);
    double x, y, s;
    eraXys06a(tt1, tt2, &x, &y, &s);
    eraASTROM astrom;
    eraApci(tt1, tt2, pvb, pvh[0], x, y, s, &astrom);

    // Where the Sun was when the light now arriving left it, seen from the Earth's centre: the
    // Sun's barycentric velocity (the difference of the Earth's two velocities) over the light
    // time. Twelve metres a second for 500 s: some 0.01 arcseconds.
    const double lightTime = eraPm(pvh[0]) * ERFA_AULT / ERFA_DAYSEC;  // days
    double toSun[3];
    for (int i = 0; i < 3; ++i)
        toSun[i] = -pvh[0][i] - (pvb[1][i] - pvh[1][i]) * lightTime;
    double distance, direction[3];
    eraPn(toSun, &distance, direction);

    // eraAtciq's remaining steps. The Sun does not deflect the light that comes from its own
    // centre, so eraLdsun is left out. Aberration by the Earth's barycentric velocity, then
    // bias-precession-nutation into CIRS.
    double aberrated[3], cirs[3];
    eraAb(direction, astrom.v, astrom.em, astrom.bm1, aberrated);
    eraRxp(astrom.bpn, aberrated, cirs);
    eraSxp(distance, cirs, sun);
}

TObserver MakeObserver(const SunPos::TStation& station)
{
    // Polar motion zero; the TIO locator s' (under 0.0001 arcseconds until 2100) zero too: the
    // parameters of every instant without the Earth's orientation. No air: the refraction
    // constants are zero.
    TObserver observer;
    observer.Station = station;
    observer.Longitude = station.Longitude * AngleUnits::kRadiansPerDegree;
    observer.Latitude = station.Latitude * AngleUnits::kRadiansPerDegree;
    eraApio(0, 0, observer.Longitude, observer.Latitude, station.Height, 0, 0, 0, 0,
            &observer.Astrom);
    return observer;
}

namespace {

// TopocentricAzEl with the station's parameters `astrom` for the pole (xp, yp, sp), radians.
void TopocentricAzElWith(const double sun[3], double ut11, double ut12, double xp, double yp,
                         double sp, const TObserver& observer, eraASTROM astrom, double& azimuth,
                         double& elevation)
{
    const double theta = eraEra00(ut11, ut12);

    // Topocentric parallax: the Sun from the station, whose place in CIRS (metres) the Earth's
    // rotation and the pole give.
    double pv[2][3];
    eraPvtob(observer.Longitude, observer.Latitude, observer.Station.Height, xp, yp, sp, theta, pv);
    double topocentric[3];
    for (int i = 0; i < 3; ++i)
        topocentric[i] = sun[i] - pv[0][i] / ERFA_DAU;
    double ri, di;
    eraC2s(topocentric, &ri, &di);

    // The Earth's rotation, diurnal aberration and the horizon.
    eraAper(theta, &astrom);
    double aob, zob, hob, dob, rob;
    eraAtioq(ri, di, &astrom, &aob, &zob, &hob, &dob, &rob);
    azimuth = aob;
    elevation = ERFA_DPI / 2 - zob;
}

}  // namespace

void TopocentricAzEl(const double sun[3], double ut11, double ut12, const TObserver& observer,
                     double& azimuth, double& elevation)
{
    TopocentricAzElWith(sun, ut11, ut12, 0, 0, 0, observer, observer.Astrom, azimuth, elevation);
}

void TopocentricAzEl(const double sun[3], double ut11, double ut12, double xp, double yp, double sp,
                     const TObserver& observer, double& azimuth, double& elevation)
{
    // The station's parameters for this pole; the Earth rotation angle is set by eraAper.
    eraASTROM astrom{};
    eraApio(sp, 0, observer.Longitude, observer.Latitude, observer.Station.Height, xp, yp, 0, 0,
            &astrom);
    TopocentricAzElWith(sun, ut11, ut12, xp, yp, sp, observer, astrom, azimuth, elevation);
}

int SunAzEl(TDateTime utc, double dut1, const TObserver& observer, double& azimuth,
            double& elevation)
{
    return SunAzEl(utc, TEarthOrientation{dut1, 0, 0}, observer, azimuth, elevation);
}

int SunAzEl(TDateTime utc, const TEarthOrientation& orientation, const TObserver& observer,
            double& azimuth, double& elevation)
{
    return ChainAzEl(utc, orientation, observer, GeocentricSun, azimuth, elevation);
}

TSunTrack::TSunTrack(const SunPos::TStation& station, double dut1)
    : FObserver(MakeObserver(station)),
      Dut1(dut1)
{
}

int TSunTrack::SunAzEl(TDateTime utc, double& azimuth, double& elevation)
{
    return SunAzEl(utc, TEarthOrientation{Dut1, 0, 0}, azimuth, elevation);
}

int TSunTrack::SunAzEl(TDateTime utc, const TEarthOrientation& orientation, double& azimuth,
                       double& elevation)
{
    const auto interpolated = [this](double tt1, double tt2, double sun[3]) {
        InterpolatedSun(tt1, tt2, sun);
    };
    return ChainAzEl(utc, orientation, FObserver, interpolated, azimuth, elevation);
}

const TSunTrack::TNode& TSunTrack::Node(int64_t index)
{
    TNode& node = FNodes[uint64_t(index) % FNodes.size()];
    if (node.Index != index) {
        node.Index = index;
        GeocentricSun(ERFA_DJ00, double(index) * kGridStep, node.Sun);
    }
    return node;
}

void TSunTrack::InterpolatedSun(double tt1, double tt2, double sun[3])
{
    // Days from J2000, and the grid interval [k, k + 1) that holds them.
    const double t = (tt1 - ERFA_DJ00) + tt2;
    const double steps = t / kGridStep;
    const int64_t k = int64_t(std::floor(steps));
    const double u = steps - double(k);
    double y[3][4];
    for (int j = 0; j < 4; ++j) {
        const TNode& node = Node(k - 1 + j);
        for (int i = 0; i < 3; ++i)
            y[i][j] = node.Sun[i];
    }
    for (int i = 0; i < 3; ++i)
        sun[i] = Lagrange4(y[i], u);
}

}  // namespace PreciseSun
