#pragma once

#include <string>
#include <sys/types.h>

// Stops the FUSE process that serves a mount point (SIGSTOP), so every
// request to that filesystem waits, as on a drive that stops answering.
// It is resumed (SIGCONT) however the test ends: by thaw, by the destructor,
// and, should this process die without either (even by SIGKILL), by a
// watchdog process that resumes it once this process is gone.
class FrozenFuse {
public:
    explicit FrozenFuse(const std::string& mountPoint);
    ~FrozenFuse();
    FrozenFuse(const FrozenFuse&) = delete;
    FrozenFuse& operator=(const FrozenFuse&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    bool freeze();
    void thaw();

private:
    std::string m_error;
    pid_t m_daemon = -1;
    int m_watchdogPipe = -1; // open while frozen; its closing wakes the watchdog
};
