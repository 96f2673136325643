// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackApplyModel.h"

#include "ephemeris/AngleUnits.h"
#include "track/TrackOutput.h"

namespace VarnTrack {

using AngleUnits::kDegreesPerRadian;
using AngleUnits::kRadiansPerDegree;

// FFaults is computed from FFile, so FFile must stay declared before it in the class: members are
// initialised in declaration order.
TAppliedModel::TAppliedModel(const std::string& path)
    : FPath(path),
      FFile(ReadModelFile(path)),
      FFaults(ModelFaults(FFile))
{
}

void TAppliedModel::RemoveFrom(CoordFile::TTrackPoint& point, bool southern) const
{
    const TAzEl beam = BeamDirection(
        {point.AntennaAz * kRadiansPerDegree, point.AntennaEl * kRadiansPerDegree}, FFaults);
    // PlotAzimuth takes the beam's azimuth in radians, unlike the elevation, which is converted to
    // degrees here.
    point.AntennaAz = CoordFile::PlotAzimuth(beam.Az, southern);
    point.AntennaEl = beam.El * kDegreesPerRadian;
}

std::string TAppliedModel::Mismatch(const SunPos::TStation& station, bool stationKnown,
                                    const std::string& sunAndAir) const
{
    std::string differences;
    // Without a known station, or an origin in the file, the stations are not compared and only
    // the Sun and air can differ.
    if (stationKnown && FFile.Origin) {
        const std::string stationText = StationMismatch(*FFile.Origin, station);
        if (!stationText.empty())
            differences = "its station is " + stationText;
    }
    // The texts are compared exactly, so even a difference in spacing brings the warning.
    if (FFile.SunAndAir != sunAndAir)
        differences += (differences.empty() ? "" : "; ") + std::string("its Sun and air are '") +
                       FFile.SunAndAir + "', not this run's '" + sunAndAir + "'";
    if (differences.empty())
        return {};
    return "warning: the model " + DisplayText(FPath) + " was made for another run: " + differences;
}

}  // namespace VarnTrack
