#include "tools/varn-track/TrackCommand.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "tools/varn-track/TrackLoad.h"
#include "tools/varn-track/TrackOptions.h"
#include "tools/varn-track/TrackOutput.h"
#include "tools/varn-track/TrackPrinters.h"

namespace VarnTrack {

namespace {

int Track(const TTrackOptions& options)
{
    const std::string settingsPath =
        options.SettingsPath.empty() ? AppPaths::SettingsFilePath() : options.SettingsPath;
    TOutput out(stdout);
    TMessageWriter messages(out, stderr);
    // The time zone lives across the files, as the window's does across loads.
    int32_t zone = 0;
    bool allLoaded = true;
    if (options.Summary)
        out.Write(kSummaryHeader);
    for (const std::string& file : options.Files) {
        if (options.Summary) {
            TSummaryPrinter printer(file, out, messages);
            if (!LoadFile(file, settingsPath, zone, printer))
                allLoaded = false;
            printer.WriteRow();
        } else {
            TRowPrinter printer(file, out, messages);
            if (!LoadFile(file, settingsPath, zone, printer))
                allLoaded = false;
        }
    }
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
    if (!ParseOptions(args, options, error)) {
        std::fprintf(stderr, "varn-track: %s\n%s", DisplayText(error).c_str(), kUsage);
        return kUsageError;
    }
    switch (options.Action) {
    case TTrackAction::Help: return PrintAlone(kUsage);
    case TTrackAction::Version: return PrintAlone("varn-track " VARN_VERSION "\n");
    case TTrackAction::Track: break;
    }
    try {
        return Track(options);
    } catch (const std::bad_alloc&) {  // outside a file's load, which reports its own
        std::fprintf(stderr, "varn-track: %s\n", kOutOfMemoryText);
        return kNotAllLoaded;
    }
}

}  // namespace VarnTrack
