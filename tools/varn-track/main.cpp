// varn-track: prints the antenna and Sun tracks of coordinate files as the window program
// plots them, or a row of pointing statistics per file, reading them with the window
// program's own loading code.
//
//   varn-track [--ini FILE] [--summary] FILE...
#include <string>
#include <vector>

#include "tools/varn-track/TrackCommand.h"

int main(int argc, char** argv)
{
    return VarnTrack::RunCommandLine(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
