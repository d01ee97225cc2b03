#pragma once

#include "FakeFileSystem.h"

#include <condition_variable>
#include <mutex>

// A fake drive whose writes wait while its gate is shut, as a drive that
// stops answering holds a write. Open at first. Probes on several threads
// take turns at the fake's changing operations.
class GatedFileSystem : public FakeFileSystem {
public:
    OpenResult openProbeFile(const std::string& path, std::string_view line,
                             std::optional<std::uint64_t> mountId) override;
    keepalive::FileError write(Handle handle, std::string_view data) override;
    keepalive::FileError close(Handle handle) override;
    keepalive::FileError remove(const std::string& path) override;

    void shut();
    void open();
    // Waits until a write waits at the shut gate.
    void waitUntilHeld();
    // Whether a write waits at the gate now; never blocks.
    bool held();

private:
    std::mutex m_turn; // one changing operation at a time
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_waiting = 0;
};
