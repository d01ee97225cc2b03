#pragma once

#include "FakeFileSystem.h"

#include <condition_variable>
#include <mutex>

// A fake drive whose writes wait while its gate is shut, as a drive that
// stops answering holds a write. Open at first.
class GatedFileSystem : public FakeFileSystem {
public:
    keepalive::FileError write(Handle handle, std::string_view data) override;

    void shut();
    // Lets through every write waiting now.
    void open();
    // Waits until a write waits at the shut gate.
    void waitUntilHeld();
    // Whether a write waits at the gate now; never blocks.
    bool held();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    unsigned m_openings = 0;
    int m_waiting = 0; // writes held now, not yet let through
};
