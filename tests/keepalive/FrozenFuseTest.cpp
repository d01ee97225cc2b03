// A test that dies however it dies (here by SIGKILL, as a test runner's time
// limit ends it) leaves no stopped FUSE process and no mount behind.
#include "FrozenFuse.h"
#include "HungDevice.h"
#include "LoopDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the killed test had: its FUSE process, and its drives as
// "mount-point device image" lines, innermost first.
struct Frozen {
    pid_t daemon = -1;
    std::vector<std::string> mountPoints, devices, images;
};

// The state letter of /proc/PID/stat: 'T' stopped, 'Z' ended; '-' gone.
char processState(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(") ");
    return close == std::string::npos ? '-' : stat[close + 2];
}

bool mounted(const std::string& mountPoint)
{
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, point;
        if (fields >> id >> parent >> devno >> root >> point && point == mountPoint)
            return true;
    }
    return false;
}

// Whether the loop device is still bound to the image.
bool bound(const std::string& device, const std::string& image)
{
    std::ifstream in("/sys/block/" + fs::path(device).filename().string() + "/loop/backing_file");
    std::string file;
    return std::getline(in, file) && file == image;
}

std::string report(const FrozenFuse& fuse, const std::vector<const LoopDevice*>& drives)
{
    std::string out = std::to_string(fuse.daemon()) + "\n";
    for (const LoopDevice* d : drives) {
        std::ifstream in("/sys/block/" + fs::path(d->device()).filename().string() + "/loop/backing_file");
        std::string image;
        std::getline(in, image);
        out += d->mountPoint() + " " + d->device() + " " + image + "\n";
    }
    return out;
}

// A frozen drive of each kind, made by a test that then waits to be killed.
// Returns the lines for the report, or "error: why".
struct Row {
    const char* name;
    std::function<std::string()> freezeAndReport;
};

const Row rows[] = {
    {"an exFAT drive whose FUSE process is stopped",
     [] {
         static LoopDevice drive("exfat", 8);
         if (!drive.ok())
             return "error: " + drive.error();
         static FrozenFuse fuse(drive.mountPoint());
         if (!fuse.freeze())
             return "error: " + fuse.error();
         return report(fuse, {&drive});
     }},
    {"an ext4 drive whose image lies on it",
     [] {
         static HungDevice hung("HUNG");
         if (!hung.hang())
             return "error: " + hung.error();
         return report(hung.fuse(), {&hung.drive(), &hung.carrier()});
     }},
};

// Reads the child's report, waiting for it as long as a busy machine may
// take to make the drives.
std::string readReport(int fd)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    char buf[512];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.ends_with("frozen\n"))
            break;
    }
    return text;
}

Frozen parse(const std::string& text)
{
    Frozen f;
    std::istringstream in(text);
    in >> f.daemon;
    for (std::string point, device, image; in >> point >> device >> image;) {
        f.mountPoints.push_back(point);
        f.devices.push_back(device);
        f.images.push_back(image);
    }
    return f;
}

// Polls until done() holds, for a generous while; whether it came to hold.
bool waitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Whatever the guard left undone, so that a failing run leaves nothing either.
void release(const Frozen& f)
{
    if (f.daemon > 0)
        kill(f.daemon, SIGCONT);
    for (std::size_t i = 0; i < f.mountPoints.size(); ++i) {
        umount2(f.mountPoints[i].c_str(), MNT_DETACH);
        if (bound(f.devices[i], f.images[i]))
            std::system(("losetup -d " + f.devices[i] + " 2>/dev/null").c_str());
    }
    for (const std::string& point : f.mountPoints) {
        std::error_code ec;
        if (!mounted(point))
            fs::remove_all(fs::path(point).parent_path(), ec);
    }
}

TEST(FrozenFuse, ATestKilledWhileItsDriveIsFrozenLeavesItRunningAndUnmounted)
{
    if (const std::string why = HungDevice::unavailableReason(); !why.empty())
        GTEST_SKIP() << why;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        const pid_t test = fork();
        ASSERT_GE(test, 0);
        if (test == 0) {
            close(pipeFds[0]);
            std::string text = row.freezeAndReport();
            if (!text.starts_with("error: "))
                text += "frozen\n";
            [[maybe_unused]] const ssize_t n = write(pipeFds[1], text.data(), text.size());
            close(pipeFds[1]);
            for (;;)
                pause();
        }
        close(pipeFds[1]);
        // Read until the child closes its end, which it does once it has written.
        const std::string text = readReport(pipeFds[0]);
        close(pipeFds[0]);
        const Frozen frozen = parse(text);
        const std::shared_ptr<void> cleanup(nullptr, [&](void*) { release(frozen); });
        // SIGSTOP takes effect a moment after it is sent.
        const bool wasFrozen = text.ends_with("frozen\n") && waitFor([&] { return processState(frozen.daemon) == 'T'; });

        kill(test, SIGKILL);
        waitpid(test, nullptr, 0);
        ASSERT_TRUE(wasFrozen) << "the drive was not frozen: " << text;
        ASSERT_FALSE(frozen.mountPoints.empty()) << text;

        const bool released = waitFor([&] {
            if (processState(frozen.daemon) == 'T')
                return false;
            for (std::size_t i = 0; i < frozen.mountPoints.size(); ++i)
                if (mounted(frozen.mountPoints[i]) || bound(frozen.devices[i], frozen.images[i]))
                    return false;
            return true;
        });
        EXPECT_TRUE(released);
        EXPECT_NE(processState(frozen.daemon), 'T') << "the FUSE process is still stopped";
        for (std::size_t i = 0; i < frozen.mountPoints.size(); ++i) {
            EXPECT_FALSE(mounted(frozen.mountPoints[i])) << frozen.mountPoints[i] << " is still mounted";
            EXPECT_FALSE(bound(frozen.devices[i], frozen.images[i])) << frozen.devices[i] << " is still bound";
        }
    }
}

} // namespace
