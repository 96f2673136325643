// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AppPaths.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <vector>
#endif

namespace AppPaths {

namespace {

constexpr const char* kSettingsFileName = "VARNL.INI";

// Holds the path set for tests; empty means that none is set.
std::string& SettingsOverride()
{
    static std::string path;
    return path;
}

std::filesystem::path ExecutablePath()
{
#if defined(_WIN32)
    // 32768 characters is the limit of an extended-length Windows path; a returned length of 0
    // means failure and gives an empty path.
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return length ? std::filesystem::path(std::wstring(buffer, length)) : std::filesystem::path();
#elif defined(__APPLE__)
    uint32_t size = 0;
    // With no buffer this call only reports the size needed; the second call fills in the path.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0)
        return {};
    std::error_code error;
    // The overload with an error code yields an empty path on failure instead of throwing.
    return std::filesystem::canonical(buffer.data(), error);
#else
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
#endif
}

}  // namespace

std::string ExecutableDir()
{
    return ExecutablePath().parent_path().string();
}

std::string SettingsFilePath()
{
    if (!SettingsOverride().empty())
        return SettingsOverride();
    const std::string directory = ExecutableDir();
    // Joining an empty directory with the name would give a bare "VARNL.INI", which resolves in
    // the current directory.
    if (directory.empty())
        return {};
    return (std::filesystem::path(directory) / kSettingsFileName).string();
}

void SetSettingsFilePathForTesting(std::string path)
{
    SettingsOverride() = std::move(path);
}

}  // namespace AppPaths
