#include "KeepAliveApp.h"

#include "keepalive/ProcessSetup.h"

#include <malloc.h>

int main(int argc, char* argv[])
{
    // Each device's name is read on a worker of its own; with an arena per
    // thread, every one of them would leave its own dirty pages behind.
    mallopt(M_ARENA_MAX, 1);
    // Before anything touches a drive.
    keepalive::quietDriveErrors();
    KeepAliveApp app(argc, argv);
    app.InitInstance();
    return 0;
}
