// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track when memory runs out: an allocation made to fail at one point of a run after
// another (reading, chunks, their finish and hand-over, pictures, output, the model) ends in
// the file's "Out of memory." message and exit status 1, the other files printed whole, and no
// thread left waiting. The run is a child process of the test, so that one that hangs is seen.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "track/TrackCommand.h"
#include "track/TrackOptions.h"
#include "track/pictures/TrackPlot.h"

namespace {

std::atomic<long> gAllocations{0};
std::atomic<long> gFailAt{0};  // the allocation that fails, counted from 1; 0 for none

// Whether `caller` lies in Qt's own libraries, which are not built to pass an exception on: an
// allocation that fails there ends the program whatever its callers do.
bool InQt(void* caller)
{
    Dl_info info;
    if (dladdr(caller, &info) == 0 || !info.dli_fname)
        return false;
    const std::string library = info.dli_fname;
    return library.find("libQt6") != std::string::npos ||
           library.find("qcustomplot") != std::string::npos;
}

// The allocation asked for by `caller`: the failing one throws, or where Qt asks for it, the
// next one.
void* Allocate(std::size_t size, void* caller)
{
    const long count = gAllocations.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count == gFailAt.load(std::memory_order_relaxed)) {
        if (!InQt(caller))
            throw std::bad_alloc();
        gFailAt = count + 1;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

// Every allocation of the program goes through here, the standard library's too.
void* operator new(std::size_t size)
{
    return Allocate(size, __builtin_return_address(0));
}
void* operator new[](std::size_t size)
{
    return Allocate(size, __builtin_return_address(0));
}
// The forms that return null for a failure (std::stable_sort's buffer takes them).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size, __builtin_return_address(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size, __builtin_return_address(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

namespace fs = std::filesystem;

struct TChild {
    bool Exited = false;  // on its own, with a status
    bool Hung = false;
    int Status = -1;
    long Allocations = 0;
    std::string Out, Err;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class OutOfMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "varn-track-oom-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
        std::ofstream(FDir / "VARNL.INI", std::ios::binary)
            << "[Станция]\r\nStLat=55.75\r\nStLong=37.62\r\nStHeight=150\r\nZone=3\r\n";
        // Files of two chunks and a part of one, so that chunks run side by side.
        for (const char* name : {"20050612-1000.CRD", "20050612-1100.CRD", "20050612-1200.CRD"}) {
            std::ofstream file(FDir / name, std::ios::binary);
            for (int i = 0; i < 9000; ++i)
                file << i << " 0 " << 2.0 + 1e-4 * (i % 977) << " " << 0.6 + 1e-5 * i << "\r\n";
            FFiles.push_back((FDir / name).string());
        }
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    // Runs varn-track with `args` in a child whose `failAt`th allocation fails (none for 0);
    // only its options read with `parseOnly`.
    TChild Run(const std::vector<std::string>& args, long failAt, bool parseOnly = false)
    {
        const fs::path out = FDir / "stdout", err = FDir / "stderr", count = FDir / "count";
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(outFd, 1);
            dup2(errFd, 2);
            gAllocations = 0;
            gFailAt = failAt;
            int status = 97;
            try {
                if (parseOnly) {
                    VarnTrack::TTrackOptions options;
                    std::string error;
                    status = VarnTrack::ParseOptions(args, options, error) ? 0 : 2;
                } else {
                    status = VarnTrack::RunCommandLine(args, VarnTrack::WriteRunPicture,
                                                       VarnTrack::PreparePictures);
                }
            } catch (...) {
                std::fputs("an exception left varn-track\n", stderr);
            }
            const long allocations = gAllocations.load();
            gFailAt = 0;
            std::fflush(nullptr);
            std::ofstream(count) << allocations;
            _exit(status);
        }
        TChild child;
        if (pid < 0) {
            ADD_FAILURE() << "cannot fork";
            return child;
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                child.Hung = true;
                return child;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child.Exited = WIFEXITED(status);
        child.Status = child.Exited ? WEXITSTATUS(status) : -1;
        child.Out = ReadAll(out);
        child.Err = ReadAll(err);
        child.Allocations = std::atol(ReadAll(count).c_str());
        return child;
    }

    std::vector<std::string> Args(const std::vector<std::string>& options, unsigned jobs)
    {
        std::vector<std::string> args{"--ini", (FDir / "VARNL.INI").string(), "-j",
                                      std::to_string(jobs)};
        for (const std::string& option : options)
            args.push_back(option == "DIR" ? (FDir / "pictures").string() : option);
        args.insert(args.end(), FFiles.begin(), FFiles.end());
        return args;
    }

    fs::path FDir;
    std::vector<std::string> FFiles;
};

// The lines of `text` that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

struct TModeCase {
    const char* What;
    std::vector<std::string> Options;
};

class OutOfMemoryModeTest : public OutOfMemoryTest,
                            public ::testing::WithParamInterface<std::tuple<TModeCase, unsigned>> {
};

TEST_P(OutOfMemoryModeTest, EveryFailedAllocationIsReportedAndTheOtherFilesGoOn)
{
    const auto& [mode, jobs] = GetParam();
    const std::vector<std::string> args = Args(mode.Options, jobs);
    const TChild whole = Run(args, 0);
    ASSERT_TRUE(whole.Exited);
    ASSERT_EQ(whole.Status, 0) << whole.Err;
    // The command line is read before the run starts: its own failures are not these.
    const long parsing = Run(args, 0, true).Allocations;
    ASSERT_GT(whole.Allocations, parsing + 100);

    // Points spread over the whole run, and closer together at its start, where the files'
    // reading and their first chunks are.
    std::set<long> points;
    const long run = whole.Allocations - parsing;
    for (long i = 1; i <= 16; ++i)
        points.insert(parsing + run * i / 17);
    for (long step = 1; step < run / 2; step *= 3)
        points.insert(parsing + step);
    for (const long point : points) {
        const TChild child = Run(args, point);
        const std::string where = std::string(mode.What) + " -j " + std::to_string(jobs) +
                                  ", allocation " + std::to_string(point) + " of " +
                                  std::to_string(whole.Allocations);
        ASSERT_FALSE(child.Hung) << where << ": the run hangs";
        ASSERT_TRUE(child.Exited) << where << ": the run dies\n" << ReadAll(FDir / "stderr");
        if (child.Status == 0) {
            // An allocation made and released in a way that its failure changes nothing
            // (the count differs from run to run with threads): the whole output, then.
            EXPECT_EQ(child.Out, whole.Out) << where;
            continue;
        }
        EXPECT_EQ(child.Status, 1) << where << "\n" << child.Err;
        const bool reported = child.Err.find(": Out of memory.\n") != std::string::npos ||
                              child.Err.find("varn-track: Out of memory\n") != std::string::npos;
        EXPECT_TRUE(reported) << where << "\n" << child.Err;
        // Every file that says nothing is printed as in the whole run.
        for (const std::string& file : FFiles) {
            if (child.Err.find(file + ": ") != std::string::npos ||
                child.Err.find("varn-track: ") != std::string::npos)
                continue;
            EXPECT_EQ(LinesStartingWith(child.Out, file), LinesStartingWith(whole.Out, file))
                << where << ": " << file;
        }
    }
}

void PrintTo(const TModeCase& c, std::ostream* out)
{
    *out << c.What;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutOfMemoryModeTest,
    ::testing::Combine(
        ::testing::Values(TModeCase{"summary", {"--summary"}},
                          TModeCase{"summary with pictures", {"--summary", "--plot", "DIR"}},
                          TModeCase{"model with pictures", {"--model", "all", "--plot", "DIR"}}),
        ::testing::Values(1u, 2u, 4u)));

}  // namespace
