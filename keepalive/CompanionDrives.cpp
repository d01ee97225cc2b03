/*
 * Turns each reported outcome into the drive's line, then lets that drive's gate decide whether
 * the updated line also goes out as a notification. Lines and gates share one index.
 */
#include "CompanionDrives.h"

namespace keepalive {

CompanionDrives::CompanionDrives(std::vector<DriveLine> lines)
    : m_lines(std::move(lines))
    , m_gates(m_lines.size())
{
}

std::optional<Notification> CompanionDrives::take(std::size_t drive, std::int64_t reading, const std::string& root,
                                                  const std::string& text, bool checked)
{
    if (drive >= m_lines.size())
        return std::nullopt;
    DriveLine& line = m_lines[drive];
    line.reading = reading;
    line.detail.clear();
    // An empty root leaves the last known one in place, so name() still shows it.
    if (!root.empty())
        line.root = root;
    if (checked)
        line.outcome = DriveLine::Outcome::Checked;
    else if (root.empty())
        line.outcome = DriveLine::Outcome::NotThere;
    else {
        line.outcome = DriveLine::Outcome::Failed;
        line.detail = text;
    }
    if (!m_gates[drive].take(checked))
        return std::nullopt;
    return Notification{"Norvane: " + line.name(), line.text()};
}

} // namespace keepalive
