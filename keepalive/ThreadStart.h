#pragma once

#include <functional>
#include <thread>

namespace keepalive {

// Starts work on a thread of its own. Throws std::system_error when the
// system has no thread to give (EAGAIN); tests put a failing one in its place.
using ThreadStart = std::function<std::thread(std::function<void()> work)>;

inline std::thread startThread(std::function<void()> work)
{
    return std::thread(std::move(work));
}

} // namespace keepalive
