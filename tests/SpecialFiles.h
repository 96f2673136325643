// SPDX-License-Identifier: GPL-3.0-or-later
// Files that are not regular files, for the tests of the readers' regular-file rule: a FIFO
// (alone or held open by a writer), a bound socket, and the system's devices.
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace SpecialFiles {

// Makes a FIFO at `path`.
inline void MakeFifo(const std::string& path)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// A FIFO at `path` held open by a writer that writes a record and then stays silent; closed
// when the object goes.
class TFifoWithWriter {
public:
    explicit TFifoWithWriter(const std::string& path)
    {
        MakeFifo(path);
        // Read and write, so that the open does not wait for a reader.
        FWriter = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(FWriter, 0);
        const char record[] = "0 0 3.0 0.8\r\n";
        EXPECT_EQ(::write(FWriter, record, sizeof record - 1), ssize_t(sizeof record - 1));
    }
    ~TFifoWithWriter()
    {
        if (FWriter >= 0)
            ::close(FWriter);
    }
    TFifoWithWriter(const TFifoWithWriter&) = delete;
    TFifoWithWriter& operator=(const TFifoWithWriter&) = delete;

private:
    int FWriter = -1;
};

// Makes a Unix socket bound at `path` (the file stays after the socket is closed).
inline void MakeSocket(const std::string& path)
{
    const int handle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(handle, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    path.copy(address.sun_path, path.size());
    const int bound = ::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(handle);
    ASSERT_EQ(bound, 0) << path;
}

// The character devices that read for ever (zeros or random bytes) and a block device, where
// the system has them.
inline std::vector<std::string> EndlessDevices()
{
    std::vector<std::string> devices;
    for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/loop0"}) {
        struct stat info {};
        if (::stat(device, &info) == 0 && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)))
            devices.push_back(device);
    }
    return devices;
}

}  // namespace SpecialFiles
