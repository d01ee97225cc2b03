#include "AboutVORN.h"

#include "AccessibleControl.h"
#include "RichEdit.h"

#include "common/DialogTexts.h"

#include <oleacc.h>
#include <shellapi.h>

#include <string>

// Its terms of use are a rich edit.
AboutVORN::AboutVORN()
    : Dialog(IDD)
{
    richEdit::load();
}

INT_PTR AboutVORN::onMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        m_header.bind(item(1009));
        m_header.SetTitle(std::string(common::texts::aboutTitle));
        setItemText(1010, std::string(common::texts::termsOfUse));
        // Read as a named text, not as a nameless client area named by its
        // own first kilobyte.
        AccessibleControl{.name = templateName(1010), .role = ROLE_SYSTEM_TEXT, .wholeText = true}.attachTo(item(1010));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1011:
            if (HIWORD(wParam) == BN_CLICKED)
                OnVisitWebsite();
            return TRUE;
        case IDOK:
        case IDCANCEL:
            end(LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void AboutVORN::OnVisitWebsite()
{
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514))); // IDC_WAIT
    const std::string address = WEBSITE_ADDRESS;
    SHELLEXECUTEINFOA info{};
    static_assert(sizeof info == (sizeof(void*) == 8 ? 112 : 60)); // as documented for each target
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = address.c_str();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExA(&info); // nothing is reported when no browser takes it
    SetCursor(previous);
}
