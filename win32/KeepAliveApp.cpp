#include "KeepAliveApp.h"

#include "CommonControls.h"
#include "KeepAliveDialog.h"
#include "keepalive/SystemDlls.h"

void KeepAliveApp::InitControls()
{
    commonControls::load();
    // The text boxes of the About and instructions dialogs are "RichEdit20A",
    // which riched20.dll registers; riched32.dll alone may not.
    loadSystemDll("riched20.dll");
}

bool KeepAliveApp::InitInstance()
{
    InitControls();
    KeepAliveDialog dialog;
    dialog.DoModal();
    return false;
}
