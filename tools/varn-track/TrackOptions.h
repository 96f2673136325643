// varn-track's command line: the options, the files, and the usage text.
#pragma once

#include <string>
#include <vector>

namespace VarnTrack {

inline constexpr const char* kUsage =
    "Usage: varn-track [--ini FILE] [--summary] [-j N] FILE...\n"
    "       varn-track -h | --help | --version\n"
    "Prints the antenna track of each Varn coordinate file beside the Sun's own track,\n"
    "as the window program plots them, or one row of pointing statistics per file.\n"
    "\n"
    "  --ini FILE   read the station settings from FILE instead of VARNL.INI beside\n"
    "               varn-track; they are read afresh for each coordinate file\n"
    "  --summary    one row per file: records, start, mean and RMS of the elevation and\n"
    "               azimuth errors (antenna - Sun, azimuth times cos of the Sun's\n"
    "               elevation) and the largest angular separation, degrees\n"
    "  -j, --jobs N run on N threads (at most 256; by default one per core): files side\n"
    "               by side and a large file in chunks; the output is the same for any N\n"
    "  -h, --help   print this text and exit\n"
    "  --version    print varn-track's version and exit\n"
    "  --           end of options: every argument after it is a FILE\n"
    "An option's value is the next argument, or follows the option after \"=\"\n"
    "(--ini=FILE).\n"
    "\n"
    "Messages about a file go to standard error as \"FILE: TEXT\".\n"
    "Exit status: 0 every FILE loaded, 1 a FILE did not load, 2 usage error.\n";

// What the command line asks for.
enum class TTrackAction {
    Track,    // read the files
    Help,     // print the usage
    Version,  // print the version
};

struct TTrackOptions {
    TTrackAction Action = TTrackAction::Track;
    std::string SettingsPath;  // empty: VARNL.INI beside the executable
    bool Summary = false;
    unsigned Jobs = 0;  // threads; 0: one per core
    std::vector<std::string> Files;
};

// Reads the arguments after the program's name. Options may stand anywhere before "--"; an
// option's value is the next argument or follows "=" ("--ini=FILE"). "-h", "--help" and
// "--version" end the reading. False, with `error` a line that names the offending argument,
// for an unknown option, an option without its value or with a value it does not take, or no
// FILE.
bool ParseOptions(const std::vector<std::string>& args, TTrackOptions& options, std::string& error);

}  // namespace VarnTrack
