// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackParallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace VarnTrack {

// A piece of a job's output: handed work, or the job's own output between handed work.
struct TPiece {
    std::unique_ptr<TWork> Work;  // none for the job's own output
    TCapturedOutput Text;
    std::exception_ptr Error;  // what Run threw
    bool Ran = false;          // Work->Run has returned; Text is held
    bool Done = false;         // finished in order: ready to be written
    bool Dropped = false;      // handed after work that ended the job's work
};

struct TJobState {
    std::size_t Index = 0;
    // The pieces not yet written, in order. A deque keeps references to its elements while
    // pieces are added at the back and written from the front.
    std::deque<TPiece> Pieces;
    TCapturedOutput Tail;        // the job's own output after its last piece
    std::size_t Unfinished = 0;  // handed pieces not yet done
    bool Finishing = false;      // a thread runs the pieces' Finish in order
    bool Stopped = false;        // handed work ended the job's work
    bool Ended = false;          // the job has returned and its work is done

    // Ready for the next job: what a written job leaves is empty, and the deque keeps its
    // memory, so that starting a job allocates nothing.
    void Reuse(std::size_t index)
    {
        Index = index;
        Unfinished = 0;
        Finishing = Stopped = Ended = false;
    }
};

class TParallelRun {
public:
    TParallelRun(TJobs& jobs, unsigned threads, TOutput& out, TOutput& errors)
        : FJobs(jobs),
          FCount(jobs.Count()),
          FWindow(2 * std::size_t(threads)),
          FOut(out),
          FErrors(errors),
          FStates(FWindow)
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
        while (!state.Stopped && MustHoldBack(state))
            if (!RunQueued(lock))
                Wait(lock);
        if (state.Stopped)
            return false;
        KeepOwnOutput(state, job.FOutput);
        TPiece& piece = state.Pieces.emplace_back();
        piece.Work = std::move(work);
        ++state.Unfinished;
        if (!here && FIdle > FQueue.size() && Queue(state, piece)) {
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

    TJobState& StateOf(std::size_t index) { return FStates[index % FWindow]; }

    // Whether `state`'s job waits before it hands out more work: while much output is held, a
    // job behind the first unwritten one until that is written, the first one while its own
    // output is being written or worked out (what is held behind it is written only after it,
    // so it waits for nothing else).
    bool MustHoldBack(const TJobState& state) const
    {
        if (FHeldBytes <= kMaxHeldBytes)
            return false;
        if (state.Index != FHead)
            return true;
        return FWriting || state.Unfinished > 0 ||
               (!state.Pieces.empty() && state.Pieces.front().Done);
    }

    // Queues `piece` for an idle thread; false when there was no memory to queue it.
    bool Queue(TJobState& state, TPiece& piece) noexcept
    {
        try {
            FQueue.emplace_back(&state, &piece);
            return true;
        } catch (...) {
            return false;
        }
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
            try {
                piece.Work->Run(piece.Text);
            } catch (...) {
                piece.Error = std::current_exception();
            }
            lock.lock();
        }
        piece.Ran = true;
        FHeldBytes += piece.Text.Footprint();
        FinishInOrder(lock, state);
    }

    // Finish of `work`, or Fail with what Run or Finish threw.
    static bool FinishWork(TWork& work, std::exception_ptr error) noexcept
    {
        if (error)
            return work.Fail(error);
        try {
            return work.Finish();
        } catch (...) {
            return work.Fail(std::current_exception());
        }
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
                FHeldBytes -= piece.Text.Footprint();
                piece.Text = {};
                piece.Work.reset();
            } else {
                std::unique_ptr<TWork> work = std::move(piece.Work);
                const std::size_t ran = piece.Text.Footprint();
                lock.unlock();
                goOn = FinishWork(*work, std::exchange(piece.Error, {}));
                work.reset();
                lock.lock();
                FHeldBytes = FHeldBytes - ran + piece.Text.Footprint();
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
        FHeldBytes += piece.Text.Footprint();
    }

    bool StartNextJob(std::unique_lock<std::mutex>& lock)
    {
        if (FNext == FCount || FNext >= FHead + FWindow)
            return false;
        const std::size_t index = FNext++;
        TJobState& state = StateOf(index);
        state.Reuse(index);
        TJob job(*this, state);
        lock.unlock();
        try {
            FJobs.Run(index, job);
        } catch (...) {
            // The job has said what it could; its work and its output so far still go out.
        }
        lock.lock();
        while (state.Unfinished > 0)
            if (!RunQueued(lock))
                Wait(lock);
        // Moved, not kept as a piece: that would need memory, which may have run out.
        state.Tail = std::exchange(job.FOutput, {});
        FHeldBytes += state.Tail.Footprint();
        state.Ended = true;
        FChanged.notify_all();
        WriteReady(lock);
        return true;
    }

    // Takes the next output of the first unwritten jobs that is ready to be written, moving on
    // past the jobs that are written; false when none is ready.
    bool TakeReady(TCapturedOutput& text)
    {
        while (FHead < FNext) {
            TJobState& state = StateOf(FHead);
            if (!state.Pieces.empty()) {
                if (!state.Pieces.front().Done)
                    return false;
                text = std::move(state.Pieces.front().Text);
                state.Pieces.pop_front();
                return true;
            }
            if (!state.Ended)
                return false;
            if (!state.Tail.Empty()) {
                text = std::exchange(state.Tail, {});
                return true;
            }
            ++FHead;
        }
        return false;
    }

    // Writes the finished output of the first unwritten jobs, one thread at a time, the writing
    // itself outside the lock; what is being written stays counted as held until it is.
    void WriteReady(std::unique_lock<std::mutex>& lock)
    {
        if (FWriting)
            return;
        FWriting = true;
        for (;;) {
            const std::size_t head = FHead;
            TCapturedOutput text;
            const bool ready = TakeReady(text);
            if (!ready) {
                if (FHead != head)
                    FChanged.notify_all();
                break;
            }
            lock.unlock();
            text.WriteTo(FOut, FErrors);
            const std::size_t size = text.Footprint();
            text = {};
            lock.lock();
            FHeldBytes -= size;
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
    // The jobs started and not yet written, job i at i % FWindow: at most FWindow of them.
    std::vector<TJobState> FStates;
    std::size_t FNext = 0;       // the next job to start
    std::size_t FHead = 0;       // the first job not yet written
    std::size_t FHeldBytes = 0;  // memory of output that has run and is not yet written
    std::size_t FIdle = 0;       // threads waiting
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
    try {
        pool.reserve(threads - 1);
        for (unsigned i = 1; i < threads; ++i)
            pool.emplace_back([&run] { run.Work(); });
    } catch (...) {
        // No memory or no thread for more: the run goes on with the threads it has.
    }
    run.Work();
}

}  // namespace VarnTrack
