#pragma once

#include "LoopDevice.h"

#include <memory>
#include <string>

// Two sticks of one type, both labelled MUSIC as the sticks of one set are,
// and a media directory with MUSIC and MUSIC1 in it, as udisks makes them:
// A is mounted at MUSIC, B at nothing. Unmounted and removed however the
// test ends.
class TwoSticks {
public:
    explicit TwoSticks(const std::string& fsType);
    ~TwoSticks();
    TwoSticks(const TwoSticks&) = delete;
    TwoSticks& operator=(const TwoSticks&) = delete;

    // Why they could not be made; empty when they were.
    const std::string& error() const { return m_error; }

    std::string music() const { return m_media + "/MUSIC"; }
    std::string music1() const { return m_media + "/MUSIC1"; }

    std::unique_ptr<LoopDevice> a, b;

private:
    std::string m_media;
    std::string m_error;
};
