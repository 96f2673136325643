// SPDX-License-Identifier: GPL-3.0-or-later
#include "track/TrackCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "ephemeris/AngleUnits.h"
#include "platform/ErrorText.h"
#include "recording/CoordFile.h"
#include "recording/Station.h"
#include "track/TrackApplyModel.h"
#include "track/TrackCommand.h"
#include "track/TrackParallel.h"
#include "track/TrackPictures.h"
#include "track/TrackSun.h"

namespace VarnTrack {

namespace {

using AngleUnits::kRadiansPerDegree;

// Records worked out together on one thread of the pool.
constexpr std::int64_t kChunkRecords = 16384;

void PrintError(TOutput& errors, const std::string& text)
{
    errors.Write("varn-track: " + text + "\n");
}

// What every chunk of the run shares.
struct TRunPlan {
    TFileSun Sun;         // copied by each chunk
    TMountFaults Faults;  // radians; none without --apply-model
    double Step = 1;      // seconds
    // The step as StepUnits / Scale (Scale a power of ten, 0 when the step has more than nine
    // decimals), so that the k-th instant is the decimal it should be (0.3, not
    // 0.30000000000000004) and prints as such.
    std::int64_t StepUnits = 0;
    double Scale = 0;
    double Seconds = 0;        // the run's length
    double MinElevation = 0;   // degrees
    std::int64_t Records = 0;  // instants k x Step below Seconds
};

// The seconds of record k.
double RecordSeconds(const TRunPlan& plan, std::int64_t k)
{
    return plan.Scale > 0 ? double(k * plan.StepUnits) / plan.Scale : double(k) * plan.Step;
}

// The step as a whole number of units of 10^-d seconds, d the fewest decimals that write it.
void SetDecimalStep(TRunPlan& plan)
{
    double scale = 1;
    for (int decimals = 0; decimals <= 9; ++decimals, scale *= 10) {
        const double units = std::round(plan.Step * scale);
        if (units >= 1 && units * (plan.Seconds / plan.Step + 2) < 9e15 &&
            units / scale == plan.Step) {
            plan.StepUnits = std::int64_t(units);
            plan.Scale = scale;
            return;
        }
    }
}

// The number of instants RecordSeconds(k) below plan.Seconds.
std::int64_t RecordCount(const TRunPlan& plan)
{
    auto count = static_cast<std::int64_t>(std::ceil(plan.Seconds / plan.Step));
    while (count > 0 && RecordSeconds(plan, count - 1) >= plan.Seconds)
        --count;
    while (RecordSeconds(plan, count) < plan.Seconds)
        ++count;
    return count;
}

// Records [First, Last) of the run, written to the chunk's output.
class TCommandChunk : public TWork {
public:
    // `failure` receives the error of the first chunk that fails.
    TCommandChunk(const TRunPlan& plan, std::int64_t first, std::int64_t last, std::string& failure)
        : FPlan(plan),
          FFirst(first),
          FLast(last),
          FFailure(failure)
    {
    }

    void Run(TCapturedOutput& output) override
    {
        TOutput out(output, TStream::Out);
        TFileSun sun = FPlan.Sun;
        try {
            char line[CoordFile::kMaxRecordText];
            for (std::int64_t k = FFirst; k < FLast; ++k) {
                CoordFile::TTrackPoint point{};
                point.Seconds = RecordSeconds(FPlan, k);
                sun.Complete(point);
                if (!point.HasSun) {
                    FError = "no Sun at " + NumberText(point.Seconds) +
                             " s: the instant lies past the year 9999";
                    return;
                }
                if (point.SunEl < FPlan.MinElevation)
                    continue;
                const TAzEl encoders = EncoderReadings(
                    {point.SunAz * kRadiansPerDegree, point.SunEl * kRadiansPerDegree},
                    FPlan.Faults);
                const char* end =
                    CoordFile::RecordText(line, {point.Seconds, 0.0, encoders.Az, encoders.El});
                out.Write(std::string_view(line, std::size_t(end - line)));
            }
        } catch (...) {
            FError = CurrentErrorText();
        }
    }

