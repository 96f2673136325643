// varn-track's command line: the options, the files, and the usage text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace VarnTrack {

inline constexpr const char* kUsage =
    "Usage: varn-track [--ini FILE] [--summary] FILE...\n"
    "Prints the antenna track of each Varn coordinate file beside the Sun's own track,\n"
    "as the window program plots them, or one row of pointing statistics per file.\n"
    "\n"
    "  --ini FILE   read the station settings from FILE instead of VARNL.INI beside\n"
    "               varn-track; they are read afresh for each coordinate file\n"
    "  --summary    one row per file: records, start, mean and RMS of the elevation and\n"
    "               azimuth errors (antenna - Sun, azimuth times cos of the Sun's\n"
    "               elevation) and the largest angular separation, degrees\n"
    "  --help       print this text and exit\n"
    "  --           end of options: every argument after it is a FILE\n"
    "\n"
    "Messages about a file go to standard error as \"FILE: TEXT\".\n"
    "Exit status: 0 every FILE loaded, 1 a FILE did not load, 2 usage error.\n";

struct TTrackOptions {
    std::string SettingsPath;  // empty: VARNL.INI beside the executable
    bool Summary = false;
    bool Help = false;
    std::vector<std::string> Files;
};

// Reads the arguments after the program's name. Options may stand anywhere before "--";
// "--help" ends the reading. False, with `error` saying why, for an unknown option, an
// option without its value, or no FILE.
inline bool ParseOptions(const std::vector<std::string>& args, TTrackOptions& options,
                         std::string& error)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a file's name, as is anything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.Files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            options.Help = true;
            return true;
        } else if (arg == "--summary") {
            options.Summary = true;
        } else if (arg == "--ini") {
            if (i + 1 == args.size()) {
                error = "option '--ini' needs a FILE";
                return false;
            }
            options.SettingsPath = args[++i];
            if (options.SettingsPath.empty()) {
                error = "option '--ini' needs a FILE";
                return false;
            }
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (options.Files.empty()) {
        error = "no FILE given";
        return false;
    }
    return true;
}

}  // namespace VarnTrack
