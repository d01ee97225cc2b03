#pragma once

namespace keepalive {

// Whether one drive's failure is told: the first failure is, the ones after
// it are not until the drive has been checked again, so a drive that stays
// away raises one notification and not a pile.
class NotificationGate {
public:
    // Takes one outcome; true when it is to be told.
    bool take(bool checked);

private:
    bool m_told = false;
};

} // namespace keepalive
