/*
 * Silences Windows drive error boxes process-wide.
 */
#include "ProcessSetup.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace keepalive {

void quietDriveErrors()
{
#ifdef _WIN32
    // SetErrorMode replaces the whole mode, hence the OR.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
#endif
}

} // namespace keepalive
