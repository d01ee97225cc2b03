#pragma once

#include "keepalive/FileSystem.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// An in-memory file system that can fail at a chosen operation.
class FakeFileSystem : public keepalive::FileSystem {
public:
    std::vector<keepalive::MountEntry> mountTable{{"/", "/dev/sda1", "ext4"}};
    std::map<std::string, std::string> canonical{{"/", "/"}}; // paths that exist, and what they resolve to
    std::map<std::string, keepalive::VolumeName> volumes;  // labels and types by device
    std::string cwd = "/home/dj";
    std::vector<std::string> declared; // mount points fstab names, mounted or not
    std::set<std::string> plainFiles;  // files that are there besides the probe's, e.g. one mounted over a file
    // Windows: the volume found at each root, a letter's or a mount folder's
    // (with its "\\"), by its id; a stick swapped at a letter gets another id.
    std::map<std::string, std::uint64_t> volumeRoots{{"C:\\", 101}, {"D:\\", 102}, {"E:\\", 103}, {"F:\\", 104}};
    // Where each volume GUID path's volume is mounted; the path itself for one mounted nowhere.
    std::map<std::string, std::string> volumeMounts;

    std::map<std::string, keepalive::FileError> failures; // "open", "write", "close", "remove"

    // Copies, as probe workers may change them meanwhile.
    std::map<std::string, std::string> files() const; // path -> content
    std::vector<std::string> calls() const;           // every operation, in order
    void clearCalls();

    static keepalive::FileError error(int err);

    // The table in mount order; a mount without an id takes its place in it.
    std::vector<keepalive::MountEntry> mounts() const override;
    std::vector<std::string> declaredMountPoints() const override { return declared; }
    std::optional<std::string> canonicalPath(const std::string& path) const override;
    // The last mount made on the path or a directory above it, as the kernel
    // resolves a path through mounts made over each other. None through a
    // plain file, which is no directory (ENOTDIR).
    // For a lettered path, the volume found at exactly that root.
    std::optional<std::uint64_t> mountIdAt(const std::string& path) const override;
    // The longest of volumeRoots that the path lies under.
    std::optional<std::string> volumeRoot(const std::string& path) const override;
    std::optional<std::string> volumeMountRoot(const std::string& volumePath) const override;
    std::optional<keepalive::VolumeName> volumeName(const std::string& device) const override;
    std::string fullPath(const std::string& path) const override;
    // Fails, and creates nothing, when mountId is not what is reached at the directory.
    OpenResult openProbeFile(const std::string& path, std::string_view line,
                             std::optional<std::uint64_t> mountId,
                             std::optional<std::uint64_t> device = std::nullopt) override;
    keepalive::FileError write(Handle handle, std::string_view data) override;
    keepalive::FileError close(Handle handle) override;
    keepalive::FileError remove(const std::string& path) override;

private:
    // Called with m_mutex held.
    keepalive::FileError failure(const std::string& op, const std::string& detail);
    // Probes write from their own threads while tests read. Fakes are copied
    // only while set up, before any probe: each copy has a lock of its own.
    struct Lock : std::mutex {
        Lock() = default;
        Lock(const Lock&) : std::mutex() {}
        Lock& operator=(const Lock&) { return *this; }
    };
    mutable Lock m_mutex;
    std::map<std::string, std::string> m_files;
    std::vector<std::string> m_calls;
    std::map<Handle, std::string> m_open;
    Handle m_next = 3;
};
