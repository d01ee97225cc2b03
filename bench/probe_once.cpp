// One probe of a directory's drive by one method, timed from the inside:
//   probe_once METHOD DIR WARMDIR [/sys/block/loopN/stat]
// METHOD: ours (a tick of a run on the drive as the drive list names it:
// the target's look at the mount table, then keepalive::probeRoot), floor (open O_DSYNC, write, close,
// unlink and nothing else), plain (the same without O_DSYNC), touch-sync-rm,
// dd (dd oflag=dsync, then rm). Prints the wall time in microseconds and,
// given the device's stat file, whether the device had completed a new write
// request when the write returned (for touch-sync-rm: when sync returned).
// One probe of the same method on WARMDIR (a tmpfs mount) comes first, so
// that, as in a running program or shell loop, nothing is loaded for the
// first time. The probe is bracketed by access("/norvane-bench-begin") and
// access("/norvane-bench-end"), so strace can count its system calls alone.
#include "keepalive/DriveList.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using keepalive::kProbeLine;

int statFd = -1;

// Completed write requests: field 5 of the block device's stat file.
long deviceWrites()
{
    char buf[256] = {};
    if (statFd < 0 || pread(statFd, buf, sizeof buf - 1, 0) <= 0)
        return -1;
    long f[5] = {};
    std::sscanf(buf, "%ld %ld %ld %ld %ld", &f[0], &f[1], &f[2], &f[3], &f[4]);
    return f[4];
}

struct Watch {
    long before = -1;
    long after = -1;
    void start() { before = deviceWrites(); }
    void stop() { after = deviceWrites(); }
};

Watch watch;

// The engine on the real file system, watched around its one write.
class WatchedFileSystem : public keepalive::SystemFileSystem {
public:
    keepalive::FileError write(Handle handle, std::string_view data) override
    {
        watch.start();
        const keepalive::FileError e = SystemFileSystem::write(handle, data);
        watch.stop();
        return e;
    }
};

WatchedFileSystem drives;

// The run's target for the drive at dir, named as the drive list names it;
// found by a first look, as the run's first probe finds it.
keepalive::DriveTarget& runTarget(const std::string& dir)
{
    static std::map<std::string, keepalive::DriveTarget> targets;
    if (const auto known = targets.find(dir); known != targets.end())
        return known->second;
    const std::vector<keepalive::MountEntry> mounts = drives.mounts();
    const auto at = std::find_if(mounts.begin(), mounts.end(),
                                 [&](const keepalive::MountEntry& m) { return m.mountPoint == dir; });
    const std::string text = at == mounts.end() ? dir : keepalive::driveEntry(*at);
    keepalive::DriveTarget& target = targets.emplace(dir, keepalive::DriveTarget(text)).first->second;
    target.root(drives);
    return target;
}

// fork and exec, as a shell runs a command.
bool run(std::vector<std::string> args, int stdinFd = -1)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (stdinFd >= 0)
            dup2(stdinFd, 0);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool openWriteCloseUnlink(const std::string& file, int extraFlags)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | extraFlags, 0600);
    if (fd < 0)
        return false;
    watch.start();
    const bool written = ::write(fd, kProbeLine.data(), kProbeLine.size()) == static_cast<ssize_t>(kProbeLine.size());
    watch.stop();
    return (::close(fd) == 0) & written & (::unlink(file.c_str()) == 0);
}

bool probe(const std::string& method, const std::string& dir)
{
    const std::string file = dir + "/VORN-bench.txt";
    if (method == "ours") {
        // A tick of a run that has found its drive: the target's look at the
        // mount table, then the probe.
        keepalive::DriveTarget& target = runTarget(dir);
        const keepalive::DriveRoot root = target.root(drives);
        const keepalive::ProbeOutcome outcome = keepalive::probeRoot(root, std::time(nullptr), drives);
        if (outcome.status != keepalive::ProbeStatus::Checked)
            std::fprintf(stderr, "probe_once: %s (%s, the drive %s)\n", outcome.statusText.c_str(),
                         target.text().c_str(), root.gone ? "not found" : "found");
        return outcome.status == keepalive::ProbeStatus::Checked;
    }
    if (method == "floor")
        return openWriteCloseUnlink(file, O_DSYNC);
    if (method == "plain")
        return openWriteCloseUnlink(file, 0);
    if (method == "touch-sync-rm") {
        watch.start();
        const bool ok = run({"touch", file}) && run({"sync"});
        watch.stop();
        return ok && run({"rm", file});
    }
    if (method == "dd") {
        // As `echo LINE | dd of=FILE oflag=dsync` would get it.
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            return false;
        const bool fed = ::write(p[1], kProbeLine.data(), kProbeLine.size()) == static_cast<ssize_t>(kProbeLine.size());
        ::close(p[1]);
        watch.start();
        const bool ok = fed && run({"dd", "of=" + file, "oflag=dsync", "status=none"}, p[0]);
        watch.stop();
        ::close(p[0]);
        return ok && run({"rm", file});
    }
    std::fprintf(stderr, "probe_once: unknown method %s\n", method.c_str());
    return false;
}

double nowUs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: probe_once METHOD DIR WARMDIR [STATFILE]\n");
        return 2;
    }
    if (!probe(argv[1], argv[3])) {
        std::fprintf(stderr, "probe_once: %s on %s failed\n", argv[1], argv[3]);
        return 1;
    }
    if (argc > 4)
        statFd = ::open(argv[4], O_RDONLY | O_CLOEXEC);
    if (std::string(argv[1]) == "ours")
        runTarget(argv[2]);

    access("/norvane-bench-begin", F_OK);
    const double start = nowUs();
    const bool ok = probe(argv[1], argv[2]);
    const double wall = nowUs() - start;
    access("/norvane-bench-end", F_OK);

    if (!ok) {
        std::fprintf(stderr, "probe_once: %s on %s failed\n", argv[1], argv[2]);
        return 1;
    }
    const char* reached = statFd < 0 ? "-" : watch.after > watch.before ? "yes" : "no";
    std::printf("%.0f %s\n", wall, reached);
    return 0;
}