    bool Finish() override
    {
        if (FError.empty())
            return true;
        FFailure = FError;  // the later chunks do not run
        return false;
    }

private:
    const TRunPlan& FPlan;
    std::int64_t FFirst, FLast;
    std::string& FFailure;
    std::string FError;
};

// The run as one job that hands its chunks to the pool, in order.
class TCommandJob : public TJobs {
public:
    explicit TCommandJob(const TRunPlan& plan) : FPlan(plan) {}
    // The error that stopped the run; empty when none did.
    const std::string& Failure() const { return FFailure; }
    std::size_t Count() const override { return 1; }
    void Run(std::size_t, TJob& job) override
    {
        for (std::int64_t first = 0; first < FPlan.Records; first += kChunkRecords) {
            const std::int64_t last = std::min(first + kChunkRecords, FPlan.Records);
            if (!job.Hand(std::make_unique<TCommandChunk>(FPlan, first, last, FFailure)))
                break;
        }
        job.WaitForWork();
    }

private:
    const TRunPlan& FPlan;
    std::string FFailure;
};

// Where the new file goes: through a symbolic link, its target, so that the link stays.
std::filesystem::path ReplacedPath(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
        if (!error)
            return target;
    }
    return path;
}

// A file beside `target`, open for writing, with the mode of the file it replaces (or that of a
// new file); removed unless Keep() renames it over `target`.
class TFileBeside {
public:
    explicit TFileBeside(const std::filesystem::path& target) : FTarget(target)
    {
        FPath = target.string() + ".XXXXXX";
        const int fd = ::mkstemp(FPath.data());
        if (fd < 0) {
            FError = std::strerror(errno);
            FPath.clear();
            return;
        }
        struct stat old {};
        mode_t mode;
        if (::stat(target.c_str(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(fd, mode);
        FFile = ::fdopen(fd, "wb");
        if (FFile == nullptr) {
            FError = std::strerror(errno);
            ::close(fd);
        }
    }
    TFileBeside(const TFileBeside&) = delete;
    TFileBeside& operator=(const TFileBeside&) = delete;
    ~TFileBeside()
    {
        if (FFile != nullptr)
            std::fclose(FFile);
        if (!FPath.empty())
            ::unlink(FPath.c_str());
    }

    std::FILE* File() const { return FFile; }
    const std::string& Error() const { return FError; }

    // Closes the file and renames it over the target; false, with Error(), when either fails.
    bool Keep()
    {
        std::FILE* file = FFile;
        FFile = nullptr;
        if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
            FError = std::strerror(errno);
            std::fclose(file);
            return false;
        }
        if (std::fclose(file) != 0 || std::rename(FPath.c_str(), FTarget.c_str()) != 0) {
            FError = std::strerror(errno);
            return false;
        }
        FPath.clear();
        return true;
    }

private:
    std::filesystem::path FTarget;
    std::string FPath;
    std::FILE* FFile = nullptr;
    std::string FError;
};

}  // namespace

int WriteCommands(const TTrackOptions& options, const std::string& settingsPath, TOutput& errors)
{
    const std::string shown = DisplayText(options.CommandsPath);
    SunPos::TStation station{0, 0, 0};
    int32_t zone = 0;
    if (!Station::ReadStation(settingsPath, station, zone)) {
        PrintError(errors, DisplayText(settingsPath) + ": the station settings cannot be read");
        return kNotAllLoaded;
    }
    const TAppliedModel* model = options.AppliedModel.get();
    if (model != nullptr) {
        const std::string mismatch = model->Mismatch(station, true, SunAndAirText(options.Sun));
        if (!mismatch.empty())
            errors.Write(shown + ": " + mismatch + "\n");
    }
    if (!IsReplaceableByFile(options.CommandsPath)) {
        PrintError(errors, shown + ": not a regular file");
        return kNotAllLoaded;
    }

    TRunPlan plan{TFileSun(options.Sun, station, options.CommandsStart, zone),
                  model != nullptr ? model->Faults() : TMountFaults{},
                  options.CommandsStep,
                  0,
                  0,
                  options.CommandsSeconds,
                  options.MinElevation.value_or(kDefaultMinElevation),
                  0};
    SetDecimalStep(plan);
    plan.Records = RecordCount(plan);
    // The precise Sun's year outside the leap-second table: said once, at the first record or
    // the last (the table's years are one span).
    for (const std::int64_t k : {std::int64_t(0), plan.Records - 1}) {
        TFileSun probe = plan.Sun;
        CoordFile::TTrackPoint point{};
        point.Seconds = RecordSeconds(plan, k);
        try {
            if (probe.Complete(point)) {
                errors.Write(shown + ": " + PreciseSun::kDubiousYearWarning + "\n");
                break;
            }
        } catch (...) {
            break;  // the chunk that meets it says so
        }
    }

    const std::filesystem::path target = ReplacedPath(options.CommandsPath);
    TFileBeside file(target);
    if (file.File() == nullptr) {
        PrintError(errors, shown + ": cannot write beside it: " + file.Error());
        return kNotAllLoaded;
    }
    {
        TOutput out(file.File());
        TCommandJob job(plan);
        RunJobs(job, options.Jobs == 0 ? DefaultJobs() : options.Jobs, out, errors);
        out.Flush();
        if (!job.Failure().empty()) {
            PrintError(errors, shown + ": " + job.Failure() + "; nothing written");
            return kNotAllLoaded;
        }
        if (!out.Good()) {
            PrintError(errors, shown + ": error writing: " + std::strerror(errno));
            return kNotAllLoaded;
        }
    }
    if (!file.Keep()) {
        PrintError(errors, shown + ": " + file.Error());
        return kNotAllLoaded;
    }
    return kAllLoaded;
}

}  // namespace VarnTrack
