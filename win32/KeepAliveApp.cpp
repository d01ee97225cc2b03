/*
 * Loads the common controls, then runs the main dialog, whose template needs their classes
 * registered.
 */
#include "KeepAliveApp.h"

#include "CommonControls.h"
#include "KeepAliveDialog.h"

void KeepAliveApp::InitControls()
{
    commonControls::load();
}

bool KeepAliveApp::InitInstance()
{
    InitControls();
    KeepAliveDialog dialog;
    dialog.DoModal();
    return false;
}
