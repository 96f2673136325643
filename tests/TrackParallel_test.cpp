// SPDX-License-Identifier: GPL-3.0-or-later
// The pool that runs varn-track's files: jobs and the work they hand out, on any number of
// threads, come out in the jobs' order, their work's Finish in order, work after a stop dropped.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "track/TrackParallel.h"

namespace {

using namespace VarnTrack;

// More jobs than the largest number of threads tested, 16, so that threads have to take several
// jobs each.
constexpr std::size_t kJobs = 60;

// Job i hands i % 7 pieces of work, each of which writes a line, some a message too; job 13's
// second piece ends its work.
class TScriptedJobs : public TJobs {
public:
    std::size_t Count() const override { return kJobs; }
    // The closing line is written only after WaitForWork, since it must stand behind the lines of
    // the pieces. Job 13 would hand 13 % 7 = 6 pieces, but its piece 1 stops the work: what must
    // remain is "<13", "13.0", "13.1", "! 13.1" and ">13", however many pieces were handed before
    // the stop was known.
    void Run(std::size_t index, TJob& job) override
    {
        Write(job.Output(), TStream::Out, "<" + std::to_string(index) + "\n");
        for (std::size_t piece = 0; piece < index % 7; ++piece)
            if (!job.Hand(std::make_unique<TPieceWork>(*this, index, piece)))
                break;
        job.WaitForWork();
        Write(job.Output(), TStream::Out, ">" + std::to_string(index) + "\n");
    }

    // What one job after another on one thread prints, streams together.
    static std::string Expected()
    {
        std::string text;
        for (std::size_t index = 0; index < kJobs; ++index) {
            text += "<" + std::to_string(index) + "\n";
            for (std::size_t piece = 0; piece < index % 7; ++piece) {
                text += Line(index, piece);
                // The message follows its piece's line directly, because both streams go into one
                // file and their order between each other is checked as well.
                if (piece % 3 == 1)
                    text += "! " + Line(index, piece);
                // Tested after the piece's lines are added: the piece that stops the work still
                // shows its own output, and only later ones are lost.
                if (Stops(index, piece))
                    break;
            }
            text += ">" + std::to_string(index) + "\n";
        }
        return text;
    }

    // A plain bool: Finish writes it under FMutex, and the test reads it only after RunJobs has
    // returned.
    bool FFinishedOutOfOrder = false;

private:
    // Keeps a reference to the jobs, which must outlive each piece. As a nested class it may use
    // their private counters and helpers.
    class TPieceWork : public TWork {
    public:
        TPieceWork(TScriptedJobs& jobs, std::size_t index, std::size_t piece)
            : FJobs(jobs),
              FIndex(index),
              FPiece(piece)
        {
        }
        void Run(TCapturedOutput& output) override
        {
            // Work of uneven length, so that pieces finish out of order.
            std::mt19937 random(unsigned(FIndex * 31 + FPiece));
            // At most 399 microseconds, and the same for a given piece in each run, since the
            // generator is seeded from the job and the piece: 13 * 31 + 1 = 404 for piece 1 of job
            // 13.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
            Write(output, TStream::Out, Line(FIndex, FPiece));
            if (FPiece % 3 == 1)
                Write(output, TStream::Err, "! " + Line(FIndex, FPiece));
        }
        bool Finish() override
        {
            // Finish calls of different jobs may come from different threads, and they share the
            // flag.
            std::lock_guard lock(FJobs.FMutex);
            std::size_t& next = FJobs.FNextPiece[FIndex];
            // The comparison binds before the |=, so the flag, once set, stays set. If piece 2
            // finishes while the job's counter still stands at 1, the order was broken.
            FJobs.FFinishedOutOfOrder |= FPiece != next;
            ++next;
            return !Stops(FIndex, FPiece);
        }

    private:
        TScriptedJobs& FJobs;
        std::size_t FIndex, FPiece;
    };

    static bool Stops(std::size_t index, std::size_t piece) { return index == 13 && piece == 1; }
    static std::string Line(std::size_t index, std::size_t piece)
    {
        return std::to_string(index) + "." + std::to_string(piece) + "\n";
    }
    static void Write(TCapturedOutput& output, TStream stream, const std::string& text)
    {
        TOutput(output, stream).Write(text);
    }

