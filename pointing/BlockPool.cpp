// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointing/BlockPool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace VarnTrack {

// Shares numbered blocks of work between the calling thread and a fixed set of workers. Run posts
// a round under the mutex and wakes the workers; they and the caller then draw block numbers from
// one atomic counter until it passes the end. Each worker checks out of the round, and Run returns
// after the last has done so. The round's state is shared, so calls of Run must not overlap.
TBlockPool::TBlockPool(unsigned threads, std::size_t blocks)
{
    // Counting starts at 1 because the caller is a thread too: 4 threads and 3 blocks start 2
    // workers.
    for (std::size_t t = 1; t < std::min<std::size_t>(threads, blocks); ++t) {
        try {
            FWorkers.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

TBlockPool::~TBlockPool()
{
    {
        std::lock_guard lock(FMutex);
        // Set under the mutex, so that a worker between its test and its sleep cannot miss the
        // wake-up.
        FStopping = true;
    }
    FWake.notify_all();
}

void TBlockPool::Run(std::size_t blocks, const std::function<void(std::size_t)>& work)
{
    if (FWorkers.empty()) {
        for (std::size_t b = 0; b < blocks; ++b)
            work(b);
        return;
    }
    {
        std::lock_guard lock(FMutex);
        FWork = &work;
        FBlocks = blocks;
        FNext = 0;
        // A worker that finds no block left still counts, so the next round cannot start while one
        // is in this one.
        FBusy = FWorkers.size();
        FError = nullptr;
        ++FRound;
    }
    FWake.notify_all();
    TakeBlocks();
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return FBusy == 0; });
    if (FError)
        std::rethrow_exception(std::exchange(FError, nullptr));
}

void TBlockPool::TakeBlocks() noexcept
{
    try {
        for (std::size_t b; (b = FNext.fetch_add(1)) < FBlocks;)
            (*FWork)(b);
    } catch (...) {
        // The blocks left are not taken: the round's work has failed.
        FNext = FBlocks;
        std::lock_guard lock(FMutex);
        if (!FError)
            FError = std::current_exception();
    }
}

void TBlockPool::Serve()
{
    // The number of the last round joined: a spurious wake-up does not make the worker serve a
    // round twice.
    std::size_t served = 0;
    while (true) {
        {
            std::unique_lock lock(FMutex);
            FWake.wait(lock, [&] { return FStopping || FRound != served; });
            if (FStopping)
                return;
            served = FRound;
        }
        TakeBlocks();
        std::lock_guard lock(FMutex);
        if (--FBusy == 0)
            FDone.notify_one();
    }
}

}  // namespace VarnTrack
