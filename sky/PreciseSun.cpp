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

// TirsPosition: a station's position with the pole's displacement applied, the first half of
// eraPvtob's position.
// Given:
//   itrs       the station's geocentric position in the terrestrial frame (eraGd2gc), m
//   xp,yp      the pole's coordinates, radians
//   sp         the TIO locator s', radians
// Returned:
//   tirs       the position in the terrestrial intermediate frame, m
// Notes:
//   With the pole and s' at zero the rotation is the unit matrix, computed all the same so that
//   the bits are eraPvtob's.
void TirsPosition(const double itrs[3], double xp, double yp, double sp, double tirs[3])
{
    double rpom[3][3], position[3] = {itrs[0], itrs[1], itrs[2]};
    eraPom00(xp, yp, sp, rpom);
    eraTrxp(rpom, position, tirs);
}

// CirsPosition: the second half of eraPvtob's position, the Earth's rotation.
// Given:
//   tirs       the station's position in the terrestrial intermediate frame, m (TirsPosition)
//   theta      the Earth rotation angle, radians
// Returned:
//   cirs       the position in CIRS, m
// Reference: eraPvtob (ERFA), whose arithmetic this is.
void CirsPosition(const double tirs[3], double theta, double cirs[3])
{
    const double s = std::sin(theta), c = std::cos(theta);
    cirs[0] = c * tirs[0] - s * tirs[1];
    cirs[1] = s * tirs[0] + c * tirs[1];
    cirs[2] = tirs[2];
}

// Given UTC as TDateTime within the calendar, returns the time of day as the program reads a
// TDateTime: the hour, the minute and the seconds (a fraction of 86400 s at most just below it).
void TimeOfDay(TDateTime utc, int& hour, int& minute, double& second)
{
    const double seconds =
        std::min(std::fabs(utc - std::trunc(utc)) * ERFA_DAYSEC, kLastSecondOfDay);
    hour = int(seconds / 3600);
    minute = int((seconds - hour * 3600.0) / 60);
    second = seconds - hour * 3600.0 - minute * 60.0;
}

bool InCalendar(TDateTime utc)
{
    return utc >= kFirstDay && utc < kLastDay + 1;
}

