/*
 * Turns outcomes into tell-or-not: failed, failed, checked, failed gives true, false, false, true.
 */
#include "NotificationGate.h"

namespace keepalive {

bool NotificationGate::take(bool checked)
{
    if (checked) {
        m_told = false;
        return false;
    }
    if (m_told)
        return false;
    m_told = true;
    return true;
}

} // namespace keepalive