    std::mutex FMutex;
    // One counter for each job. Braces around kJobs and 0 would make a vector of two elements
    // instead.
    std::vector<std::size_t> FNextPiece = std::vector<std::size_t>(kJobs, 0);
};

// Runs the jobs with both streams into one file, as a terminal shows them.
std::string RunTogether(TJobs& jobs, unsigned threads)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    // EXPECT_NE records a failure but goes on, and ASSERT_NE cannot be used in a function that
    // returns a value, so the null file needs its own way out.
    if (!file)
        return {};
    {
        // The inner block destroys both writers before the file is measured and read.
        TOutput out(file), errors(file);
        RunJobs(jobs, threads, out, errors);
    }
    // The position after the last write is the length of the text. The rewind that follows is
    // needed too: C allows no read directly after a write on the same stream without a flush or
    // repositioning.
    std::string text(std::size_t(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

class TrackParallelTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(TrackParallelTest, OutputInTheJobsOrderWhateverTheThreads)
{
    TScriptedJobs jobs;
    EXPECT_EQ(RunTogether(jobs, GetParam()), TScriptedJobs::Expected());
    EXPECT_FALSE(jobs.FFinishedOutOfOrder);
}

INSTANTIATE_TEST_SUITE_P(Threads, TrackParallelTest, ::testing::Values(1u, 2u, 5u, 16u));

// Where a job's work runs out of memory.
enum class TStage { WorkRun, WorkFinish, JobRun };

struct TFailure {
    TStage Stage;
    std::size_t Job, Piece;  // the piece of that job; for JobRun, after handing that many
};

// Jobs of 6 pieces each, one line per piece; one job runs out of memory at one stage.
class TFailingJobs : public TJobs {
public:
    static constexpr std::size_t kCount = 12, kPieces = 6;

    explicit TFailingJobs(TFailure failure) : FFailure(failure) {}
    std::size_t Count() const override { return kCount; }
    void Run(std::size_t index, TJob& job) override
    {
        TOutput(job.Output(), TStream::Out).Write("<" + std::to_string(index) + "\n");
        for (std::size_t piece = 0; piece < kPieces; ++piece) {
            // Checked before the piece is handed: with Piece 3, pieces 0 to 2 are already with the
            // pool when the job throws. The throw skips WaitForWork and the closing line, yet the
            // lines of those three pieces are still expected.
            if (Fails(TStage::JobRun, index, piece))
                throw std::bad_alloc();
            if (!job.Hand(std::make_unique<TPieceWork>(*this, index, piece)))
                break;
        }
        job.WaitForWork();
        TOutput(job.Output(), TStream::Out).Write(">" + std::to_string(index) + "\n");
    }

    // What a job that runs out of memory leaves: the lines before, and for work that fails,
    // its Fail and the job's end.
    std::string Expected() const
    {
        std::string text;
        for (std::size_t index = 0; index < kCount; ++index) {
            text += "<" + std::to_string(index) + "\n";
            bool ended = false;
            for (std::size_t piece = 0; piece < kPieces && !ended; ++piece) {
                if (Fails(TStage::JobRun, index, piece))
                    break;
                if (Fails(TStage::WorkRun, index, piece))
                    break;
                text += Line(index, piece);
                // Set after the line is added, because a piece that fails in Finish has already
                // written in Run. For job 4 and piece 3, WorkFinish leaves 4.0 to 4.3, while
                // WorkRun and JobRun leave 4.0 to 4.2.
                ended = Fails(TStage::WorkFinish, index, piece);
            }
            // Failed work still lets its job reach the closing line; only a job that throws itself
            // loses it.
            if (!(FFailure.Stage == TStage::JobRun && index == FFailure.Job))
                text += ">" + std::to_string(index) + "\n";
        }
        return text;
    }

    // Atomic because the pool decides which thread calls Fail. A count rather than a flag, so that
    // a second call for the same failure is noticed.
    std::atomic<int> FFailCalls = 0;
    std::atomic<bool> FFailedWithBadAlloc = false;

private:
    class TPieceWork : public TWork {
    public:
        TPieceWork(TFailingJobs& jobs, std::size_t index, std::size_t piece)
            : FJobs(jobs),
              FIndex(index),
              FPiece(piece)
        {
        }
        void Run(TCapturedOutput& output) override
        {
            std::this_thread::sleep_for(std::chrono::microseconds((FIndex * 7 + FPiece) % 300));
            // Thrown before the write, so the failing piece leaves no line.
            if (FJobs.Fails(TStage::WorkRun, FIndex, FPiece))
                throw std::bad_alloc();
            TOutput(output, TStream::Out).Write(Line(FIndex, FPiece));
        }
        bool Finish() override
        {
            if (FJobs.Fails(TStage::WorkFinish, FIndex, FPiece))
                throw std::bad_alloc();
            return true;
        }
        // Returning false ends the job's work just as it does from Finish, so no later piece of
        // that job may show. As the function is noexcept, an exception leaving it would end the
        // program.
        bool Fail(std::exception_ptr error) noexcept override
        {
            ++FJobs.FFailCalls;
            FJobs.FFailedWithBadAlloc = IsBadAlloc(error);
            return false;
        }

    private:
        // Rethrowing is the way to learn the type behind an exception_ptr; the pointer must not be
        // null. The last handler takes everything else, which keeps Fail's noexcept promise.
        static bool IsBadAlloc(const std::exception_ptr& error)
        {
            try {
                std::rethrow_exception(error);
            } catch (const std::bad_alloc&) {
                return true;
            } catch (...) {
                return false;
            }
        }

        TFailingJobs& FJobs;
        std::size_t FIndex, FPiece;
    };

    // True for a single stage, job and piece. It reads only FFailure, which does not change after
    // construction, so pieces may call it from several threads without a lock.
    bool Fails(TStage stage, std::size_t index, std::size_t piece) const
    {
        return FFailure.Stage == stage && FFailure.Job == index && FFailure.Piece == piece;
    }
    static std::string Line(std::size_t index, std::size_t piece)
    {
        return std::to_string(index) + "." + std::to_string(piece) + "\n";
    }

    TFailure FFailure;
};

class TrackParallelFailureTest
    : public ::testing::TestWithParam<std::tuple<unsigned, TStage, std::size_t>> {};

TEST_P(TrackParallelFailureTest, OutOfMemoryEndsTheJobsWorkAndTheRunGoesOn)
{
    const auto [threads, stage, piece] = GetParam();
    // Job 4 of 12 fails, so whole jobs must come out both before and after it.
    TFailingJobs jobs({stage, 4, piece});
    EXPECT_EQ(RunTogether(jobs, threads), jobs.Expected());
    // A throw from the job's own Run is not given to any piece's Fail, hence no calls and no
    // bad_alloc seen for JobRun.
    EXPECT_EQ(jobs.FFailCalls.load(), stage == TStage::JobRun ? 0 : 1);
    EXPECT_EQ(jobs.FFailedWithBadAlloc.load(), stage != TStage::JobRun);
}

// Pieces 0, 3 and 5 are the first, a middle and the last of a job's six.
INSTANTIATE_TEST_SUITE_P(
    Stages, TrackParallelFailureTest,
    ::testing::Combine(::testing::Values(1u, 2u, 4u),
                       ::testing::Values(TStage::WorkRun, TStage::WorkFinish, TStage::JobRun),
                       ::testing::Values(std::size_t(0), std::size_t(3), std::size_t(5))));

// Jobs whose pieces write much more than the pool may hold, the first job's most of all.
class TBulkyJobs : public TJobs {
public:
    static constexpr std::size_t kPieceBytes = 256 * 1024;

    std::size_t Count() const override { return 3; }
    void Run(std::size_t index, TJob& job) override
    {
        // 384 pieces of 256 KiB are 96 MiB for the first job; the other two write 16 MiB each.
        const std::size_t pieces = index == 0 ? 384 : 64;
        for (std::size_t piece = 0; piece < pieces; ++piece)
            job.Hand(std::make_unique<TBulk>(*this));
        job.WaitForWork();
    }

    std::atomic<std::size_t> FProduced = 0;

private:
    class TBulk : public TWork {
    public:
        explicit TBulk(TBulkyJobs& jobs) : FJobs(jobs) {}
        void Run(TCapturedOutput& output) override
        {
            TOutput(output, TStream::Out).Write(std::string(kPieceBytes, 'x'));
            // Counted after the write, so a piece still being written is not yet in the sum.
            FJobs.FProduced += kPieceBytes;
        }
        bool Finish() override { return true; }

    private:
        TBulkyJobs& FJobs;
    };
};

class TrackParallelHeldTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(TrackParallelHeldTest, ASlowReaderHoldsEveryJobBackTheFirstToo)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::FILE* writeEnd = fdopen(pipeEnds[1], "w");
    ASSERT_NE(writeEnd, nullptr);
    TBulkyJobs jobs;
    std::atomic<std::size_t> consumed = 0, peak = 0;
    // Started only after the assertions above: a failed one returns from the test, and destroying
    // a thread that was not joined would end the program.
    std::thread reader([&] {
        // A reader that starts late, then takes its time.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t count = read(pipeEnds[0], buffer.data(), buffer.size());
            // Zero is the end of the stream, which comes once the write end is closed.
            if (count <= 0)
                break;
            consumed += std::size_t(count);
            const std::size_t produced = jobs.FProduced.load();
            // A piece's bytes can be read before its thread has counted them, so consumed may run
            // ahead; the unsigned difference would then wrap to a huge value.
            const std::size_t held = produced > consumed ? produced - consumed : 0;
            // Only this thread writes peak, so a load followed by a store loses no update.
            peak = std::max(peak.load(), held);
        }
        close(pipeEnds[0]);
    });
    {
        TOutput out(writeEnd), errors(writeEnd);
        RunJobs(jobs, GetParam(), out, errors);
    }
    // Must come before the join: closing the write end is what lets the reader see the end of the
    // stream, and without it the join would wait forever.
    std::fclose(writeEnd);
    reader.join();
    EXPECT_EQ(consumed.load(), (384 + 2 * 64) * TBulkyJobs::kPieceBytes);
    // The cap, the pieces in flight on each thread, and the pipe's and the writer's buffers.
    EXPECT_LT(peak.load(), kMaxHeldBytes + 2 * GetParam() * TBulkyJobs::kPieceBytes + 1024 * 1024);
}

// The allowance grows with the threads: for 8 it is 2 * 8 * 256 KiB plus 1 MiB, that is 5 MiB
// above kMaxHeldBytes.
INSTANTIATE_TEST_SUITE_P(Threads, TrackParallelHeldTest, ::testing::Values(1u, 2u, 4u, 8u));

}  // namespace
