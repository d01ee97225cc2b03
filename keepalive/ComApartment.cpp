#include "ComApartment.h"

#include <objbase.h>

namespace keepalive {

// Single-threaded, as the shell expects; no OLE 1 DDE, which waits on windows.
ComApartment::ComApartment()
    : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
{
}

ComApartment::~ComApartment()
{
    if (m_initialised)
        CoUninitialize();
}

} // namespace keepalive
