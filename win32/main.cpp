#include "KeepAliveApp.h"
#include "keepalive/SystemDlls.h"

#include "keepalive/ComApartment.h"
#include "keepalive/ProcessSetup.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before anything loads a DLL.
    useSystemDllsOnly();
    // Before anything touches a drive.
    keepalive::quietDriveErrors();
    // The window's thread opens the web page and the Open dialog through the
    // shell, and hands its controls' accessible objects to screen readers.
    const keepalive::ComApartment com;
    KeepAliveApp app;
    app.InitInstance();
    return 0;
}
