// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track: prints the antenna track of coordinate files beside the Sun's (the window
// program's theory or ERFA's precise Sun, with refraction), their pointing statistics or the
// pointing model fitted to them, and draws their pictures, reading them with the window
// program's own loading code. The pictures need Qt, which varn-track's library does without:
// they are drawn through the writer handed in here.
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "track/TrackCommand.h"
#include "track/pictures/TrackPlot.h"

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // The pieces' output, up to a megabyte each, goes back to the system once written. By
    // default the C library raises this threshold at the first such release and then keeps
    // every later piece's memory in the threads' own heaps: behind a slow reader they would hold
    // some 40 MB that the cap on held output does not see.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    return VarnTrack::RunCommandLine(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
        VarnTrack::WriteRunPicture, VarnTrack::PreparePictures, VarnTrack::WriteDriftPicture);
}
