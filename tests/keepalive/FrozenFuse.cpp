#include "FrozenFuse.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> commandLine(const std::filesystem::path& procDir)
{
    std::ifstream in(procDir / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    return args;
}

// The FUSE process named by its command line: its program and the mount point.
pid_t fuseDaemon(const std::string& mountPoint)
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
            if (arg == mountPoint)
                return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

} // namespace

FrozenFuse::FrozenFuse(const std::string& mountPoint)
    : m_daemon(fuseDaemon(mountPoint))
{
    if (m_daemon <= 0)
        m_error = "no FUSE process serves " + mountPoint;
}

FrozenFuse::~FrozenFuse()
{
    thaw();
}

bool FrozenFuse::freeze()
{
    if (!ok() || m_watchdogPipe >= 0)
        return ok();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = std::string("pipe2: ") + std::strerror(errno);
        return false;
    }
    // The watchdog runs in a session of its own and is no child of ours, so
    // that neither a kill of our process group nor a test runner that kills
    // our descendants on a time-out reaches it.
    const pid_t daemon = m_daemon;
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls here: the test process has threads.
        setsid();
        if (fork() != 0)
            _exit(0);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaction(sig, &ignore, nullptr);
        close(fds[1]);
        char byte;
        while (read(fds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        kill(daemon, SIGCONT);
        _exit(0);
    }
    close(fds[0]);
    if (child < 0) {
        close(fds[1]);
        m_error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    waitpid(child, nullptr, 0);
    m_watchdogPipe = fds[1];
    kill(m_daemon, SIGSTOP);
    return true;
}

void FrozenFuse::thaw()
{
    if (m_watchdogPipe < 0)
        return;
    kill(m_daemon, SIGCONT);
    close(m_watchdogPipe); // the watchdog resumes it again, harmlessly, and ends
    m_watchdogPipe = -1;
}
