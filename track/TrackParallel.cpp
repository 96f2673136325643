// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackParallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace VarnTrack {

// A piece of a job's output: handed work, or the job's own output between handed work.
struct TPiece {
    std::unique_ptr<TWork> Work;  // none for the job's own output
    TCapturedOutput Text;
    bool Ran = false;      // Work->Run has returned
    bool Done = false;     // finished in order: ready to be written
    bool Dropped = false;  // handed after work that ended the job's work
};

struct TJobState {
    std::size_t Index = 0;
    // The pieces not yet written, in order. A deque keeps references to its elements while
    // pieces are added at the back and written from the front.
    std::deque<TPiece> Pieces;
    std::size_t Unfinished = 0;  // handed pieces not yet done
    bool Finishing = false;      // a thread runs the pieces' Finish in order
    bool Stopped = false;        // handed work ended the job's work
    bool Ended = false;          // the job has returned and its work is done
};

class TParallelRun {
public:
    TParallelRun(TJobs& jobs, unsigned threads, TOutput& out, TOutput& errors)
        : FJobs(jobs),
          FCount(jobs.Count()),
          FWindow(2 * std::size_t(threads)),
          FOut(out),
          FErrors(errors)
    {
    }

    // The loop of every thread of the pool: queued work first, then the next job.
    void Work()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            if (RunQueued(lock) || StartNextJob(lock))
                continue;
            if (FHead == FCount)
                break;
            Wait(lock);
        }
        FChanged.notify_all();
    }

    bool Hand(TJob& job, std::unique_ptr<TWork> work, bool here)
    {
        std::unique_lock lock(FMutex);
        TJobState& state = job.FState;
        // A job ahead of the first unwritten one holds its output: it waits while much is held.
        while (!state.Stopped && state.Index != FHead && FHeldBytes > kMaxHeldBytes)
            if (!RunQueued(lock))
                Wait(lock);
        if (state.Stopped)
            return false;
        KeepOwnOutput(state, job.FOutput);
        TPiece& piece = state.Pieces.emplace_back();
        piece.Work = std::move(work);
        ++state.Unfinished;
        if (!here && FIdle > FQueue.size()) {
            FQueue.emplace_back(&state, &piece);
            FChanged.notify_all();
            return true;
        }
        RunPiece(lock, state, piece);
        return !state.Stopped;
    }

    void WaitForWork(TJob& job)
    {
        std::unique_lock lock(FMutex);
        while (job.FState.Unfinished > 0)
            if (!RunQueued(lock))
                Wait(lock);
    }