// The chain for one instant, with the time scales from timeScales(utc, dut1, scales) and the
// Sun's geocentric place from geocentric(tt1, tt2, sun). A pole at zero keeps the station's
// parameters as MakeObserver computed them.
template <class TTimeScalesOf, class TGeocentric>
int ChainAzEl(TDateTime utc, const TEarthOrientation& orientation, const TObserver& observer,
              TTimeScalesOf&& timeScales, TGeocentric&& geocentric, double& azimuth,
              double& elevation)
{
    TTimeScales scales;
    const int status = timeScales(utc, orientation.Dut1, scales);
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
    if (!InCalendar(utc))
        return kStatusBadDate;

    // The calendar date and the time of day, as the program reads a TDateTime.
    uint16_t year, month, day;
    DecodeDate(utc, year, month, day);
    int hour, minute;
    double second;
    TimeOfDay(utc, hour, minute, second);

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

TUtcDay MakeUtcDay(TDateTime utc)
{
    TUtcDay day;
    day.Date = std::trunc(utc);
    uint16_t year, month, dayOfMonth;
    DecodeDate(utc, year, month, dayOfMonth);

    // 0h as eraDtf2d forms it, and the next day's date.
    double mjd0, mjd;
    if (!InCalendar(day.Date) || eraCal2jd(year, month, dayOfMonth, &mjd0, &mjd))
        return day;
    day.Jd = mjd0 + mjd;
    int nextYear, nextMonth, nextDay;
    double fraction;
    if (eraJd2cal(day.Jd, 1.5, &nextYear, &nextMonth, &nextDay, &fraction))
        return day;

    // TAI-UTC at 0h and 12h today and at 0h tomorrow.
    double dat0, dat12, dat24;
    const int today = eraDat(year, month, dayOfMonth, 0.0, &dat0);
    const int noon = eraDat(year, month, dayOfMonth, 0.5, &dat12);
    const int tomorrow = eraDat(nextYear, nextMonth, nextDay, 0.0, &dat24);
    if (today < 0 || noon < 0 || tomorrow < 0)
        return day;

    // eraDtf2d: the day's length in UTC seconds, with the leap second at its end.
    day.Length = ERFA_DAYSEC + (dat24 - (2.0 * dat12 - dat0));
    // eraUtctai: the change of TAI-UTC split into its drift (DLOD) and the jump (DLEAP); the
    // fraction of the day is scaled by both into SI days.
    const double drift = 2.0 * (dat12 - dat0);
    const double jump = dat24 - (dat0 + drift);
    day.LeapScale = (ERFA_DAYSEC + jump) / ERFA_DAYSEC;
    day.RateScale = (ERFA_DAYSEC + drift) / ERFA_DAYSEC;
    day.Offset = (mjd0 - day.Jd) + mjd;
    day.TaiMinusUtc = dat0;
    day.TaiMinusUtcDays = dat0 / ERFA_DAYSEC;
    // eraUtcut1 reports today's table status unless eraUtctai's (tomorrow's) is a warning.
    day.Status = (tomorrow > 0 ? tomorrow : today) == 1 ? kStatusDubiousYear : kStatusOk;
    return day;
}

int DayTimeScales(const TUtcDay& day, TDateTime utc, double dut1, TTimeScales& scales)
{
    if (!InCalendar(utc))
        return kStatusBadDate;
    if (!(std::trunc(utc) == day.Date))
        return UtcToTimeScales(utc, dut1, scales);  // another day's quantities
    if (day.Status < 0)
        return kStatusBadDate;
    int hour, minute;
    double second;
    TimeOfDay(utc, hour, minute, second);

    // eraDtf2d: the time as a fraction of the (quasi) day.
    const double time = (60.0 * double(60 * hour + minute) + second) / day.Length;
    // eraUtctai splits the quasi date (day.Jd, time) with eraJd2cal: for 0 <= time < 1 today
    // and the fraction `time` itself. Anything else (a fraction rounded to the next day, a
    // negative second) goes the whole way.
    if (!(second >= 0 && minute <= 59 && time >= 0 && time < 1))
        return UtcToTimeScales(utc, dut1, scales);
    double fraction = time;
    fraction *= day.LeapScale;
    fraction *= day.RateScale;
    const double tai2 = day.Offset + (fraction + day.TaiMinusUtcDays);

    // eraTaitt and eraTaiut1 (UT1-TAI from eraUtcut1) on the small part.
    scales.Tt1 = day.Jd;
    scales.Tt2 = tai2 + ERFA_TTMTAI / ERFA_DAYSEC;
    scales.Ut11 = day.Jd;
    scales.Ut12 = tai2 + (dut1 - day.TaiMinusUtc) / ERFA_DAYSEC;
    return day.Status;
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
    // eraPvtob's start: the geocentric position on the WGS84 ellipsoid (its status not looked
    // at, as eraPvtob does not).
    (void)eraGd2gc(ERFA_WGS84, observer.Longitude, observer.Latitude, station.Height,
                   observer.Itrs);
    TirsPosition(observer.Itrs, 0, 0, 0, observer.Tirs);
    eraApio(0, 0, observer.Longitude, observer.Latitude, station.Height, 0, 0, 0, 0,
            &observer.Astrom);
    return observer;
}

namespace {

// TopocentricAzEl with the station's position `tirs` (metres) and parameters `astrom` for the
// pole.
void TopocentricAzElWith(const double sun[3], double ut11, double ut12, const double tirs[3],
                         eraASTROM astrom, double& azimuth, double& elevation)
{
    const double theta = eraEra00(ut11, ut12);

    // Topocentric parallax: the Sun from the station, whose place in CIRS (metres) the Earth's
    // rotation gives.
    double station[3];
    CirsPosition(tirs, theta, station);
    double topocentric[3];
    for (int i = 0; i < 3; ++i)
        topocentric[i] = sun[i] - station[i] / ERFA_DAU;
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
    TopocentricAzElWith(sun, ut11, ut12, observer.Tirs, observer.Astrom, azimuth, elevation);
}

void TopocentricAzEl(const double sun[3], double ut11, double ut12, double xp, double yp, double sp,
                     const TObserver& observer, double& azimuth, double& elevation)
{
    // The station's parameters for this pole; the Earth rotation angle is set by eraAper.
    eraASTROM astrom{};
    eraApio(sp, 0, observer.Longitude, observer.Latitude, observer.Station.Height, xp, yp, 0, 0,
            &astrom);
    double tirs[3];
    TirsPosition(observer.Itrs, xp, yp, sp, tirs);
    TopocentricAzElWith(sun, ut11, ut12, tirs, astrom, azimuth, elevation);
}

int SunAzEl(TDateTime utc, double dut1, const TObserver& observer, double& azimuth,
            double& elevation)
{
    return SunAzEl(utc, TEarthOrientation{dut1, 0, 0}, observer, azimuth, elevation);
}

int SunAzEl(TDateTime utc, const TEarthOrientation& orientation, const TObserver& observer,
            double& azimuth, double& elevation)
{
    return ChainAzEl(utc, orientation, observer, UtcToTimeScales, GeocentricSun, azimuth,
                     elevation);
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
    const auto timeScales = [this](TDateTime instant, double dut1, TTimeScales& scales) {
        return TimeScales(instant, dut1, scales);
    };
    const auto interpolated = [this](double tt1, double tt2, double sun[3]) {
        InterpolatedSun(tt1, tt2, sun);
    };
    return ChainAzEl(utc, orientation, FObserver, timeScales, interpolated, azimuth, elevation);
}

int TSunTrack::TimeScales(TDateTime utc, double dut1, TTimeScales& scales)
{
    if (!(std::trunc(utc) == FDay.Date))
        FDay = MakeUtcDay(utc);
    return DayTimeScales(FDay, utc, dut1, scales);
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
