// SPDX-License-Identifier: GPL-3.0-or-later
// varn's command line, looked at before the windowing system starts, so that --help,
// --version and a usage error answer at once, also without a display.
#pragma once
#include <string>
#include <vector>

namespace VarnCommandLine {

enum class TAction {
    Run,      // start the program (Qt takes its own options, the rest is FILE)
    Help,     // print HelpText() and end with 0
    Version,  // print VersionText() and end with 0
    Usage     // print kUsage to standard error and end with 2
};

inline constexpr const char* kUsage = "Usage: varn [FILE]\n";

// What the arguments (argv without the program's name) ask for. Qt's own options and their
// values do not count as files; "--" ends the options.
TAction Parse(const std::vector<std::string>& arguments);

std::string HelpText();
std::string VersionText();  // "varn VERSION"

}  // namespace VarnCommandLine
