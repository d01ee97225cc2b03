#pragma once

#include "keepalive/FileSystem.h"

#include <map>
#include <string>
#include <vector>

// An in-memory file system that can fail at a chosen operation.
class FakeFileSystem : public keepalive::FileSystem {
public:
    std::vector<keepalive::MountEntry> mountTable{{"/", "/dev/sda1", "ext4"}};
    std::map<std::string, std::string> canonical{{"/", "/"}}; // paths that exist, and what they resolve to
    std::string cwd = "/home/dj";

    std::map<std::string, std::string> files;       // path -> content
    std::map<std::string, keepalive::FileError> failures; // "open", "write", "close", "remove"
    std::vector<std::string> calls;                 // every operation, in order

    static keepalive::FileError error(int err);

    std::vector<keepalive::MountEntry> mounts() const override { return mountTable; }
    std::optional<std::string> canonicalPath(const std::string& path) const override;
    bool isMountRoot(const std::string& path) const override;
    std::string fullPath(const std::string& path) const override;
    OpenResult openProbeFile(const std::string& path, std::string_view line) override;
    keepalive::FileError write(Handle handle, std::string_view data) override;
    keepalive::FileError close(Handle handle) override;
    keepalive::FileError remove(const std::string& path) override;

private:
    keepalive::FileError failure(const std::string& op, const std::string& detail);
    std::map<Handle, std::string> m_open;
    Handle m_next = 3;
};
