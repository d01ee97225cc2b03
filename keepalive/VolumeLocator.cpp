/*
 * Builds a closure that carries the last root found from one call to the next, so an unmoved
 * volume costs one query.
 */
#include "VolumeLocator.h"

namespace keepalive {

DriveTarget::Locate volumeLocator(const ChosenVolume& volume,
                                  std::function<std::optional<SeenVolume>(const std::string& root)> at,
                                  std::function<std::vector<SeenVolume>()> all)
{
    return [volume, at = std::move(at), all = std::move(all), last = std::string()]() mutable
           -> std::optional<std::string> {
        if (!last.empty())
            if (const std::optional<SeenVolume> v = at(last);
                v && v->guidPath == volume.guidPath && v->serial == volume.serial)
                return last;
        const std::optional<std::string> found = locateVolume(volume, all());
        // A miss empties last, so the next call skips at and goes straight to the full search.
        last = found.value_or("");
        return found;
    };
}

} // namespace keepalive
