#include "tools/varn-track/TrackOptions.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

#include "tools/varn-track/TrackParallel.h"

namespace VarnTrack {

namespace {

// One option of the command line. Every option is read and checked through this table: a new
// option is one more row, with the function that checks and stores its value.
struct TOptionSpec {
    std::string_view Name;       // "--ini"
    std::string_view ShortName;  // "-h", or empty
    std::string_view ValueName;  // what its value is ("FILE"); empty for an option without one
    // Stores the option in `options`; false, with `reason` saying what is wrong with `value`
    // (after "option '--name' "), when the value is not one the option takes.
    bool (*Apply)(TTrackOptions& options, const std::string& value, std::string& reason);
};

bool ApplySettingsPath(TTrackOptions& options, const std::string& value, std::string& reason)
{
    if (value.empty()) {
        reason = "needs a FILE";
        return false;
    }
    options.SettingsPath = value;
    return true;
}

bool ApplySummary(TTrackOptions& options, const std::string&, std::string&)
{
    options.Summary = true;
    return true;
}

bool ApplyJobs(TTrackOptions& options, const std::string& value, std::string& reason)
{
    unsigned jobs = 0;
    const char* end = value.data() + value.size();
    const auto [next, error] = std::from_chars(value.data(), end, jobs);
    if (error != std::errc() || next != end || jobs == 0) {
        reason = "needs a whole number of threads above 0, not '" + value + "'";
        return false;
    }
    options.Jobs = std::min(jobs, kMaxJobs);
    return true;
}

bool ApplyHelp(TTrackOptions& options, const std::string&, std::string&)
{
    options.Action = TTrackAction::Help;
    return true;
}

bool ApplyVersion(TTrackOptions& options, const std::string&, std::string&)
{
    options.Action = TTrackAction::Version;
    return true;
}

constexpr TOptionSpec kOptions[] = {
    {"--ini", "", "FILE", ApplySettingsPath}, {"--summary", "", "", ApplySummary},
    {"--jobs", "-j", "N", ApplyJobs},         {"--help", "-h", "", ApplyHelp},
    {"--version", "", "", ApplyVersion},
};

const TOptionSpec* FindOption(std::string_view name)
{
    const auto found =
        std::find_if(std::begin(kOptions), std::end(kOptions), [&](const TOptionSpec& spec) {
            return name == spec.Name || (!spec.ShortName.empty() && name == spec.ShortName);
        });
    return found == std::end(kOptions) ? nullptr : found;
}

std::string Quoted(std::string_view text)
{
    std::string quoted(1, '\'');
    quoted.append(text).push_back('\'');
    return quoted;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, TTrackOptions& options, std::string& error)
{
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a file's name, as is anything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.Files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        // "--name=VALUE" carries its value; a short option never does.
        const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string_view name = std::string_view(arg).substr(0, equals);
        const TOptionSpec* spec = FindOption(name);
        if (!spec) {
            error = "unknown option " + Quoted(arg);
            return false;
        }
        std::string value;
        if (spec->ValueName.empty()) {
            if (equals != std::string::npos) {
                error = "option " + Quoted(spec->Name) + " takes no value";
                return false;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = "option " + Quoted(spec->Name) + " needs a " + std::string(spec->ValueName);
            return false;
        }
        std::string reason;
        if (!spec->Apply(options, value, reason)) {
            error = "option " + Quoted(spec->Name) + " " + reason;
            return false;
        }
        if (options.Action != TTrackAction::Track)
            return true;
    }
    if (options.Files.empty()) {
        error = "no FILE given";
        return false;
    }
    return true;
}

}  // namespace VarnTrack
