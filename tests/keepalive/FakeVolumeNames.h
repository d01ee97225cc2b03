#pragma once

#include "keepalive/VolumeNames.h"

#include <map>
#include <string>

// Labels and types by device path, as the system's database would give them.
class FakeVolumeNames : public keepalive::VolumeNames {
public:
    FakeVolumeNames(std::map<std::string, keepalive::VolumeName> volumes = {}) : volumes(std::move(volumes)) {}

    std::optional<keepalive::VolumeName> find(const std::string& device) const override
    {
        const auto v = volumes.find(device);
        return v == volumes.end() ? std::nullopt : std::optional(v->second);
    }

    std::map<std::string, keepalive::VolumeName> volumes;
};
