// SPDX-License-Identifier: GPL-3.0-or-later
// TReadOnlyFile on POSIX systems (Linux; see the notes for others).
//
// Notes:
// - A FIFO or a device could block the open or every read for good, so the file is opened
//   with O_NONBLOCK and its type checked with fstat before anything is read; the flag is
//   cleared again for a regular file.
// - POSIX has no sharing modes. Where writers are refused, the file is read under a read
//   lease (Linux): it cannot be had while any process holds the file open for writing, and
//   it is broken when one opens the file for writing or truncates it. The kernel holds that
//   writer's open until the lease is released (at most lease-break-time), so a broken lease
//   is released at the next block and the read ends with the sharing error: the writer
//   never waits on us for more than a moment. The lease is not needed for correctness:
//   where it cannot be had for another reason (not the file's owner and no CAP_LEASE, a file
//   system without leases, a system without F_SETLEASE) the file is read without it.
// - A lease needs the file's owner (or CAP_LEASE), so where writers are refused the file is
//   also watched (inotify on Linux) from the open to the end of the reading: a write or a
//   truncation seen by the watch, or a size or modification time at the end other than at
//   the open, is the sharing error, for every reader. A writer that holds the file open but
//   writes nothing is seen only by the lease.
// - A file that ends short of the size it had when it was opened, or of what has been read,
//   was cut while it was read: a read fault, never a short success.
#include "platform/ReadOnlyFile.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include "platform/Errors.h"

