// varn-track: prints the antenna and Sun tracks of coordinate files as the window program
// plots them, or a row of pointing statistics per file, reading them with the window
// program's own loading code.
//
//   varn-track [--ini FILE] [--summary] FILE...
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "tools/varn-track/TrackLoad.h"
#include "tools/varn-track/TrackOptions.h"
#include "tools/varn-track/TrackOutput.h"
#include "tools/varn-track/TrackPrinters.h"

namespace {

constexpr int kAllLoaded = 0;
constexpr int kNotAllLoaded = 1;
constexpr int kUsageError = 2;

int Run(const VarnTrack::TTrackOptions& options)
{
    using namespace VarnTrack;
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

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    VarnTrack::TTrackOptions options;
    std::string error;
    if (!VarnTrack::ParseOptions(args, options, error)) {
        std::fprintf(stderr, "varn-track: %s\n%s", VarnTrack::DisplayText(error).c_str(),
                     VarnTrack::kUsage);
        return kUsageError;
    }
    if (options.Help) {
        std::fputs(VarnTrack::kUsage, stdout);
        return std::fflush(stdout) == 0 ? kAllLoaded : kNotAllLoaded;
    }
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {  // outside a file's load, which reports its own
        std::fprintf(stderr, "varn-track: %s\n", kOutOfMemoryText);
        return kNotAllLoaded;
    }
}
