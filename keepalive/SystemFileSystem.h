#pragma once

#include "FileSystem.h"
#include "Probe.h"
#ifdef _WIN32
#include "VolumeQueries.h"
#endif

#include <chrono>
#include <memory>

namespace keepalive {

// The real file system of the machine.
class SystemFileSystem : public FileSystem {
public:
    // A drive whose root another probe holds longer than lockWait is treated
    // as one that does not answer: the probe gives up without touching it.
    explicit SystemFileSystem(std::chrono::milliseconds lockWait = kNotRespondingAfter);
#ifdef _WIN32
    // With the volume questions answered by queries instead of the system.
    explicit SystemFileSystem(std::shared_ptr<const VolumeQueries> queries,
                              std::chrono::milliseconds lockWait = kNotRespondingAfter);
#endif
    std::vector<MountEntry> mounts() const override;
#ifndef _WIN32
    std::optional<std::uint64_t> mountsGeneration() const override;
#endif
    std::vector<std::string> declaredMountPoints() const override;
    std::optional<std::string> canonicalPath(const std::string& path) const override;
    std::optional<std::uint64_t> mountIdAt(const std::string& path) const override;
#ifndef _WIN32
    std::optional<std::uint64_t> deviceAt(const std::string& path) const override;
#endif
#ifdef _WIN32
    std::optional<std::string> volumeRoot(const std::string& path) const override;
    std::optional<std::string> volumeMountRoot(const std::string& volumePath) const override;
#endif
    std::optional<VolumeName> volumeName(const std::string& device) const override;
    std::string fullPath(const std::string& path) const override;
    OpenResult openProbeFile(const std::string& path, std::string_view line,
                             std::optional<std::uint64_t> mountId,
                             std::optional<std::uint64_t> device = std::nullopt) override;
    FileError write(Handle handle, std::string_view data) override;
    FileError close(Handle handle) override;
    FileError remove(const std::string& path) override;

#ifndef _WIN32
protected:
    // The clock and the sleep of the wait for a drive's root lock; a test
    // replaces them to check the bound without timing anything.
    virtual std::chrono::steady_clock::time_point lockWaitNow() const;
    virtual void lockWaitPause(std::chrono::steady_clock::duration pause) const;
#endif

private:
    // The drive directories the open probe files were made in, held until
    // their files are removed.
    struct HeldDirectories;
    std::shared_ptr<HeldDirectories> m_held;
#ifdef _WIN32
    // The volumes mountIdAt has given ids to.
    struct KnownVolumes;
    std::shared_ptr<KnownVolumes> m_volumes;
    std::shared_ptr<const VolumeQueries> m_queries;
#endif
#ifndef _WIN32
    // The mount table's handle that tells of its changes (POSIX).
    struct MountWatch;
    std::shared_ptr<MountWatch> m_mountWatch;
#endif
    std::chrono::milliseconds m_lockWait;
};

#ifndef _WIN32
// Whether this kernel tells which mount a path lies on (statx's mount id,
// Linux 5.8 and later); without it no drive can be listed or probed.
bool kernelTellsMounts();
inline constexpr const char* kNoMountIdsText =
    "This system does not tell which mount a path lies on (Linux 5.8 or later is needed): "
    "no drive can be listed or probed.";

// The mount point a systemd mount unit's file name stands for; empty for a
// name that is no mount unit's.
std::optional<std::string> mountUnitPath(const std::string& unitName);

// One line of /proc/self/mountinfo; empty for a line that is not one.
std::optional<MountEntry> parseMountInfoLine(const std::string& line);
#endif

} // namespace keepalive
