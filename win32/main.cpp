#include "KeepAliveApp.h"

#include "keepalive/ProcessSetup.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before anything touches a drive.
    keepalive::quietDriveErrors();
    KeepAliveApp app;
    app.InitInstance();
    return 0;
}
