// SPDX-License-Identifier: GPL-3.0-or-later
// The pointing fit's threads: started once for a fit, they share out each pass's blocks of
// records with the calling thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace VarnTrack {

class TBlockPool {
public:
    // Starts the threads for `threads` in all, the caller included, but never more than there
    // are `blocks`; fewer when the system has no more to give.
    TBlockPool(unsigned threads, std::size_t blocks);
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;
    ~TBlockPool();  // the threads stop and are joined

    // Run: `work(b)` for every block b < `blocks`, on the pool's threads and this one; returns
    // once every block taken has run. When a block's work throws, no block is taken after it
    // and Run throws that exception (the first, when several do) once the other threads are
    // done: no work of this call runs after Run has returned.
    void Run(std::size_t blocks, const std::function<void(std::size_t)>& work);

    std::size_t Threads() const { return FWorkers.size() + 1; }

private:
    void TakeBlocks() noexcept;
    void Serve();

    std::mutex FMutex;
    std::condition_variable FWake, FDone;
    const std::function<void(std::size_t)>* FWork = nullptr;
    std::size_t FBlocks = 0, FBusy = 0, FRound = 0;
    std::atomic<std::size_t> FNext{0};
    std::exception_ptr FError;  // what the round's first failed block threw
    bool FStopping = false;
    std::vector<std::jthread> FWorkers;  // last: they stop before the rest goes
};

}  // namespace VarnTrack
