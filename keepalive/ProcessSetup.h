#pragma once

namespace keepalive {

// Windows: adds SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX (0x8001) to
// the error mode, so a drive without medium fails quietly instead of asking
// for a disk. Elsewhere there are no such boxes and it does nothing.
void quietDriveErrors();

} // namespace keepalive
