// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a property check that stops the run with a readable message,
// and an in-memory file for the readers that take a path.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Fuzz {

[[noreturn]] inline void Fail(const char* file, int line, const char* condition,
                              const std::string& detail)
{
    std::fprintf(stderr, "%s:%d: property violated: %s\n%s\n", file, line, condition,
                 detail.c_str());
    std::abort();  // libFuzzer saves the input that got here
}

// The input as a C++ literal, for the messages.
inline std::string Quoted(std::string_view bytes)
{
    std::string text = "\"";
    bool afterEscape = false;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // A hex digit after "\xNN" would be read into the escape: the literal is split there.
        if (afterEscape && std::isxdigit(byte))
            text += "\"\"";
        afterEscape = false;
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte >= 32 && byte < 127) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(byte));
            text += escaped;
            afterEscape = true;
        }
    }
    return text + '"';
}

// A file in memory that a reader opens by path (/proc/self/fd/N). One per process; each
// input replaces its contents. No descriptor for writing stays open between the writes, so
// the coordinate reader gets its read lease.
class TMemoryFile {
public:
    explicit TMemoryFile(const char* name)
    {
        const int writable = ::memfd_create(name, MFD_CLOEXEC);
        if (writable < 0)
            Stop("memfd_create");
        FHandle =
            ::open(("/proc/self/fd/" + std::to_string(writable)).c_str(), O_RDONLY | O_CLOEXEC);
        ::close(writable);
        if (FHandle < 0)
            Stop("reopening the in-memory file");
        FPath = "/proc/self/fd/" + std::to_string(FHandle);
    }
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;
    ~TMemoryFile() { ::close(FHandle); }

    // Replaces the contents with `bytes`; returns the path to open.
    const std::string& Write(std::string_view bytes)
    {
        const int writable = ::open(FPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        bool ok = writable >= 0;
        for (std::size_t done = 0; ok && done < bytes.size();) {
            const ssize_t count =
                ::pwrite(writable, bytes.data() + done, bytes.size() - done, off_t(done));
            ok = count > 0;
            done += ok ? std::size_t(count) : 0;
        }
        if (writable >= 0)
            ::close(writable);
        if (!ok)
            Stop("writing the in-memory file");
        return FPath;
    }

private:
    [[noreturn]] static void Stop(const char* what)
    {
        std::perror(what);
        std::abort();
    }

    int FHandle = -1;
    std::string FPath;
};

}  // namespace Fuzz

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::Fuzz::Fail(__FILE__, __LINE__, #condition, detail);                                  \
    } while (0)
