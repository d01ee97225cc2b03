#pragma once

#include "VolumeNames.h"

namespace keepalive {

// Labels and types from udev's device database where udev runs, otherwise
// read from the device itself with libblkid (which needs read access to it).
class SystemVolumeNames : public VolumeNames {
public:
    std::optional<VolumeName> find(const std::string& device) const override;
};

// udev's ID_FS_LABEL_ENC: bytes outside its safe set written as \xHH.
std::string decodeUdevLabel(const std::string& encoded);

} // namespace keepalive
