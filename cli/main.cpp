// norvane-cli: the keep-alive engine without a window, for scripts and services.
#include "ControlEscape.h"
#include "NextTurn.h"
#include "Options.h"
#include "StopSignals.h"

#include "keepalive/Clock.h"
#include "keepalive/DriveList.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"
#include "keepalive/ProbeRunner.h"
#include "keepalive/SystemFileSystem.h"
#include "keepalive/TimeFormat.h"
#include "keepalive/VolumeNameLookup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

using namespace keepalive;

namespace {

// A relative DRIVE is taken from the working directory, as a shell would.
DriveTarget targetFor(const std::string& text, const Options& options, const FileSystem& fs)
{
    if (options.mountPoints)
        return DriveTarget::atMountPoint(text);
    if (!entryRoot(text).empty() || (!text.empty() && text.front() == '/'))
        return DriveTarget(text);
    return DriveTarget(fs.fullPath(text));
}

// The drive's root once the run holds one; before that, what was given.
std::string shownRoot(const DriveTarget& target, const FileSystem& fs)
{
    if (!target.fixedRoot().empty())
        return target.fixedRoot();
    const std::string listed = entryRoot(target.text(), fs.mounts());
    return listed.empty() ? target.text() : listed;
}

constexpr int kExitOk = 0;
constexpr int kExitProbeFailed = 1;
constexpr int kExitBadArguments = 2;

constexpr const char* kNotRespondingText = "Drive not responding";

// The text the window would show: the status box, or the error box in one
// line, with nothing in it that could split the line or reach the terminal.
std::string shownText(const ProbeOutcome& outcome)
{
    return escapeControls(outcome.status == ProbeStatus::FileError ? errorLine(outcome) : outcome.statusText);
}

void printLine(std::int64_t reading, const std::string& root, const std::string& text)
{
    std::cout << formatLocalTime(reading, "%Y-%m-%d %H:%M:%S") << '\t' << escapeControls(root) << '\t' << text
              << std::endl;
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
                 "  --mount-point    every DRIVE is a mount point (an absolute path): probed\n"
                 "                   while a filesystem, any one, is mounted exactly there,\n"
                 "                   never the one beneath\n"
                 "  --list           print the drive list, one entry a line\n"
                 "  --help           print this help and exit\n"
                 "  --version        print the version and exit\n"
                 "\n"
                 "Each probe prints: local time, the drive's root and the result, tab-separated;\n"
                 "control characters are escaped (\\n, \\t, \\x1b). A drive that has not answered\n"
                 "within 10 seconds prints \"Drive not responding\", and its result once it does.\n"
                 "\n"
                 "Exit status:\n"
                 "  0  every probe succeeded (--once), or stopped by SIGINT, SIGTERM or SIGHUP\n"
                 "     without --once, whatever the probes gave\n"
                 "  1  with --once: a probe failed or a drive did not answer, also when a\n"
                 "     stop signal ended the run before every drive had answered\n"
                 "  2  bad arguments\n";
}

// One DRIVE argument with its own schedule and its own probe thread.
struct Drive {
    // Asked by the probe thread only; root is what the lines show meanwhile.
    std::shared_ptr<DriveTarget> target;
    std::string root;
    std::unique_ptr<ProbeRunner> runner;
    std::chrono::steady_clock::time_point due;        // its next turn
    std::chrono::steady_clock::time_point startedAt;  // of the probe that runs
    std::int64_t reading = 0;                         // the running probe's clock reading
    bool reportedSilent = false;                      // "Drive not responding" printed for it
};

// A device that does not answer within this time is listed by its bare name.
constexpr auto kNamesWait = std::chrono::seconds(2);

void printDriveList()
{
    // The first pass asks for every name; the reads that still wait are left
    // behind, and the program ends without them.
    VolumeNameLookup names(systemVolumeName);
    systemDriveList(names);
    names.waitForAll(std::chrono::steady_clock::now() + kNamesWait);
    for (const std::string& entry : systemDriveList(names))
        std::cout << escapeControls(entry) << '\n';
}

int run(const Options& options)
{
    using namespace std::chrono;
    // Shared with the probe threads, which may outlive this function's end.
    const auto fs = std::make_shared<SystemFileSystem>();
    const SystemClock clock;
    const StopSignals stop; // before the first probe thread, which inherits its blocked signals
    const auto period = minutes(options.minutes);
    const auto never = steady_clock::time_point::max();

    std::vector<Drive> drives;
    const auto begin = steady_clock::now();
    for (const std::string& text : options.drives) {
        Drive& d = drives.emplace_back();
        d.target = std::make_shared<DriveTarget>(targetFor(text, options, *fs));
        d.root = shownRoot(*d.target, *fs);
        d.runner = std::make_unique<ProbeRunner>(stop.waker());
        d.due = begin;
    }

    bool anyFailed = false;
    for (;;) {
        const auto now = steady_clock::now();
        auto deadline = never;
        bool anyBusy = false;
        for (Drive& d : drives) {
            if (const std::optional<ProbeOutcome> outcome = d.runner->take()) {
                anyFailed |= outcome->status != ProbeStatus::Checked;
                d.root = shownRoot(*d.target, *fs);
                printLine(d.reading, d.root, shownText(*outcome));
            }
            if (d.runner->busy() && !d.reportedSilent && now >= d.startedAt + kNotRespondingAfter) {
                anyFailed = true;
                d.reportedSilent = true;
                printLine(clock.now(), d.root, kNotRespondingText);
            }
            if (now >= d.due) {
                // A drive still waiting at its turn is not probed twice.
                if (!d.runner->busy()) {
                    d.reading = clock.now();
                    d.startedAt = now;
                    d.reportedSilent = false;
                    // The target looks at the drive too, so only the probe's thread asks it.
                    d.runner->start([fs, target = d.target, reading = d.reading] {
                        return probeRoot(target->root(*fs), reading, *fs);
                    });
                }
                d.due = options.once ? never : nextTurn(d.due, now, period);
            }
            anyBusy |= d.runner->busy();
            deadline = std::min(deadline, d.due);
            if (d.runner->busy() && !d.reportedSilent)
                deadline = std::min(deadline, d.startedAt + kNotRespondingAfter);
        }
        if (options.once && !anyBusy)
            return anyFailed ? kExitProbeFailed : kExitOk;
        if (stop.waitUntil(std::min(deadline, now + hours(1))) == StopSignals::Event::Stop) {
            bool anySilent = false;
            for (const Drive& d : drives)
                if (const std::optional<ProbeOutcome> outcome = d.runner->take()) {
                    anyFailed |= outcome->status != ProbeStatus::Checked;
                    printLine(d.reading, shownRoot(*d.target, *fs), shownText(*outcome));
                } else if (d.runner->busy()) {
                    anySilent = true;
                    std::cerr << "norvane-cli: " << escapeControls(d.root)
                              << ": the drive has not answered; its probe file " << probeFileName(d.reading)
                              << " may stay there\n";
                }
            // A stopped service did what it was asked; a cut-short check did not pass.
            return options.once && (anyFailed || anySilent) ? kExitProbeFailed : kExitOk;
        }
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
    // Said once, before the list comes out empty and every probe fails.
    const bool needsDrives = options.action == Options::Action::List || options.action == Options::Action::Run;
    if (needsDrives && !kernelTellsMounts())
        std::cerr << argv0 << ": " << kNoMountIdsText << '\n';
    switch (options.action) {
    case Options::Action::Help:
        printHelp(argv0);
        return kExitOk;
    case Options::Action::Version:
        std::cout << "norvane-cli " NORVANE_VERSION "\n";
        return kExitOk;
    case Options::Action::List:
        printDriveList();
        return kExitOk;
    case Options::Action::Run:
        break;
    }
    return run(options);
}
