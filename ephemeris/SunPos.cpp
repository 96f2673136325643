#include "ephemeris/SunPos.h"

namespace SunPos {
double StationLat = 0.0, StationLong = 0.0, StationHeight = 0.0;
void SunAzEl(TDateTime, double& azimuth, double& elevation) { azimuth = elevation = 0; }
double FloatMod(double x, double) { return x; }
double FullArcTan(double, double) { return 0; }
double JulianDay0(uint16_t, uint8_t, float) { return 0; }
double DeltaT(double) { return 0; }
}  // namespace SunPos
