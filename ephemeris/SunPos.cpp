#include "ephemeris/SunPos.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ephemeris/SunPosSteps.h"

namespace SunPos {

double StationLat = 0.0, StationLong = 0.0, StationHeight = 0.0;

namespace {

// Angles.
constexpr double kPi = 3.1415926535897932383;
constexpr double kTwoPi = 6.2831853071795864766;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalvesPi = 4.71238898038469;
constexpr double kTwoPiModulus = 6.283185307179586;  // the double nearest to 2pi
constexpr double kDegToRad = 0.017453292519943295769;
constexpr double kArcSecToRad = 4.8481368110953599358e-6;

// Time.
constexpr double kEpoch1900 = 2415020.0;  // JD of 1900 January 0.5
constexpr double kDaysPerCentury = 36525.0;
constexpr double kJulianDayOffset = 1721013.5;

// Kepler's equation: the tolerance of the iteration. With e below 0.02 it converges in a few
// steps; the bound only ends the loop for values that are not numbers.
constexpr double kKeplerTolerance = 1e-6;
constexpr int kKeplerMaxSteps = 100;

// Sidereal time.
constexpr double kSiderealPerSolar = 1.002737908;  // sidereal hours per hour of UT
constexpr double kDegreesPerHour = 15.0;

// The Earth and the Sun's distance.
constexpr double kSemiMajorAxis = 1.0000002;                         // AU
constexpr double kParallaxAtUnitDistance = 4.263451511677259528e-5;  // 8.794 arc seconds
constexpr double kPolarToEquatorial = 0.9966471868221030856;         // 1 - 1/298.257
constexpr double kEquatorialRadius = 6378140.0;                      // metres

// The obliquity of the ecliptic stays within 0.05 rad of 23.44 degrees for millennia.
constexpr double kTypicalObliquity = 23.44 * kDegToRad;

// 2^63: quotients at least this large are integers already and would overflow an int64.
constexpr double kTwoPow63 = 9223372036854775808.0;

TKeptValues gKept;

// The station's place as last computed, for the latitude and height it was computed for.
TStationPlace gStation;
double gStationLat = std::numeric_limits<double>::quiet_NaN();
double gStationHeight = std::numeric_limits<double>::quiet_NaN();

// Constants whose sines are needed.
const TAngle gTypicalObliquity = SinCos(kTypicalObliquity);
// The horizontal parallax at unit distance as the theory forms it: arcsin(sin P0).
const double gUnitParallax = ArcSin(std::sin(kParallaxAtUnitDistance));

}  // namespace

double FloatMod(double x, double y)
{
    const double q = x / y;
    const double n = std::fabs(q) < kTwoPow63 ? static_cast<double>(static_cast<int64_t>(q)) : q;
    return x - y * n;
}

double FullArcTan(double y, double x)
{
    if (x > 0) {
        const double angle = std::atan(y / x);
        return y >= 0 ? angle : angle + kTwoPi;
    }
    if (x < 0)
        return std::atan(y / x) + kPi;
    if (y > 0)
        return kHalfPi;
    if (y < 0)
        return kThreeHalvesPi;
    return 0.0;
}

TAngle ArcSinAngle(double x)
{
    const double sine = std::clamp(x, -1.0, 1.0);
    const double cosine = std::sqrt(1.0 - sine * sine);
    return {std::atan2(sine, cosine), sine, cosine};
}

double ArcSin(double x)
{
    return ArcSinAngle(x).FRad;
}

double JulianDay0(uint16_t year, uint8_t month, float day)
{
    const int32_t y = year, m = month;
    const int32_t a = (m + 9) / 12;
    const int32_t b = (7 * (y + a)) / 4;
    const int32_t c = (275 * m) / 9;
    const int32_t n = 367 * y - b + c;
    return static_cast<double>(n) + static_cast<double>(day) + kJulianDayOffset;
}

double DeltaT(double jd)
{
    const double tu = (jd - kEpoch1900) / kDaysPerCentury;
    const double minutes = 0.41 + 1.2053 * tu + 0.4992 * (tu * tu);
    return minutes / 60.0 / 24.0;
}

double EphemerisCenturies(double jd, double deltaT)
{
    return (jd + deltaT - kEpoch1900) / kDaysPerCentury;
}

TSolarElements SolarElements(double jd, double deltaT)
{
    const double t = EphemerisCenturies(jd, deltaT);
    const double t2 = t * t;
    const double t3 = t2 * t;

    const double moonMeanLong =
        FloatMod(270.4342 + 481267.8831 * t - 0.001133 * t2, 360.0) * kDegToRad;

    TSolarElements el;
    el.FMeanLong =
        SinCos(FloatMod(279.69668 + 36000.76892 * t + 0.0003025 * t2, 360.0) * kDegToRad);
    el.FMeanAnomaly = SinCos(
        FloatMod(358.47583 + 35999.04975 * t - 0.00015 * t2 - 0.0000033 * t3, 360.0) * kDegToRad);
    el.FEccentricity = 0.01675104 - 0.0000418 * t - 0.000000126 * t2;
    el.FNode = SinCos(FloatMod(259.1833 - 1934.142 * t + 0.002078 * t3, 360.0) * kDegToRad);

    const TAngle& node = el.FNode;
    const TAngle& meanLong = el.FMeanLong;
    const TAngle node2 = AddAngles(node, node);
    const TAngle meanLong2 = AddAngles(meanLong, meanLong);
    const TAngle moonMeanLong2 = SinCos(2.0 * moonMeanLong);

    const double nutationObliquity =  // arc seconds
        (9.21 + 0.00091 * t) * node.FCos + (0.5522 - 0.00029 * t) * meanLong2.FCos -
        0.0904 * node2.FCos + 0.0884 * moonMeanLong2.FCos;
    const double obliquity = (23.452294 - 0.0130125 * t - 0.00000164 * t2 + 0.000000503 * t3 +
                              nutationObliquity / 3600.0) *
                             kDegToRad;
    el.FObliquity = NearAngle(gTypicalObliquity, obliquity);
    el.FNutation = (-(17.2327 + 0.01737 * t) * node.FSin - (1.2729 + 0.00013 * t) * meanLong2.FSin +
                    0.2088 * node2.FSin - 0.2037 * moonMeanLong2.FSin +
                    (0.1261 - 0.00031 * t) * el.FMeanAnomaly.FSin) *
                   kArcSecToRad;
    return el;
}

TAngle TrueAnomaly(const TAngle& meanAnomaly, double eccentricity, int& keplerSteps)
{
    // E = M + e sin E by iteration from E = M; each later sine is that of M plus the
    // correction so far.
    const double m = meanAnomaly.FRad;
    double previous = m, eccentric = m + eccentricity * meanAnomaly.FSin;
    int steps = 1;
    while (std::fabs(eccentric - previous) > kKeplerTolerance && steps < kKeplerMaxSteps) {
        previous = eccentric;
        eccentric = m + eccentricity * AddSmallAngle(meanAnomaly, previous - m).FSin;
        ++steps;
    }
    keplerSteps = steps;

    // nu = 2 FullArcTan(sqrt((1 + e) / (1 - e)) sin(E/2), cos(E/2)). FullArcTan sees only the
    // direction of (sin(E/2), cos(E/2)), and E's sine and cosine give it without another
    // trigonometric function:
    //   (sin E, 1 + cos E) = 2 cos(E/2) (sin(E/2), cos(E/2)), used while cos E >= 0,
    //   (1 - cos E, sin E) = 2 sin(E/2) (sin(E/2), cos(E/2)), used while cos E < 0,
    // so that no component loses digits, each turned by the sign of its factor, which E/2
    // reduced to (-pi, pi] shows.
    const TAngle full = AddSmallAngle(meanAnomaly, eccentric - m);
    double half = FloatMod(eccentric / 2.0, kTwoPiModulus);
    if (half > kPi)
        half -= kTwoPiModulus;
    if (half <= -kPi)
        half += kTwoPiModulus;
    double halfSin, halfCos;
    if (full.FCos >= 0) {
        const double sign = std::fabs(half) < kHalfPi ? 1.0 : -1.0;
        halfSin = sign * full.FSin;
        halfCos = sign * (1.0 + full.FCos);
    } else {
        const double sign = half > 0 ? 1.0 : -1.0;
        halfSin = sign * (1.0 - full.FCos);
        halfCos = sign * full.FSin;
    }
    const double y = std::sqrt((1.0 + eccentricity) / (1.0 - eccentricity)) * halfSin;
    const double x = halfCos;
    // The double angle gives nu's sine and cosine.
    const double r2 = 1.0 / (x * x + y * y);
    return {2.0 * FullArcTan(y, x), 2.0 * x * y * r2, (x * x - y * y) * r2};
}

TAngle TrueLongitude(const TAngle& meanLong, const TAngle& meanAnomaly, const TAngle& trueAnomaly)
{
    TAngle trueLong = AddAngles(meanLong, SubtractAngles(trueAnomaly, meanAnomaly));
    trueLong.FRad = meanLong.FRad + trueAnomaly.FRad - meanAnomaly.FRad;
    return trueLong;
}

TAngle ApparentLongitude(const TAngle& trueLong, const TAngle& node)
{
    return AddSmallAngle(trueLong, -(0.00569 + 0.00479 * node.FSin) * kDegToRad);
}

TAngle RightAscension(const TAngle& appLong, const TAngle& obliquity)
{
    const double y = obliquity.FCos * appLong.FSin, x = appLong.FCos;
    const double r = 1.0 / std::sqrt(x * x + y * y);
    return {FullArcTan(y, x), y * r, x * r};
}

TAngle Declination(const TAngle& appLong, const TAngle& obliquity)
{
    return ArcSinAngle(obliquity.FSin * appLong.FSin);
}

double SiderealTime(double dayFraction, double jd, double nutation, const TAngle& obliquity)
{
    const double t0 = (jd - dayFraction - kEpoch1900) / kDaysPerCentury;
    const double hoursAt0h = FloatMod(6.6460656 + 2400.051262 * t0 + 0.00002581 * (t0 * t0), 24.0);
    const double meanSidereal =
        (hoursAt0h + kSiderealPerSolar * dayFraction * 24.0) * kDegToRad * kDegreesPerHour;
    return meanSidereal + nutation * obliquity.FCos;  // plus the equation of the equinoxes
}

TAngle HourAngle(double sidereal, const TAngle& rightAscension, double longitude,
                 const TAngle& localSidereal)
{
    TAngle hourAngle = SubtractAngles(localSidereal, rightAscension);
    hourAngle.FRad = FloatMod(sidereal - rightAscension.FRad + longitude, kTwoPiModulus);
    return hourAngle;
}

double SunDistance(double eccentricity, const TAngle& trueAnomaly)
{
    return kSemiMajorAxis * (1.0 - eccentricity * eccentricity) /
           (1.0 + eccentricity * trueAnomaly.FCos);
}

double HorizontalParallax(double distance)
{
    return gUnitParallax / distance;
}

TStationPlace StationPlace(double latitude, double height)
{
    TStationPlace station;
    station.FLatitude = SinCos(latitude);
    station.FReducedLat = std::atan(kPolarToEquatorial * std::tan(latitude));
    const double heightRatio = height / kEquatorialRadius;
    station.FRhoSinLat =
        kPolarToEquatorial * std::sin(station.FReducedLat) + heightRatio * station.FLatitude.FSin;
    station.FRhoCosLat =
        kPolarToEquatorial * std::cos(station.FReducedLat) + heightRatio * station.FLatitude.FCos;
    return station;
}

double Parallax(double eccentricity, const TAngle& trueAnomaly, const TAngle& hourAngle,
                const TAngle& declination, const TStationPlace& station)
{
    const double parallax = HorizontalParallax(SunDistance(eccentricity, trueAnomaly));
    return -parallax * (station.FRhoSinLat * declination.FCos -
                        station.FRhoCosLat * hourAngle.FCos * declination.FSin);
}

THorizontal HorizontalCoords(const TAngle& hourAngle, const TAngle& latitude,
                             const TAngle& declination)
{
    THorizontal place;
    place.FAbscissa =
        hourAngle.FCos * latitude.FSin - declination.FSin / declination.FCos * latitude.FCos;
    place.FElevation = ArcSin(latitude.FSin * declination.FSin +
                              latitude.FCos * declination.FCos * hourAngle.FCos);
    // Near the zenith both arguments become small together; their angle stays the azimuth up
    // to the zenith itself, where it is undefined and any value in range will do.
    place.FAzimuthFromSouth = FullArcTan(hourAngle.FSin, place.FAbscissa);
    return place;
}

void SunAzEl(TDateTime instant, double& azimuth, double& elevation)
{
    TKeptValues& k = gKept;
    DecodeDate(instant, k.SunYear, k.SunMonth, k.SunDay);
    const double dayFraction = instant - std::trunc(instant);
    k.SunJD =
        JulianDay0(k.SunYear, static_cast<uint8_t>(k.SunMonth), static_cast<float>(k.SunDay)) +
        dayFraction;

    const TSolarElements el = SolarElements(k.SunJD, DeltaT(k.SunJD));
    k.SunMeanLong = el.FMeanLong.FRad;
    k.SunMeanAnomaly = el.FMeanAnomaly.FRad;
    k.SunEccentricity = el.FEccentricity;
    k.SunObliquity = el.FObliquity.FRad;
    k.SunNode = el.FNode.FRad;
    k.SunNutation = el.FNutation;

    // The sidereal time depends on the elements only; its sine and cosine at the station are
    // formed here, while the Sun's place is still being computed.
    const double longitude = StationLong * kDegToRad;
    k.SunSidereal = SiderealTime(dayFraction, k.SunJD, el.FNutation, el.FObliquity);
    const TAngle localSidereal = SinCos(k.SunSidereal + longitude);

    const TAngle trueAnomaly = TrueAnomaly(el.FMeanAnomaly, el.FEccentricity, k.SunKeplerSteps);
    k.SunTrueAnomaly = trueAnomaly.FRad;
    const TAngle trueLong = TrueLongitude(el.FMeanLong, el.FMeanAnomaly, trueAnomaly);
    k.SunTrueLong = trueLong.FRad;
    const TAngle appLong = ApparentLongitude(trueLong, el.FNode);
    k.SunAppLong = appLong.FRad;
    const TAngle rightAscension = RightAscension(appLong, el.FObliquity);
    k.SunRA = rightAscension.FRad;
    const TAngle geocentricDec = Declination(appLong, el.FObliquity);

    // The station's place changes only with its settings.
    if (!(StationLat == gStationLat && StationHeight == gStationHeight)) {
        gStation = StationPlace(StationLat * kDegToRad, StationHeight);
        gStationLat = StationLat;
        gStationHeight = StationHeight;
    }

    const TAngle hourAngle = HourAngle(k.SunSidereal, rightAscension, longitude, localSidereal);
    k.SunHourAngle = hourAngle.FRad;
    k.SunParallaxDec = Parallax(el.FEccentricity, trueAnomaly, hourAngle, geocentricDec, gStation);
    const TAngle topocentricDec = AddSmallAngle(geocentricDec, k.SunParallaxDec);
    k.SunDec = topocentricDec.FRad;

    // The hour angle stays the geocentric one: the parallax in right ascension is left out.
    const THorizontal place = HorizontalCoords(hourAngle, gStation.FLatitude, topocentricDec);
    elevation = place.FElevation;
    azimuth = FloatMod(place.FAzimuthFromSouth + kPi, kTwoPiModulus);  // from north via east
}

const TKeptValues& LastKeptValues()
{
    return gKept;
}

}  // namespace SunPos
