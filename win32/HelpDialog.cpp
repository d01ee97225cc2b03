/*
 * Shows the program's instructions under a titled header until OK or Cancel ends the dialog with
 * that button's id.
 */
#include "HelpDialog.h"

#include "AccessibleControl.h"
#include "RichEdit.h"

#include "common/DialogTexts.h"

#include <oleacc.h>

#include <string>

// Its instructions are a rich edit.
HelpDialog::HelpDialog()
    : Dialog(IDD)
{
    // Loaded before the window is made: a template that names an unregistered control class makes
    // the dialog fail to open.
    richEdit::load();
}

INT_PTR HelpDialog::onMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        m_header.bind(item(1015));
        m_header.SetTitle(std::string(common::texts::helpTitle));
        setItemText(1016, std::string(common::texts::instructions));
        // Named as its template names it, read whole (see AboutVORN).
        AccessibleControl{.name = templateName(1016), .role = ROLE_SYSTEM_TEXT, .wholeText = true}.attachTo(item(1016));
        return TRUE;
    case WM_COMMAND:
        // Escape and the title bar's close button arrive as IDCANCEL too.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            end(LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}
