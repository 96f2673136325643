// SPDX-License-Identifier: GPL-3.0-or-later
// varn-track run as a program by the benchmarks: its exit status and resource usage (peak
// resident size in ru_maxrss, KB), which in-process runs cannot tell apart from the benchmark's.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/AppPaths.h"

extern char** environ;

namespace BenchSupport {

// $VARN_BINARY_DIR/tools/varn-track, or the one in this build directory.
inline std::string TrackExecutable()
{
    const char* binaryDir = std::getenv("VARN_BINARY_DIR");
    const std::filesystem::path dir =
        binaryDir ? std::filesystem::path(binaryDir)
                  : std::filesystem::path(AppPaths::ExecutableDir()).parent_path();
    return (dir / "tools" / "varn-track").string();
}

// Another build's varn-track ($VARN_BASELINE_DIR/tools/varn-track), or empty.
inline std::string BaselineExecutable()
{
    const char* baselineDir = std::getenv("VARN_BASELINE_DIR");
    return baselineDir ? (std::filesystem::path(baselineDir) / "tools" / "varn-track").string()
                       : "";
}

// Runs `program` (this build's varn-track unless given) with `args`; its standard output to
// /dev/null, or with `slowReader` to a pipe that a shell reads after sleeping 5 seconds. Its
// exit status and its resource usage.
inline int RunTrack(const std::vector<std::string>& args, rusage& usage, bool slowReader = false,
                    const std::string& program = TrackExecutable())
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    pid_t reader = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (slowReader && pipe(pipeEnds) == 0) {
        posix_spawn_file_actions_t readerActions;
        posix_spawn_file_actions_init(&readerActions);
        posix_spawn_file_actions_adddup2(&readerActions, pipeEnds[0], 0);
        posix_spawn_file_actions_addclose(&readerActions, pipeEnds[1]);
        posix_spawn_file_actions_addopen(&readerActions, 1, "/dev/null", O_WRONLY, 0);
        char shell[] = "/bin/sh", dashC[] = "-c", script[] = "sleep 5; cat";
        char* readerArgv[] = {shell, dashC, script, nullptr};
        posix_spawn(&reader, shell, &readerActions, nullptr, readerArgv, environ);
        posix_spawn_file_actions_destroy(&readerActions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[0] >= 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
    }
    int status = 0;
    const bool ran = error == 0 && ::wait4(pid, &status, 0, &usage) == pid;
    if (reader > 0)
        waitpid(reader, nullptr, 0);
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs varn-track with `args` once per iteration of `state`, the fastest remembered as `name`;
// the smallest peak resident size of the iterations, KB.
inline long TimeTrackRuns(benchmark::State& state, const std::vector<std::string>& args,
                          const std::string& name)
{
    double total = 0;
    long peakKb = 0;
    for (auto _ : state) {
        rusage usage{};
        const double begin = Seconds();
        const int status = RunTrack(args, usage);
        total += Seconds() - begin;
        if (status != 0)
            state.SkipWithError(("varn-track exited with " + std::to_string(status)).c_str());
        peakKb = peakKb == 0 ? usage.ru_maxrss : std::min(peakKb, long(usage.ru_maxrss));
    }
    Remember(state, name, total);
    return peakKb;
}

}  // namespace BenchSupport
