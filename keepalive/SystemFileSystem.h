#pragma once

#include "FileSystem.h"

#include <memory>

namespace keepalive {

// The real file system of the machine.
class SystemFileSystem : public FileSystem {
public:
    SystemFileSystem();
    std::vector<MountEntry> mounts() const override;
    std::optional<std::string> canonicalPath(const std::string& path) const override;
    std::optional<std::uint64_t> mountIdAt(const std::string& path) const override;
    std::optional<VolumeName> volumeName(const std::string& device) const override;
    std::string fullPath(const std::string& path) const override;
    OpenResult openProbeFile(const std::string& path, std::string_view line,
                             std::optional<std::uint64_t> mountId) override;
    FileError write(Handle handle, std::string_view data) override;
    FileError close(Handle handle) override;
    FileError remove(const std::string& path) override;

private:
    // The drive directories the open probe files were made in (POSIX), held
    // until their files are removed.
    struct HeldDirectories;
    std::shared_ptr<HeldDirectories> m_held;
};

} // namespace keepalive
