// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs side by side on a bounded pool of threads, their output written in the jobs' order: the
// files of varn-track, each of which may hand chunks of its own work to the pool.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>

#include "track/TrackOutput.h"

namespace VarnTrack {

// Threads that -j allows at most; more would only cost memory.
inline constexpr unsigned kMaxJobs = 256;

// The number of threads by default: the machine's cores.
unsigned DefaultJobs();

// A piece of work that a job hands to the pool.
class TWork {
public:
    virtual ~TWork() = default;
    // Runs on any thread of the pool, beside other work: writes its output to `output`.
    virtual void Run(TCapturedOutput& output) = 0;
    // Runs after Run, in the order in which the job handed its work, one piece at a time; it may
    // write Run's output again. False ends the job's handed work: the output of the work handed
    // after this piece is dropped.
    virtual bool Finish() = 0;
    // Runs in Finish's place, in the same order, when Run or Finish threw `error` (an
    // allocation that failed, say). It must not throw; false, the default, ends the job's
    // handed work as Finish's false does.
    virtual bool Fail(std::exception_ptr /*error*/) noexcept { return false; }
};

class TParallelRun;
struct TJobState;

// A job's side of the run.
class TJob {
public:
    // The job's own output: it comes out after the output of the work handed so far.
    TCapturedOutput& Output() { return FOutput; }

    // Hands `work` to an idle thread of the pool, or runs it here when none is idle or `here`
    // asks for it (work that must run after the job's work before it). Its output comes out
    // after the job's own output so far and before what the job writes next. False once handed
    // work has ended the job's work (TWork::Finish); `work` is then dropped unrun.
    bool Hand(std::unique_ptr<TWork> work, bool here = false);

    // Returns once every piece of work that the job handed has finished.
    void WaitForWork();

private:
    friend class TParallelRun;
    TJob(TParallelRun& run, TJobState& state) : FRun(run), FState(state) {}

    TParallelRun& FRun;
    TJobState& FState;
    TCapturedOutput FOutput;
};

// The jobs of a run.
class TJobs {
public:
    virtual ~TJobs() = default;
    virtual std::size_t Count() const = 0;
    // The job, on a thread of the pool, the jobs started in order. It reports its own failures:
    // what it throws ends it, its output so far is written, and the run goes on.
    virtual void Run(std::size_t index, TJob& job) = 0;
};

// Output that the jobs together may hold, finished and not yet written, before they wait to hand
// out work: a job ahead of the first unwritten one waits while more is held, and the first one
// itself while more is held and some of its own output is being written, so that a slow reader
// of the output holds every job back, the first one too.
inline constexpr std::size_t kMaxHeldBytes = 32 * 1024 * 1024;

// Runs every job of `jobs` on `threads` threads, the calling one among them, and writes their
// output to `out` and `errors` in the jobs' order, each job's as soon as every job before it is
// written. At most 2 x `threads` jobs are started ahead of the first unwritten one. Nothing
// that a job or its work throws leaves the pool or leaves a thread waiting.
void RunJobs(TJobs& jobs, unsigned threads, TOutput& out, TOutput& errors);

}  // namespace VarnTrack
