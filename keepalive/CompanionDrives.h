#pragma once

#include "DriveLine.h"
#include "NotificationGate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keepalive {

// A desktop notification to raise.
struct Notification {
    std::string title;
    std::string body;
};

// The chosen drives' lines as a companion shows them, and which outcome is
// told by a notification: the first failure or absence of a drive, then
// nothing for it until it has been checked again.
class CompanionDrives {
public:
    CompanionDrives() = default;
    explicit CompanionDrives(std::vector<DriveLine> lines);

    // One outcome a drive's worker told (DriveWorker::Report): the line
    // takes it; gives the notification to raise, if any. An empty root is
    // a drive not found.
    std::optional<Notification> take(std::size_t drive, std::int64_t reading, const std::string& root,
                                     const std::string& text, bool checked);

    const std::vector<DriveLine>& lines() const { return m_lines; }

private:
    std::vector<DriveLine> m_lines;
    std::vector<NotificationGate> m_gates;
};

} // namespace keepalive
