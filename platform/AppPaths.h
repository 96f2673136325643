// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program finds the files that lie beside its executable.
#pragma once

#include <string>

namespace AppPaths {

// The directory of the running executable, with no trailing delimiter; empty if unknown.
std::string ExecutableDir();

// The settings file "VARNL.INI" beside the executable (never in the current directory).
std::string SettingsFilePath();

// Tests point the settings file elsewhere; an empty path restores the real one.
void SetSettingsFilePathForTesting(std::string path);

}  // namespace AppPaths
