#include "KeepAliveApp.h"

#include "keepalive/ProcessSetup.h"

int main(int argc, char* argv[])
{
    // Before anything touches a drive.
    keepalive::quietDriveErrors();
    KeepAliveApp app(argc, argv);
    app.InitInstance();
    return 0;
}
