/*
 * Makes the two devices, insists that their UUIDs differ, and mounts A in a temporary media
 * directory; the first step to fail leaves its reason in m_error and ends the construction.
 */
#include "TwoSticks.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TwoSticks::TwoSticks(const std::string& fsType)
    : a(std::make_unique<LoopDevice>(fsType, 16, false, "MUSIC"))
    , b(std::make_unique<LoopDevice>(fsType, 16, false, "MUSIC"))
{
    if (!a->ok() || !b->ok()) {
        m_error = a->error() + b->error();
        return;
    }
    if (a->uuid().empty() || a->uuid() == b->uuid()) {
        m_error = "the two sticks have no UUIDs of their own: '" + a->uuid() + "', '" + b->uuid() + "'";
        return;
    }
    char tmpl[] = "/tmp/norvane-media-XXXXXX";
    if (!mkdtemp(tmpl)) {
        m_error = "mkdtemp failed";
        return;
    }
    m_media = tmpl;
    fs::create_directory(music());
    fs::create_directory(music1());
    b->unmount();
    if (!a->mountAt(music()))
        m_error = a->error();
}

TwoSticks::~TwoSticks()
{
    // The devices go first, since a directory still mounted on cannot be removed.
    a.reset();
    b.reset();
    // After an early failure music() would name /MUSIC at the root.
    if (m_media.empty())
        return;
    // Only empty directories: never what a stick still mounted holds.
    std::error_code ec;
    fs::remove(music(), ec);
    fs::remove(music1(), ec);
    fs::remove(m_media, ec);
}
