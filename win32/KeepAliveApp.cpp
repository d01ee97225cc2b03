#include "KeepAliveApp.h"

#include "KeepAliveDialog.h"

#include <commctrl.h>

void KeepAliveApp::InitControls()
{
    InitCommonControls();
    // The text boxes of the About and instructions dialogs are "RichEdit20A",
    // which riched20.dll registers; riched32.dll alone may not.
    LoadLibraryA("riched20.dll");
}

bool KeepAliveApp::InitInstance()
{
    InitControls();
    KeepAliveDialog dialog;
    dialog.DoModal();
    return false;
}
