#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Stops the FUSE process that serves a mount point (SIGSTOP), so every
// request to that filesystem waits, as on a drive that stops answering.
// It is resumed (SIGCONT) however the test ends: by thaw, by the destructor,
// and, should this process die before the destructor (even by SIGKILL from a
// test runner's time limit), by a guard process that then also unmounts the
// drive lazily: a stopped or mounted drive left behind holds up every later
// run that lists the machine's drives.
class FrozenFuse {
public:
    // A loop-device drive mounted from an image on the frozen one.
    struct DriveOnIt {
        std::string mountPoint;
        std::string device;
    };

    // drivesOnIt are released before the frozen drive when the guard steps in.
    explicit FrozenFuse(const std::string& mountPoint, std::vector<DriveOnIt> drivesOnIt = {});
    ~FrozenFuse();
    FrozenFuse(const FrozenFuse&) = delete;
    FrozenFuse& operator=(const FrozenFuse&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    pid_t daemon() const { return m_daemon; }

    bool freeze();
    void thaw();

private:
    bool startGuard();

    std::string m_error;
    std::string m_mountPoint;
    std::string m_device; // the FUSE process's loop device, if it names one
    std::vector<DriveOnIt> m_drivesOnIt;
    pid_t m_daemon = -1;
    int m_guardPipe = -1; // held until the destructor; EOF without a byte wakes the guard
};
