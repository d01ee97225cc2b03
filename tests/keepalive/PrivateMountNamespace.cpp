/*
 * Forks a child, gives it mounts of its own and runs a test's function there, so the mounts it
 * makes vanish with the child. The text the function returns, or the reason it could not run,
 * travels back through a pipe, while the exit code alone decides success. The parent drains the
 * pipe to its end and only then reaps the child.
 */
#include "PrivateMountNamespace.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

std::string PrivateMountNamespace::unavailableReason()
{
    if (geteuid() != 0)
        return "needs root for a mount namespace of its own";
    // An empty body takes the same fork, unshare and mount steps as a real one, so the reason
    // reported here is the one a test would meet.
    const Result probe = run([] { return std::string(); });
    return probe.ok ? std::string() : probe.out;
}

PrivateMountNamespace::Result PrivateMountNamespace::run(const std::function<std::string()>& body)
{
    int fds[2];
    // Close-on-exec keeps a program started by body from holding the write end open, which would
    // keep the parent's read loop from ending.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {false, std::string("pipe: ") + std::strerror(errno)};
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return {false, std::string("fork: ") + std::strerror(errno)};
    }
    if (child == 0) {
        close(fds[0]);
        std::string out;
        int code = 0;
        // Private, so that nothing mounted here propagates back to the machine.
        if (unshare(CLONE_NEWNS) != 0) {
            out = std::string("no mount namespace of its own: ") + std::strerror(errno);
            code = 2;
        } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            out = errno == EINVAL ? "/ is no mount point here (a chroot): the test's mounts could reach the machine"
                                  : std::string("cannot make the mounts private: ") + std::strerror(errno);
            code = 2;
        } else {
            try {
                out = body();
            } catch (const std::exception& e) {
                out = e.what();
                code = 1;
            }
        }
        // A pipe write may take only part of the text, so the loop goes on from what was accepted.
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // Skips the exit handlers and stdio buffers copied from the parent by fork, which would
        // otherwise run or flush twice.
        _exit(code);
    }
    // While the parent kept its own write end, read would never report end of file.
    close(fds[1]);
    Result result;
    char buf[4096];
    // Reading comes before waitpid because a child with more output than the pipe holds blocks
    // until someone reads.
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal fails here too, and if it wrote nothing the raw wait status
    // becomes the text.
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.ok && result.out.empty())
        result.out = "the child ended with status " + std::to_string(status);
    return result;
}
