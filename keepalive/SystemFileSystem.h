#pragma once

#include "FileSystem.h"

namespace keepalive {

// The real file system of the machine.
class SystemFileSystem : public FileSystem {
public:
    std::vector<MountEntry> mounts() const override;
    std::optional<std::string> canonicalPath(const std::string& path) const override;
    bool isMountRoot(const std::string& path) const override;
    std::string fullPath(const std::string& path) const override;
    OpenResult openProbeFile(const std::string& path, std::string_view line) override;
    FileError write(Handle handle, std::string_view data) override;
    FileError close(Handle handle) override;
    FileError remove(const std::string& path) override;
};

} // namespace keepalive
