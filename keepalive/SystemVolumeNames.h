#pragma once

#include "VolumeNames.h"

namespace keepalive {

// Labels and types from udev's device database where udev runs, otherwise
// read from the device itself with libblkid (which needs read access to it).
class SystemVolumeNames : public VolumeNames {
public:
    std::optional<VolumeName> find(const std::string& device) const override;
};

// Text with bytes written as \xHH, as udev's ID_FS_LABEL_ENC and systemd's
// unit names write them; any other backslash stays as it is.
std::string decodeHexEscapes(const std::string& encoded);

} // namespace keepalive
