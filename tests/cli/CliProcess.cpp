/*
 * Starts the program with fork and execv, its two output streams joined to pipes that the parent
 * reads. Standard output gathers in m_result.out, from which readLine takes whole lines and finish
 * returns the rest. finish also reaps the child and sets m_pid to -1, which tells the destructor
 * that nothing is left to kill.
 */
#include "CliProcess.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Appends what one read returns; false at the end of the stream.
bool readSome(int fd, std::string& into)
{
    char buf[4096];
    // A read error, which gives -1, counts as the end of the stream too.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0)
        into.append(buf, static_cast<std::size_t>(n));
    return n > 0;
}

} // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, void (*hangups)(int))
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        // An ignored signal stays ignored across execv, so SIG_IGN given here still holds in the
        // program.
        std::signal(SIGHUP, hangups);
        std::vector<char*> argv{const_cast<char*>(NORVANE_CLI)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(NORVANE_CLI, argv.data());
        // Reached only if execv fails; _exit skips the exit handlers and the stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held a write end, its reads would never see the end of the stream.
    close(out[1]), close(err[1]);
    m_out = out[0];
    m_err = err[0];
}

CliProcess::~CliProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        finish();
    }
}

std::string CliProcess::readLine()
{
    std::string& out = m_result.out;
    std::size_t eol;
    while ((eol = out.find('\n')) == std::string::npos && readSome(m_out, out)) {
    }
    // One read may bring several lines; those after the first wait in m_result.out. An
    // unterminated tail gives an empty line here and stays there for finish.
    const std::string line = eol == std::string::npos ? "" : out.substr(0, eol + 1);
    out.erase(0, line.size());
    return line;
}

void CliProcess::signal(int sig) const
{
    kill(m_pid, sig);
}

bool CliProcess::quietFor(int ms) const
{
    pollfd p{m_out, POLLIN, 0};
    return poll(&p, 1, ms) == 0;
}

bool CliProcess::endsWithin(int ms) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Left for finish to reap.
        siginfo_t info{};
        // WNOWAIT keeps the child's status for waitpid in finish. With WNOHANG the call also
        // returns 0 while the child still runs, and then si_pid stays 0.
        if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

CliResult CliProcess::finish()
{
    // Both pipes are polled together, as a child blocked on a full error pipe would never end its
    // output. poll ignores a negative fd, so a stream that has ended drops out.
    pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (pollfd& p : fds)
            if (p.fd >= 0 && p.revents && !readSome(p.fd, &p == fds ? m_result.out : m_result.err)) {
                close(p.fd);
                p.fd = -1;
            }
    }
    m_out = m_err = -1;
    int status = 0;
    if (m_pid > 0 && waitpid(m_pid, &status, 0) == m_pid) {
        m_result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_result.endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    m_pid = -1;
    return m_result;
}

CliResult runCli(const std::vector<std::string>& args)
{
    return CliProcess(args).finish();
}
