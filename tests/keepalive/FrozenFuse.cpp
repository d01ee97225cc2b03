#include "FrozenFuse.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::string> commandLine(const std::filesystem::path& procDir)
{
    std::ifstream in(procDir / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    return args;
}

// The FUSE process named by its command line: its program and the mount
// point; and the loop device among its arguments.
pid_t fuseDaemon(const std::string& mountPoint, std::string& device)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::vector<std::string> args = commandLine(entry.path());
        if (args.size() < 2 || args[0].find("exfat") == std::string::npos)
            continue;
        for (const std::string& arg : args)
            if (arg == mountPoint) {
                for (const std::string& a : args)
                    if (a.starts_with("/dev/loop"))
                        device = a;
                return static_cast<pid_t>(std::stol(name));
            }
    }
    return -1;
}

// Detaches a loop device; one still held (by a lazily unmounted drive) goes
// once it is let go. Async-signal-safe.
void detachLoop(const char* device)
{
    if (*device == '\0')
        return;
    const int fd = open(device, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ioctl(fd, LOOP_CLR_FD, 0);
    close(fd);
}

} // namespace

FrozenFuse::FrozenFuse(const std::string& mountPoint, std::vector<DriveOnIt> drivesOnIt)
    : m_mountPoint(mountPoint)
    , m_drivesOnIt(std::move(drivesOnIt))
    , m_daemon(fuseDaemon(mountPoint, m_device))
{
    if (m_daemon <= 0)
        m_error = "no FUSE process serves " + mountPoint;
}

FrozenFuse::~FrozenFuse()
{
    thaw();
    if (m_guardPipe >= 0) {
        // The test ends in order: its own cleanup unmounts, not the guard.
        const char done = 'd';
        [[maybe_unused]] const ssize_t n = write(m_guardPipe, &done, 1);
        close(m_guardPipe);
    }
}

bool FrozenFuse::freeze()
{
    if (!ok() || (m_guardPipe < 0 && !startGuard()))
        return false;
    kill(m_daemon, SIGSTOP);
    return true;
}

void FrozenFuse::thaw()
{
    if (m_guardPipe >= 0)
        kill(m_daemon, SIGCONT);
}

bool FrozenFuse::startGuard()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = std::string("pipe2: ") + std::strerror(errno);
        return false;
    }
    // The guard runs in a session of its own and is no child of ours, so
    // that neither a kill of our process group nor a test runner that kills
    // our descendants on a time-out reaches it.
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls here: the test process has threads.
        setsid();
        if (fork() != 0)
            _exit(0);
        // Nothing of the test's is held open here: not its output, which a
        // runner reads to the end, nor any pipe one of its tests waits on.
        const int devNull = open("/dev/null", O_RDWR);
        for (const int fd : {0, 1, 2})
            dup2(devNull, fd);
        dup2(fds[0], 3);
        close_range(4, ~0U, 0);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaction(sig, &ignore, nullptr);
        char byte;
        ssize_t n;
        while ((n = read(3, &byte, 1)) < 0 && errno == EINTR) {
        }
        kill(m_daemon, SIGCONT);
        if (n == 0) { // the test died without its cleanup
            for (const DriveOnIt& drive : m_drivesOnIt) {
                umount2(drive.mountPoint.c_str(), MNT_DETACH);
                detachLoop(drive.device.c_str());
            }
            umount2(m_mountPoint.c_str(), MNT_DETACH);
            detachLoop(m_device.c_str());
        }
        _exit(0);
    }
    close(fds[0]);
    if (child < 0) {
        close(fds[1]);
        m_error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    waitpid(child, nullptr, 0);
    m_guardPipe = fds[1];
    return true;
}
