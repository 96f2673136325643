// SPDX-License-Identifier: GPL-3.0-or-later
// TReadOnlyFile on Windows.
//
// Notes:
// - The error codes of EInOutError are Windows' own, so GetLastError() is passed on as it is
//   (ERROR_SHARING_VIOLATION is 32).
// - Where writers are refused, the file is opened with FILE_SHARE_READ only: the open fails
//   while another program holds the file open for writing, and no program can open it for
//   writing while it is read, so it cannot change underneath the reader.
// - CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, which is not passed;
//   pipes, consoles and devices are refused by their type before anything is read.
#include "platform/ReadOnlyFile.h"

#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/Errors.h"

namespace {

// The path as the wide text of the system's file calls: UTF-8 when it is well-formed, the
// system's ANSI code page otherwise.
std::wstring WidePath(const std::string& path)
{
    for (const UINT codePage : {UINT(CP_UTF8), UINT(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int length =
            MultiByteToWideChar(codePage, flags, path.data(), int(path.size()), nullptr, 0);
        if (length <= 0)
            continue;
        std::wstring wide(std::size_t(length), L'\0');
        MultiByteToWideChar(codePage, flags, path.data(), int(path.size()), wide.data(), length);
        return wide;
    }
    return std::wstring();
}

HANDLE HandleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

TReadOnlyFile::TReadOnlyFile(const std::string& path, TWriters writers)
{
    const DWORD share =
        writers == TWriters::Refused ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ, share, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw EInOutError(int(GetLastError()));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        throw EInOutError(EInOutError::kAccessDenied);
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size))
        FSizeAtOpen = std::uint64_t(size.QuadPart);
    FWritersRefused = writers == TWriters::Refused;
    FHandle = reinterpret_cast<std::intptr_t>(handle);
}

TReadOnlyFile::~TReadOnlyFile()
{
    CloseHandle(HandleOf(FHandle));
}

// The sharing mode keeps every writer out, whoever reads: there is nothing to leave out.
void TReadOnlyFile::SetWriterLockForTests(bool) {}

std::size_t TReadOnlyFile::Read(char* buffer, std::size_t size)
{
    DWORD count = 0;
    const DWORD wanted = size > 0x40000000 ? DWORD(0x40000000) : DWORD(size);
    if (!ReadFile(HandleOf(FHandle), buffer, wanted, &count, nullptr))
        throw EInOutError(int(GetLastError()));
    if (count == 0 && FBytesRead < FSizeAtOpen)
        throw EInOutError(EInOutError::kReadFault);  // cut while it was read
    FBytesRead += count;
    return std::size_t(count);
}
