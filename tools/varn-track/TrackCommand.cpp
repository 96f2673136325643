/*
 * Turns the command line into an exit code. The arguments are parsed into options first; help and
 * version text is then printed alone, while a tracking run goes through PrintFiles with the
 * settings path settled beforehand. A failed write to standard output counts as a failed run, even
 * when every file loaded.
 */
#include "tools/varn-track/TrackCommand.h"

#include <cstdint>
#include <cstdio>

#include "platform/AppPaths.h"
#include "tools/varn-track/TrackFiles.h"
#include "tools/varn-track/TrackOptions.h"
#include "tools/varn-track/TrackOutput.h"
#include "tools/varn-track/TrackPrinters.h"

namespace VarnTrack {

namespace {

int Track(const TTrackOptions& options)
{
    const std::string settingsPath =
        options.SettingsPath.empty() ? AppPaths::SettingsFilePath() : options.SettingsPath;
    TOutput out(stdout), errors(stderr);
    if (options.Summary)
        out.Write(kSummaryHeader);
    const bool allLoaded = PrintFiles(options, settingsPath, out, errors);
    // Flushed before Good is asked, so that an error in writing the last of the output still
    // reaches the exit code.
    out.Flush();
    if (!out.Good()) {
        std::fputs("varn-track: error writing the standard output\n", stderr);
        return kNotAllLoaded;
    }
    return allLoaded ? kAllLoaded : kNotAllLoaded;
}

// Prints `text` on standard output as the whole result of the run.
int PrintAlone(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kAllLoaded : kNotAllLoaded;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args)
{
    TTrackOptions options;
    std::string error;
    // Parsing stops at --help or --version, so these succeed without a FILE.
    if (!ParseOptions(args, options, error)) {
        std::fprintf(stderr, "varn-track: %s\n%s", DisplayText(error).c_str(), kUsage);
        return kUsageError;
    }
    switch (options.Action) {
    case TTrackAction::Help: return PrintAlone(kUsage);
    case TTrackAction::Version: return PrintAlone("varn-track " VARN_VERSION "\n");
    case TTrackAction::Track: break;
    }
    return Track(options);
}

}  // namespace VarnTrack
