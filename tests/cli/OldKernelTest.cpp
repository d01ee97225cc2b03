#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Ended {
    int exitCode = -1;
    std::string err;
};

// norvane-cli with args, under the launcher when one is given; standard
// error only.
Ended runCli(const std::string& launcher, const std::string& args)
{
    const std::string command = launcher + " " NORVANE_CLI " " + args + " 2>&1 >/dev/null";
    Ended run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 512> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.err.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Where the kernel tells no mount ids, nothing can be listed or probed: the
// program says so once, plainly, before the empty list or the failed probe.
TEST(CliOnAnOldKernel, SaysOnceThatNoDriveCanBeListedOrProbed)
{
    ASSERT_TRUE(keepalive::kernelTellsMounts()) << "this kernel itself tells no mount ids";
    struct Case {
        const char* args;
        int exitCode;
    };
    const Case cases[] = {{"--list", 0}, {"--once /", 1}};
    for (const Case& c : cases) {
        const Ended old = runCli(WITHOUT_STATX, c.args);
        EXPECT_EQ(old.exitCode, c.exitCode) << c.args << "\n" << old.err;
        EXPECT_EQ(count(old.err, keepalive::kNoMountIdsText), 1u) << c.args << "\n" << old.err;
        const Ended today = runCli("", c.args);
        EXPECT_EQ(count(today.err, keepalive::kNoMountIdsText), 0u) << c.args << "\n" << today.err;
    }
}

} // namespace
