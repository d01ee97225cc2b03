#pragma once

#include <string>
#include <vector>

// A small tmpfs of its own on a fresh directory under /tmp; unmounted and
// removed again however the test ends. Needs root.
class ScratchMount {
public:
    // name: the start of the directory's name, e.g. one with a space in it.
    explicit ScratchMount(const std::string& name = "norvane-mount");
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // Why this machine cannot run it; empty when it can.
    static std::string unavailableReason();

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_dir; } // without trailing "/"

    bool mount();
    bool unmount();

    // The names in the directory, whether the tmpfs is mounted on it or not.
    std::vector<std::string> names() const;

private:
    std::string m_dir;
    std::string m_error;
    bool m_mounted = false;
};
