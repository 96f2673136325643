// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/VarnCommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace VarnCommandLine {
namespace {

// Qt's options that take the next argument as their value (QGuiApplication, QApplication
// and the X11 platform), written with one dash or two.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin",      "qwindowgeometry",
    "geometry", "qwindowtitle",       "title",         "qwindowicon", "icon",
    "style",    "stylesheet",         "session",       "display"};

// Needs a dash and at least one more character, which Parse checks first. The whole name must
// match: "-style" and "--style" take the next argument, "-style=fusion" carries its own value and
// does not.
bool TakesValue(std::string_view option)
{
    option.remove_prefix(option.starts_with("--") ? 2 : 1);
    return std::find(kQtOptionsWithValue.begin(), kQtOptionsWithValue.end(), option) !=
           kQtOptionsWithValue.end();
}

}  // namespace

// Reads left to right, and the first help or version option decides at once, even after two files:
// "a.CRD b.CRD --help" gives Help.
TAction Parse(const std::vector<std::string>& arguments)
{
    int files = 0;
    bool options = true;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            return TAction::Help;
        } else if (options && argument == "--version") {
            // A lone "-" fails the size test and counts as a file. Unknown options are passed over
            // without an error.
            return TAction::Version;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            // The value is skipped unread, so in "-platform --help" the second word asks for
            // nothing. If the value is missing, i passes the end and the loop stops.
            if (TakesValue(argument))
                ++i;
        } else {
            ++files;
        }
    }
    // No file is as good as one; only a second makes it a usage error.
    return files > 1 ? TAction::Usage : TAction::Run;
}

std::string HelpText()
{
    return std::string(kUsage) +
           "Plots a Sun-tracking antenna run beside the Sun's own track, or the Sun's place\n"
           "once a second in live mode.\n"
           "\n"
           "  FILE        a coordinate file (*.CRD), loaded at start-up as if it had been\n"
           "              chosen with \"Загрузить\" (F3)\n"
           "  -h, --help  print this text and exit\n"
           "  --version   print the version and exit\n"
           "\n"
           "The station comes from VARNL.INI beside the program. Live mode takes the\n"
           "computer's clock as the station's local time: the computer's time zone (TZ)\n"
           "must be the station's (Zone). Qt's own options (-platform, -style ...) apply.\n";
}

std::string VersionText()
{
    // VARN_VERSION has to be a string literal macro, since the compiler joins it to its
    // neighbours.
    return "varn " VARN_VERSION "\n";
}

}  // namespace VarnCommandLine
