// SPDX-License-Identifier: GPL-3.0-or-later
// A file opened for reading only, behind one small interface with an implementation for each
// system (ReadOnlyFilePosix.cpp, ReadOnlyFileWindows.cpp). Everything that touches the system's
// file calls is there; the readers above it are portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Opens a regular file read-only (it is never created or written) and reads it in blocks.
// Anything else (a directory, a FIFO, a device, a socket) is refused as access denied without
// ever waiting on it. The file is closed when the object goes.
//
// Failures throw EInOutError with the code of the matching Windows error: 2 file not found,
// 3 directory not found, 4 too many open files, 5 access denied, 30 a device that cannot be
// read or a file that shrank while it was read, 32 a file that another program writes (only
// with TWriters::Refused: held open for writing where the system can tell, or written,
// truncated, or changed in size or modification time between the open and the end of the
// reading), otherwise the system's own error number.
class TReadOnlyFile {
public:
    enum class TWriters {
        Allowed,  // other programs may write the file meanwhile
        Refused,  // a file that another program holds open for writing is not read
    };

    TReadOnlyFile(const std::string& path, TWriters writers);
    ~TReadOnlyFile();
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    // Reads up to `size` bytes into `buffer`; returns how many, 0 at the end of the file.
    std::size_t Read(char* buffer, std::size_t size);

    // For tests: whether TWriters::Refused asks for the system's lock against writers (a read
    // lease on Linux; true unless a test says otherwise), so that the watch on the file is
    // seen at work as for a reader that cannot have the lock.
    static void SetWriterLockForTests(bool taken);

private:
    // Throws the sharing error when the file was written or its size or modification time
    // changed since the open (TWriters::Refused).
    void CheckUnchanged();

    std::intptr_t FHandle;             // the system's handle of the open file
    std::uint64_t FSizeAtOpen = 0;     // bytes
    std::int64_t FModifiedAtOpen = 0;  // the modification time, nanoseconds
    std::uint64_t FBytesRead = 0;
    bool FWritersRefused = false;  // the system keeps writers out while the file is read
    std::intptr_t FWatch = -1;     // where the system watches the file for writes; -1 for none
    bool FWatched = false;         // TWriters::Refused: changes are looked for
};
