// SPDX-License-Identifier: GPL-3.0-or-later
// The fit's threads: every block runs once a round, and a block that throws (on the calling
// thread or on one of the pool's) ends the round with its exception, only after every block
// taken has run, and leaves the pool ready for the next round.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pointing/BlockPool.h"

namespace {

using VarnTrack::TBlockPool;

// Runs a round of `blocks` blocks, each counted in `runs`; true when every block ran once.
bool RunsEveryBlockOnce(TBlockPool& pool, std::size_t blocks)
{
    std::vector<std::atomic<int>> runs(blocks);
    pool.Run(blocks, [&](std::size_t b) { ++runs[b]; });
    for (const std::atomic<int>& count : runs)
        if (count != 1)
            return false;
    return true;
}

TEST(BlockPool, EveryBlockRunsOnceARound)
{
    TBlockPool pool(4, 100);
    EXPECT_EQ(pool.Threads(), 4u);
    for (const std::size_t blocks : {100u, 1u, 0u, 37u})
        EXPECT_TRUE(RunsEveryBlockOnce(pool, blocks)) << blocks << " blocks";
    EXPECT_EQ(TBlockPool(8, 3).Threads(), 3u);  // never more threads than blocks
    TBlockPool alone(1, 100);
    EXPECT_TRUE(RunsEveryBlockOnce(alone, 100));
}

TEST(BlockPool, AFailedBlockEndsTheRoundAfterTheBlocksTaken)
{
    const std::thread::id caller = std::this_thread::get_id();
    for (const bool onCaller : {true, false}) {
        SCOPED_TRACE(onCaller ? "the calling thread's block throws" : "a pool thread's throws");
        TBlockPool pool(4, 64);
        ASSERT_GT(pool.Threads(), 1u);
        std::atomic<bool> thrown{false}, returned{false}, ranAfterReturn{false};
        std::atomic<int> ran{0};
        const auto work = [&](std::size_t) {
            if ((std::this_thread::get_id() == caller) == onCaller && !thrown.exchange(true))
                throw std::runtime_error("block failed");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ranAfterReturn = ranAfterReturn || returned;
            ++ran;
        };
        EXPECT_THROW(pool.Run(64, work), std::runtime_error);
        returned = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(ranAfterReturn);
        EXPECT_LT(ran, 63);  // the blocks after the failure are not taken
        EXPECT_TRUE(RunsEveryBlockOnce(pool, 64));
    }
}

TEST(BlockPool, OfManyFailedBlocksOneExceptionComesOut)
{
    TBlockPool pool(4, 16);
    EXPECT_THROW(pool.Run(16, [](std::size_t) { throw std::length_error("every block"); }),
                 std::length_error);
    EXPECT_TRUE(RunsEveryBlockOnce(pool, 16));
}

}  // namespace
