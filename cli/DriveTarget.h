#pragma once

#include "keepalive/FileSystem.h"

#include <string>

// A DRIVE argument, resolved once at start.
struct DriveTarget {
    std::string root;      // the drive's root, or the path as given when it names no drive yet
    std::string probeText; // what every probe hands to the engine

    // A listed entry is kept. A path on a mounted drive becomes the listed
    // entry of its mount point, so that once the drive goes away its probes
    // fail instead of landing on the filesystem beneath. A relative path is
    // taken from the working directory; a path that does not exist is probed
    // as typed, failing until it does.
    static DriveTarget resolve(const std::string& text, const keepalive::FileSystem& fs);
};
