/*
 * Looks for a chosen volume among those seen in two passes, exact identity first, then serial
 * alone.
 */
#include "ChosenVolume.h"

#include <algorithm>

namespace keepalive {

std::optional<std::string> locateVolume(const ChosenVolume& chosen, const std::vector<SeenVolume>& seen)
{
    for (const SeenVolume& v : seen)
        if (v.guidPath == chosen.guidPath && v.serial == chosen.serial)
            return v.root;
    if (chosen.serial == 0)
        return std::nullopt;
    const auto sameSerial = [&](const SeenVolume& v) { return v.serial == chosen.serial; };
    // With serial 7 seen at both E: and F:, the count is 2 and neither is picked.
    if (std::count_if(seen.begin(), seen.end(), sameSerial) != 1)
        return std::nullopt;
    return std::find_if(seen.begin(), seen.end(), sameSerial)->root;
}

} // namespace keepalive
