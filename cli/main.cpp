// norvane-cli: the keep-alive engine without a window, for scripts and services.
#include "ControlEscape.h"
#include "Options.h"
#include "ProgramStart.h"
#include "StopSignals.h"

#include "keepalive/Clock.h"
#include "keepalive/DriveList.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/DriveWorker.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"
#include "keepalive/TimeFormat.h"
#include "keepalive/VolumeNameLookup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>

using namespace keepalive;

namespace {

// A relative DRIVE is taken from the working directory, as a shell would.
DriveTarget targetFor(const std::string& text, const Options& options, const FileSystem& fs)
{
    // Decided first, so with --mount-point the text goes on as typed: neither a UUID= form nor a
    // relative path is looked for in it.
    if (options.mountPoints)
        return DriveTarget::atMountPoint(text);
#ifndef _WIN32
    // Before the path tests: "UUID=..." does not start with a slash and could be taken for a
    // relative path.
    if (const std::optional<std::string> uuid = Options::volumeUuid(text))
        return DriveTarget::byUuid(*uuid);
#endif
    // A text that entryRoot finds a root in, or that starts with a slash, stays as typed. The
    // empty() test guards front(), which must not be called on an empty string.
    if (!entryRoot(text).empty() || (!text.empty() && text.front() == '/'))
        return DriveTarget(text);
    return DriveTarget(fs.fullPath(text));
}

// Scripts read these numbers, and printHelp spells them out under "Exit status:", so both change
// together.
constexpr int kExitOk = 0;
constexpr int kExitProbeFailed = 1;
constexpr int kExitBadArguments = 2;

// The caller holds the output mutex when drive threads may be printing. Root and text are escaped
// so that a tab or newline in them cannot be taken for a separator, and std::endl flushes, so a
// reader on a pipe gets each line at once.
void printLine(std::int64_t reading, const std::string& root, const std::string& text)
{
    std::cout << formatLocalTime(reading, "%Y-%m-%d %H:%M:%S") << '\t' << escapeControls(root) << '\t'
              << escapeControls(text) << std::endl;
}

// Also the manual page's words: help2man makes norvane-cli(1) from them, the
// "Options:" and "Exit status:" paragraphs its sections.
void printHelp()
{
    // One expression: the compiler joins the adjacent literals, and each #ifdef picks lines in the
    // middle of it, so no branch may hold a semicolon. The limits are typed by hand, while Options
    // takes its own from constants: 30 minutes there is the 1800s here.
    std::cout << usageLine()
              << "\nKeeps drives from spinning down: writes a tiny file with write-through in each\n"
                 "DRIVE's root and deletes it, at once and then every interval.\n"
                 "\n"
                 "A DRIVE given by its path is the volume found there at the first probe; a\n"
                 "probe finding another one there says \"another drive is mounted there\" and\n"
                 "writes nothing. A mount with no volume of its own (tmpfs, a network share)\n"
                 "is the drive by its mount point or letter.\n"
                 "\n"
                 "Each probe prints: local time, the drive's root and the result, tab-separated;\n"
                 "control characters are escaped (\\n, \\t, \\x1b). A drive that has not answered\n"
                 "within 10 seconds prints \"Drive not responding\", and its result once it does.\n"
                 "\n"
                 "Options:\n"
                 "  DRIVE            a drive list entry, a drive's root, or a path on the drive\n"
#ifdef _WIN32
                 "                   or a volume path (\\\\?\\Volume{...}\\), which names the\n"
                 "                   drive whatever letter it has\n"
#else
                 "                   or UUID=... as fstab names a volume: kept awake wherever\n"
                 "                   it is mounted; while it is mounted nowhere each probe\n"
                 "                   says so and writes nothing\n"
#endif
                 "  --interval MIN   whole minutes between probes, 1 to 30 (default 3)\n"
                 "  --interval Ns    or whole seconds, with an s: 10s to 1800s (45s), for\n"
                 "                   enclosures that sleep sooner than a minute\n"
                 "  --once           probe each drive once and exit\n"
                 "  --mount-point    every DRIVE is a mount point (an absolute path): probed\n"
                 "                   while a filesystem, any one, is mounted exactly there,\n"
                 "                   never the one beneath\n"
#ifdef _WIN32
                 "  --list           print the drive list, one entry a line, each followed by\n"
                 "                   a tab and the drive's volume path\n"
#else
                 "  --list           print the drive list, one entry a line, each followed by\n"
                 "                   a tab and UUID=... where the drive's volume has a UUID\n"
#endif
                 "  --help           print this help and exit\n"
                 "  --version        print the version and exit\n"
                 "\n"
                 "Exit status:\n"
#ifdef _WIN32
                 "  0  every probe succeeded (--once), or stopped by Ctrl+C, Ctrl+Break, the\n"
                 "     console closing, sign-out or shut-down without --once, whatever the\n"
                 "     probes gave\n"
#else
                 "  0  every probe succeeded (--once), or stopped by SIGINT, SIGTERM or SIGHUP\n"
                 "     without --once, whatever the probes gave\n"
#endif
                 "  1  with --once: a probe failed or a drive did not answer, also when a\n"
                 "     stop signal ended the run before every drive had answered\n"
                 "  2  bad arguments\n";
}

// A device that does not answer within this time is listed by its bare name.
constexpr auto kNamesWait = std::chrono::seconds(2);

// Goes through the drive list twice with the same lookup: once to start the name reads, once to
// print with the names that came in time.
void printDriveList()
{
    // The first pass asks for every name; the reads that still wait are left
    // behind, and the program ends without them.
    VolumeNameLookup names(systemVolumeName);
    systemDriveList(names);
    // One deadline for all the names together, not one for each, so several silent devices do not
    // add up their waits.
    names.waitForAll(std::chrono::steady_clock::now() + kNamesWait);
    for (const std::string& entry : systemDriveList(names))
        std::cout << driveListLine(escapeControls(entry), systemVolumePath(entry, names)) << '\n';
}

// Gives each drive a worker, then loops on this thread: look at every worker, sleep until the
// earliest time one of them asks for, a wake-up or a stop. Ends when a stop signal comes or, with
// --once, when all workers have ended.
int run(const Options& options)
{
    using namespace std::chrono;
    const StopSignals stop; // before the first drive's thread, which inherits its blocked signals
    // Shared with the drives' threads, which may outlive this function's end.
    const auto fs = std::make_shared<SystemFileSystem>();
    const auto output = std::make_shared<std::mutex>();
    DriveWorker::Run run;
    run.fs = fs;
    run.clock = std::make_shared<SystemClock>();
    // Captures the mutex's shared pointer by value, so a thread left behind still has a mutex to
    // lock after run has returned.
    run.report = [output](std::int64_t reading, const std::string& root, const std::string& text, bool) {
        const std::lock_guard lock(*output);
        printLine(reading, root, text);
    };
    // The waker holds copies of the ids or the event handle, not a reference to stop, so it too
    // can be called after stop is gone.
    run.wake = stop.waker();
    run.period = options.interval;
    run.once = options.once;

    std::vector<std::unique_ptr<DriveWorker>> drives;
    // Taken once before the loop, so that all workers are given the same starting moment however
    // long the targets take to make.
    const auto begin = steady_clock::now();
    for (const std::string& text : options.drives)
        drives.push_back(std::make_unique<DriveWorker>(
            std::make_unique<DriveTarget>(targetFor(text, options, *fs)), run, begin));

    const auto anyFailed = [&] {
        return std::any_of(drives.begin(), drives.end(), [](const auto& d) { return d->anyFailed(); });
    };
    for (;;) {
        const auto now = steady_clock::now();
        // Only an upper bound for when no worker names a time; waking early just means another
        // round. With workers due in 40 and 170 seconds, the wait is 40.
        auto deadline = now + hours(1);
        bool allEnded = true;
        for (const auto& d : drives) {
            if (const std::optional<steady_clock::time_point> next = d->watch(now))
                deadline = std::min(deadline, *next);
            // Asked after watch, in the same round. One worker still going makes it false for
            // good, and the loop still reaches the others.
            allEnded &= d->ended();
        }
        // Without --once this is never taken, and only a stop ends the loop.
        if (options.once && allEnded)
            return anyFailed() ? kExitProbeFailed : kExitOk;
        // A timeout and a wake-up are treated alike: the next round asks every worker again, so it
        // need not be known which one sent the wake-up.
        if (stop.waitUntil(deadline) == StopSignals::Event::Stop) {
            bool anySilent = false;
            // No early way out of this loop: every worker has to be told to stop, and each silent
            // one gets its own line.
            for (const auto& d : drives)
                if (const std::optional<DriveWorker::Left> left = d->stop()) {
                    anySilent = true;
                    // Drive threads may still be reporting; the lock keeps their lines from mixing
                    // with this one on a shared terminal.
                    const std::lock_guard lock(*output);
                    std::cerr << "norvane-cli: " << escapeControls(left->root)
                              << ": the drive has not answered; its probe file " << left->file
                              << " may stay there\n";
                }
            // A stopped service did what it was asked; a cut-short check did not pass.
            return options.once && (anyFailed() || anySilent) ? kExitProbeFailed : kExitOk;
        }
    }
}

int runWith(const std::vector<std::string>& args)
{
    // Skips the program's name. The list can be empty, as when Windows gives no argument list, and
    // begin() + 1 would then be past the end.
    const Options options = Options::parse(std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end()));
    // Checked before the action is looked at, so bad arguments start nothing. The message goes to
    // std::cerr, which keeps std::cout for results.
    if (!options.error.empty()) {
        std::cerr << kProgramName << ": " << options.error << '\n' << usageLine();
        return kExitBadArguments;
    }
#ifndef _WIN32
    // Said once, before the list comes out empty and every probe fails.
    const bool needsDrives = options.action == Options::Action::List || options.action == Options::Action::Run;
    // Only a notice: the action still goes ahead. Help and version do not ask the kernel at all.
    if (needsDrives && !kernelTellsMounts())
        std::cerr << kProgramName << ": " << kNoMountIdsText << '\n';
#endif
    switch (options.action) {
    case Options::Action::Help:
        printHelp();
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

} // namespace

// programStart has to come first, as it readies the streams and the process, and programEnd last,
// once run has returned and its workers are destroyed.
int main(int argc, char** argv)
{
    return programEnd(runWith(programStart(argc, argv)));
}
