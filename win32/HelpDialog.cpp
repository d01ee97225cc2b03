#include "HelpDialog.h"

#include "common/DialogTexts.h"

#include <string>

INT_PTR HelpDialog::onMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        m_header.bind(item(1015));
        m_header.SetTitle(std::string(common::texts::helpTitle));
        setItemText(1016, std::string(common::texts::instructions));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            end(LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}
