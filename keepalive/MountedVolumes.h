#pragma once

#include "ChosenVolume.h"
#include "DriveTarget.h"
#include "FileSystem.h"
#include "MountEntry.h"
#include "VolumeNames.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The Linux companion's volumes: the drives mounted where a user reaches
// them, each with the identity its choice is kept by (in SeenVolume's
// guidPath; its serial stays 0) and its root, the mount point with "/".
namespace keepalive {

// What tells a mounted volume from another on this machine: its filesystem's
// UUID ("UUID=..."), so that a stick is found at a new mount point and another
// stick with the same label is not taken for it. Where no UUID can be read,
// the mount table's device and the filesystem's label stand for it, and a
// mount of no block device (tmpfs, a share) is known by its mount point too.
std::string volumeIdentity(const MountEntry& mount, const std::optional<VolumeName>& name);

std::vector<SeenVolume> mountedVolumes(const FileSystem& fs);
// The one mounted at root now, if any.
std::optional<SeenVolume> mountedVolumeAt(const std::string& root, const FileSystem& fs);
// The label of the volume mounted at root; empty for none.
std::string mountedVolumeLabel(const std::string& root, const FileSystem& fs);
// How a chosen volume is found among these mounts at each turn (volumeLocator).
DriveTarget::Locate mountedVolumeLocator(const ChosenVolume& volume, std::shared_ptr<const FileSystem> fs);

} // namespace keepalive
