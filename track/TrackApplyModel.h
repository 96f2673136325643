// SPDX-License-Identifier: GPL-3.0-or-later
// --apply-model: a model file read once for the run, whose effect comes off every record's
// antenna position before the record meets its Sun, so that whatever varn-track prints or
// draws of the record shows what the model leaves.
#pragma once

#include <string>

#include "pointing/AppliedModel.h"
#include "pointing/ModelFile.h"
#include "recording/CoordFile.h"

namespace VarnTrack {

class TAppliedModel {
public:
    // Reads the model file at `path`. Throws EModelFileError for a file that is no model file,
    // EInOutError for one that cannot be read (ReadModelFile).
    explicit TAppliedModel(const std::string& path);

    const TModelFile& File() const { return FFile; }
    const TMountFaults& Faults() const { return FFaults; }

    // RemoveFrom: the point's antenna position made the direction its beam points at.
    //   Given:    point     a record's points as the chart shows them, degrees
    //             southern  whether the chart plots the station's azimuths as a southern one's
    //   Returned: point     AntennaAz and AntennaEl replaced by the beam's direction through the
    //                       model's faults (BeamDirection), degrees as the chart shows them
    void RemoveFrom(CoordFile::TTrackPoint& point, bool southern) const;

    // The warning for a run at `station` (when `stationKnown`, as the settings gave it) whose
    // Sun and air are `sunAndAir` (SunAndAirText): the model file was made for another station
    // or another Sun and air. Empty when neither differs. The file's own first comment line
    // is its Sun and air; a file without a station line names no station to differ.
    std::string Mismatch(const SunPos::TStation& station, bool stationKnown,
                         const std::string& sunAndAir) const;

private:
    std::string FPath;
    TModelFile FFile;
    TMountFaults FFaults;
};

}  // namespace VarnTrack