namespace {

bool gWriterLockTaken = true;  // false only in tests

// The Windows error code that matches a POSIX errno, for the texts of EInOutError.
int WindowsCodeOf(int error)
{
    switch (error) {
    case ENOENT: return EInOutError::kFileNotFound;
    case ENOTDIR: return EInOutError::kPathNotFound;
    case EMFILE:
    case ENFILE: return EInOutError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return EInOutError::kAccessDenied;
    case EIO: return EInOutError::kReadFault;  // errno 5 would read "File access denied"
    default: return error;
    }
}

bool DirectoryOfExists(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : path.substr(0, slash);
    struct stat info {};
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A missing file is "File not found" in an existing directory, "Invalid filename" otherwise.
// What is there but no regular file (a socket, a device without its driver) is refused as
// access denied, as when it opens.
int OpenErrorCode(int error, const std::string& path)
{
    if (error == ENOENT && !DirectoryOfExists(path))
        return EInOutError::kPathNotFound;
    struct stat info {};
    if (error != ENOENT && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return EInOutError::kAccessDenied;
    return WindowsCodeOf(error);
}

// Closes the descriptor unless it was handed on: the constructor may fail after the open.
struct TDescriptor {
    int Value;
    ~TDescriptor()
    {
        if (Value >= 0)
            ::close(Value);
    }
    int Release()
    {
        const int value = Value;
        Value = -1;
        return value;
    }
};

// Takes a read lease on `handle`; false where the system gives none for a reason other than a
// writer. Throws the sharing error when a writer holds the file.
bool TakeReadLease([[maybe_unused]] int handle)
{
#if defined(F_SETLEASE) && defined(F_SETSIG)
    // A lease break is told by a signal to the lease's owner; SIGURG is ignored unless a
    // handler is set, and with no owner no signal is sent at all. The break is seen by
    // asking for the lease after each block instead.
    if (::fcntl(handle, F_SETSIG, SIGURG) != 0)
        return false;
    if (::fcntl(handle, F_SETLEASE, F_RDLCK) != 0) {
        if (errno == EAGAIN)
            throw EInOutError(EInOutError::kSharingViolation);
        return false;  // EACCES: not the owner; EINVAL: no leases on this file system
    }
    ::fcntl(handle, F_SETOWN, 0);
    return true;
#else
    return false;
#endif
}

// True while the read lease on `handle` is held and no writer waits for it.
bool LeaseHeld([[maybe_unused]] int handle)
{
#if defined(F_GETLEASE)
    // During a break the kernel reports the type the lease is being broken to.
    return ::fcntl(handle, F_GETLEASE) == F_RDLCK;
#else
    return true;
#endif
}

void ReleaseLease([[maybe_unused]] int handle)
{
#if defined(F_SETLEASE)
    ::fcntl(handle, F_SETLEASE, F_UNLCK);
#endif
}

std::int64_t ModifiedNanoseconds(const struct stat& info)
{
#if defined(__APPLE__)
    const struct timespec& modified = info.st_mtimespec;
#else
    const struct timespec& modified = info.st_mtim;
#endif
    return std::int64_t(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
}

// Starts watching the open file `handle` for writes and truncations, also those that keep its
// size and its modification time within the clock's step; -1 where the system watches nothing
// (the size and the time are still compared).
//   Note: the watch is set through /proc/self/fd, on the file that is open, not on whatever
//   the path names by now.
int WatchForWrites([[maybe_unused]] int handle, [[maybe_unused]] const std::string& path)
{
#if defined(__linux__)
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0)
        return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    if (::inotify_add_watch(watch, self.c_str(), IN_MODIFY) < 0 &&
        ::inotify_add_watch(watch, path.c_str(), IN_MODIFY) < 0) {
        ::close(watch);
        return -1;
    }
    return watch;
#else
    return -1;
#endif
}

// Whether the watch saw a write or a truncation since it was last asked.
bool WatchSawWrite([[maybe_unused]] int watch)
{
    bool written = false;
#if defined(__linux__)
    alignas(inotify_event) char events[4096];
    for (ssize_t count; (count = ::read(watch, events, sizeof events)) > 0;)  // EAGAIN: no more
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            written = written || (event->mask & IN_MODIFY) != 0;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
#endif
    return written;
}

}  // namespace

TReadOnlyFile::TReadOnlyFile(const std::string& path, TWriters writers)
{
    TDescriptor handle{-1};
    do
        handle.Value = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (handle.Value < 0 && errno == EINTR);
    if (handle.Value < 0)
        throw EInOutError(OpenErrorCode(errno, path));

    // Linux opens a directory for reading, and a FIFO or device without waiting here; none
    // of them is a file of data. Windows refuses them all at the open.
    struct stat info {};
    if (::fstat(handle.Value, &info) != 0)
        throw EInOutError(WindowsCodeOf(errno));
    if (!S_ISREG(info.st_mode))
        throw EInOutError(EInOutError::kAccessDenied);
    const int flags = ::fcntl(handle.Value, F_GETFL);
    if (flags < 0 || ::fcntl(handle.Value, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw EInOutError(WindowsCodeOf(errno));
    FSizeAtOpen = std::uint64_t(info.st_size);
    FModifiedAtOpen = ModifiedNanoseconds(info);

    if (writers == TWriters::Refused) {
        if (gWriterLockTaken)
            FWritersRefused = TakeReadLease(handle.Value);
        FWatched = true;
        FWatch = WatchForWrites(handle.Value, path);
    }
    FHandle = handle.Release();
}

TReadOnlyFile::~TReadOnlyFile()
{
    if (FWatch >= 0)
        ::close(int(FWatch));
    ::close(int(FHandle));  // also ends a lease
}

void TReadOnlyFile::SetWriterLockForTests(bool taken)
{
    gWriterLockTaken = taken;
}

void TReadOnlyFile::CheckUnchanged()
{
    const bool written = FWatch >= 0 && WatchSawWrite(int(FWatch));
    struct stat info {};
    if (::fstat(int(FHandle), &info) != 0)
        throw EInOutError(WindowsCodeOf(errno));
    if (written || std::uint64_t(info.st_size) != FSizeAtOpen ||
        ModifiedNanoseconds(info) != FModifiedAtOpen)
        throw EInOutError(EInOutError::kSharingViolation);
}

std::size_t TReadOnlyFile::Read(char* buffer, std::size_t size)
{
    const int handle = int(FHandle);
    ssize_t count;
    do
        count = ::read(handle, buffer, size);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        throw EInOutError(WindowsCodeOf(errno));
    if (FWritersRefused && !LeaseHeld(handle)) {
        ReleaseLease(handle);  // let the writer go on at once
        FWritersRefused = false;
        throw EInOutError(EInOutError::kSharingViolation);
    }
    if (FWatched)
        CheckUnchanged();
    if (count == 0) {
        struct stat info {};
        if (::fstat(handle, &info) != 0)
            throw EInOutError(WindowsCodeOf(errno));
        if (FBytesRead < FSizeAtOpen || std::uint64_t(info.st_size) < FBytesRead)
            throw EInOutError(EInOutError::kReadFault);
        return 0;
    }
    FBytesRead += std::uint64_t(count);
    return std::size_t(count);
}
