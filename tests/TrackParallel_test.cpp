// SPDX-License-Identifier: GPL-3.0-or-later
// The pool that runs varn-track's files: jobs and the work they hand out, on any number of
// threads, come out in the jobs' order, their work's Finish in order, work after a stop dropped.
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "track/TrackParallel.h"

namespace {

using namespace VarnTrack;

constexpr std::size_t kJobs = 60;

// Job i hands i % 7 pieces of work, each of which writes a line, some a message too; job 13's
// second piece ends its work.
class TScriptedJobs : public TJobs {
public:
    std::size_t Count() const override { return kJobs; }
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
                if (piece % 3 == 1)
                    text += "! " + Line(index, piece);
                if (Stops(index, piece))
                    break;
            }
            text += ">" + std::to_string(index) + "\n";
        }
        return text;
    }

    bool FFinishedOutOfOrder = false;

private:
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
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
            Write(output, TStream::Out, Line(FIndex, FPiece));
            if (FPiece % 3 == 1)
                Write(output, TStream::Err, "! " + Line(FIndex, FPiece));
        }
        bool Finish() override
        {
            std::lock_guard lock(FJobs.FMutex);
            std::size_t& next = FJobs.FNextPiece[FIndex];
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
    std::vector<std::size_t> FNextPiece = std::vector<std::size_t>(kJobs, 0);
};

// Runs the jobs with both streams into one file, as a terminal shows them.
std::string RunTogether(TScriptedJobs& jobs, unsigned threads)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (!file)
        return {};
    {
        TOutput out(file), errors(file);
        RunJobs(jobs, threads, out, errors);
    }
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

}  // namespace