private:
    void Wait(std::unique_lock<std::mutex>& lock)
    {
        ++FIdle;
        FChanged.wait(lock);
        --FIdle;
    }

    // Runs one piece of queued work; false when none waits.
    bool RunQueued(std::unique_lock<std::mutex>& lock)
    {
        if (FQueue.empty())
            return false;
        const auto [state, piece] = FQueue.front();
        FQueue.pop_front();
        RunPiece(lock, *state, *piece);
        return true;
    }

    void RunPiece(std::unique_lock<std::mutex>& lock, TJobState& state, TPiece& piece)
    {
        if (!piece.Dropped) {
            // Nothing else touches a piece that has not run.
            lock.unlock();
            piece.Work->Run(piece.Text);
            lock.lock();
        }
        piece.Ran = true;
        FinishInOrder(lock, state);
    }

    // Runs Finish for the job's pieces that have run, in order, one thread at a time.
    void FinishInOrder(std::unique_lock<std::mutex>& lock, TJobState& state)
    {
        if (state.Finishing)
            return;
        state.Finishing = true;
        for (;;) {
            const auto next = std::find_if(state.Pieces.begin(), state.Pieces.end(),
                                           [](const TPiece& piece) { return !piece.Done; });
            if (next == state.Pieces.end() || !next->Ran)
                break;
            TPiece& piece = *next;
            bool goOn = true;
            if (piece.Dropped) {
                // What the work refers to may go once the job has its work done.
                piece.Text = {};
                piece.Work.reset();
            } else {
                std::unique_ptr<TWork> work = std::move(piece.Work);
                lock.unlock();
                goOn = work->Finish();
                work.reset();
                lock.lock();
                FHeldBytes += piece.Text.Size();
            }
            piece.Done = true;
            --state.Unfinished;
            if (!goOn) {
                // Pieces were added while the lock was open: the iterator is stale.
                state.Stopped = true;
                bool after = false;
                for (TPiece& other : state.Pieces) {
                    if (after && other.Work)
                        other.Dropped = true;
                    after = after || &other == &piece;
                }
            }
        }
        state.Finishing = false;
        FChanged.notify_all();
        WriteReady(lock);
    }

    // The job's own output so far becomes a piece of its own.
    void KeepOwnOutput(TJobState& state, TCapturedOutput& output)
    {
        if (output.Empty())
            return;
        TPiece& piece = state.Pieces.emplace_back();
        piece.Text = std::exchange(output, {});
        piece.Ran = piece.Done = true;
        FHeldBytes += piece.Text.Size();
    }

    bool StartNextJob(std::unique_lock<std::mutex>& lock)
    {
        if (FNext == FCount || FNext >= FHead + FWindow)
            return false;
        const std::size_t index = FNext++;
        TJobState& state = FStates[index];
        state.Index = index;
        TJob job(*this, state);
        lock.unlock();
        FJobs.Run(index, job);
        lock.lock();
        while (state.Unfinished > 0)
            if (!RunQueued(lock))
                Wait(lock);
        KeepOwnOutput(state, job.FOutput);
        state.Ended = true;
        FChanged.notify_all();
        WriteReady(lock);
        return true;
    }

    // Writes the finished pieces of the first unwritten jobs, one thread at a time, the writing
    // itself outside the lock.
    void WriteReady(std::unique_lock<std::mutex>& lock)
    {
        if (FWriting)
            return;
        FWriting = true;
        for (;;) {
            std::vector<TCapturedOutput> ready;
            const std::size_t head = FHead;
            while (FHead < FCount) {
                const auto found = FStates.find(FHead);
                if (found == FStates.end())
                    break;
                TJobState& state = found->second;
                while (!state.Pieces.empty() && state.Pieces.front().Done) {
                    FHeldBytes -= state.Pieces.front().Text.Size();
                    ready.push_back(std::move(state.Pieces.front().Text));
                    state.Pieces.pop_front();
                }
                if (!state.Ended || !state.Pieces.empty())
                    break;
                FStates.erase(found);
                ++FHead;
            }
            if (ready.empty() && FHead == head)
                break;
            lock.unlock();
            for (const TCapturedOutput& text : ready)
                text.WriteTo(FOut, FErrors);
            lock.lock();
            FChanged.notify_all();
        }
        FWriting = false;
    }

    TJobs& FJobs;
    const std::size_t FCount;
    const std::size_t FWindow;
    TOutput& FOut;
    TOutput& FErrors;

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::pair<TJobState*, TPiece*>> FQueue;
    std::map<std::size_t, TJobState> FStates;  // the jobs started and not yet written
    std::size_t FNext = 0;                     // the next job to start
    std::size_t FHead = 0;                     // the first job not yet written
    std::size_t FHeldBytes = 0;                // output finished and not yet written
    std::size_t FIdle = 0;                     // threads waiting
    bool FWriting = false;
};

bool TJob::Hand(std::unique_ptr<TWork> work, bool here)
{
    return FRun.Hand(*this, std::move(work), here);
}

void TJob::WaitForWork()
{
    FRun.WaitForWork(*this);
}

unsigned DefaultJobs()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
}

void RunJobs(TJobs& jobs, unsigned threads, TOutput& out, TOutput& errors)
{
    threads = std::clamp(threads, 1u, kMaxJobs);
    TParallelRun run(jobs, threads, out, errors);
    std::vector<std::jthread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back([&run] { run.Work(); });
    run.Work();
}

}  // namespace VarnTrack
