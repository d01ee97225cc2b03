#pragma once

#include "ChosenVolume.h"
#include "DriveTarget.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace keepalive {

// How a chosen volume is found at each turn of its drive: where it was last,
// if the same volume is still there; otherwise among all the volumes seen
// now. at asks for the volume at one root, all for every volume; both are
// called from the drive's own thread alone.
DriveTarget::Locate volumeLocator(const ChosenVolume& volume,
                                  std::function<std::optional<SeenVolume>(const std::string& root)> at,
                                  std::function<std::vector<SeenVolume>()> all);

} // namespace keepalive
