// norvane-cli: the keep-alive engine without a window, for scripts and services.
#include "Options.h"
#include "StopSignals.h"

#include "keepalive/Clock.h"
#include "keepalive/DriveList.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"
#include "keepalive/TimeFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

using namespace keepalive;

namespace {

// A relative DRIVE is taken from the working directory, as a shell would.
DriveTarget targetFor(const std::string& text, const FileSystem& fs)
{
    if (!entryRoot(text).empty() || (!text.empty() && text.front() == '/'))
        return DriveTarget(text);
    return DriveTarget(fs.fullPath(text));
}

// The drive's root once the run holds one; before that, what was given.
std::string shownRoot(const DriveTarget& target)
{
    if (!target.fixedRoot().empty())
        return target.fixedRoot();
    const std::string listed = entryRoot(target.text());
    return listed.empty() ? target.text() : listed;
}

constexpr int kExitOk = 0;
constexpr int kExitProbeFailed = 1;
constexpr int kExitBadArguments = 2;

// The text the window would show: the status box, or the error box in one line.
std::string shownText(const ProbeOutcome& outcome)
{
    if (outcome.status != ProbeStatus::FileError)
        return outcome.statusText;
    std::string text = outcome.errorText;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

void printHelp(const std::string& argv0)
{
    std::cout << usageLine(argv0)
              << "\nKeeps drives from spinning down: writes a tiny file with write-through in each\n"
                 "DRIVE's root and deletes it, at once and then every interval.\n"
                 "\n"
                 "  DRIVE            a drive list entry, a drive's root, or a path on the drive\n"
                 "  --interval MIN   whole minutes between probes, 1 to 30 (default 3)\n"
                 "  --once           probe each drive once and exit\n"
                 "  --list           print the drive list, one entry a line\n"
                 "  --help           print this help and exit\n"
                 "  --version        print the version and exit\n"
                 "\n"
                 "Each probe prints: local time, the drive's root and the result, tab-separated.\n"
                 "Exit status: 0 every probe succeeded or stopped by SIGINT/SIGTERM/SIGHUP,\n"
                 "1 a probe failed (with --once), 2 bad arguments.\n";
}

int run(const Options& options)
{
    SystemFileSystem fs;
    const SystemClock clock;
    std::vector<DriveTarget> targets;
    for (const std::string& drive : options.drives)
        targets.push_back(targetFor(drive, fs));

    const StopSignals stop;
    const auto period = std::chrono::minutes(options.minutes);
    auto roundStart = std::chrono::steady_clock::now();
    bool anyFailed = false;
    for (;;) {
        for (DriveTarget& target : targets) {
            const std::int64_t reading = clock.now();
            const ProbeOutcome outcome = probeRoot(target.root(fs), reading, fs);
            anyFailed |= outcome.status != ProbeStatus::Checked;
            std::cout << formatLocalTime(reading, "%Y-%m-%d %H:%M:%S") << '\t' << shownRoot(target) << '\t'
                      << shownText(outcome) << std::endl;
            if (stop.pending())
                return kExitOk;
        }
        if (options.once)
            return anyFailed ? kExitProbeFailed : kExitOk;
        roundStart += period;
        if (stop.waitUntil(roundStart))
            return kExitOk;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string argv0 = argc > 0 ? argv[0] : "norvane-cli";
    const Options options = Options::parse(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (!options.error.empty()) {
        std::cerr << argv0 << ": " << options.error << '\n' << usageLine(argv0);
        return kExitBadArguments;
    }
    switch (options.action) {
    case Options::Action::Help:
        printHelp(argv0);
        return kExitOk;
    case Options::Action::Version:
        std::cout << "norvane-cli " NORVANE_VERSION "\n";
        return kExitOk;
    case Options::Action::List:
        for (const std::string& entry : systemDriveList())
            std::cout << entry << '\n';
        return kExitOk;
    case Options::Action::Run:
        break;
    }
    return run(options);
}
