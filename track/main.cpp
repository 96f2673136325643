// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track: prints the antenna track of coordinate files beside the Sun's (the window
// program's theory or ERFA's precise Sun, with refraction), their pointing statistics or the
// pointing model fitted to them, and draws their pictures, reading them with the window
// program's own loading code. The pictures need Qt, which varn-track's library does without:
// they are drawn through the writer handed in here.
#include <string>
#include <vector>

#include "track/TrackCommand.h"
#include "track/pictures/TrackPlot.h"

int main(int argc, char** argv)
{
    return VarnTrack::RunCommandLine(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
        VarnTrack::WriteRunPicture, VarnTrack::PreparePictures, VarnTrack::WriteDriftPicture);
}
