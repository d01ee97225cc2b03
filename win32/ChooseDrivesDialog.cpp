/*
 * Fills a list with the entries worked out in the constructor and, on OK, turns the selected rows
 * back into a Choice. Row i of the list stands for m_entries[i] both ways, so the list has to keep
 * the order of insertion. The choice must pass Choice::problem before m_save sees it, and the
 * dialog ends with IDOK only when m_save returns true.
 */
#include "ChooseDrivesDialog.h"

#include "AccessibleControl.h"

#include <commctrl.h>
#include <oleacc.h>

using keepalive::SeenVolume;

// The entries are built from m_current, since current has been moved from; this needs m_current
// declared before m_entries in the class.
ChooseDrivesDialog::ChooseDrivesDialog(Choice current, std::vector<SeenVolume> seen, Save save)
    : Dialog(IDD)
    , m_current(std::move(current))
    , m_entries(keepalive::choiceEntries(m_current, seen, keepalive::volumeLabel))
    , m_save(std::move(save))
{
}

INT_PTR ChooseDrivesDialog::onMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        onInit();
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            onOk();
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            end(IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void ChooseDrivesDialog::onInit()
{
    const HWND list = item(IDC_DRIVES);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_entries[i].text().c_str()));
        if (m_entries[i].selected)
            SendMessageA(list, LB_SETSEL, TRUE, LPARAM(i));
    }
    // The range goes in before the position, because the spin control clamps a position to the
    // range it has at that moment.
    SendDlgItemMessageA(hwnd(), IDC_MINUTES_SPIN, UDM_SETRANGE32, Choice::kMinMinutes, Choice::kMaxMinutes);
    SendDlgItemMessageA(hwnd(), IDC_MINUTES_SPIN, UDM_SETPOS32, 0, m_current.minutes);
    SetDlgItemInt(hwnd(), IDC_MINUTES, UINT(m_current.minutes), FALSE);
    // Wine's objects guess no role for a list or a button: given, as Windows gives them.
    AccessibleControl{.name = templateName(IDC_DRIVES), .role = ROLE_SYSTEM_LIST}.attachTo(item(IDC_DRIVES));
    AccessibleControl{.name = templateName(IDC_MINUTES), .role = ROLE_SYSTEM_TEXT}.attachTo(item(IDC_MINUTES));
    for (const int id : {IDOK, IDCANCEL})
        AccessibleControl{{}, ROLE_SYSTEM_PUSHBUTTON}.attachTo(item(id));
    // Started at sign-in, the dialog comes up in front of whatever is there.
    SetForegroundWindow(hwnd());
}

void ChooseDrivesDialog::onOk()
{
    BOOL isNumber = FALSE;
    // Empty, non-numeric or overflowing text leaves isNumber FALSE, and the check below then gets
    // nullopt instead of a misleading 0.
    const UINT minutes = GetDlgItemInt(hwnd(), IDC_MINUTES, &isNumber, FALSE);
    Choice choice;
    // LB_GETSEL answers above 0 for a selected row, 0 for an unselected one and -1 on an error, so
    // an error counts as not selected.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (SendDlgItemMessageA(hwnd(), IDC_DRIVES, LB_GETSEL, i, 0) > 0)
            choice.drives.push_back(m_entries[i].drive);
    const std::string problem =
        Choice::problem(isNumber ? std::optional<long long>(minutes) : std::nullopt, choice.drives.size());
    if (!problem.empty()) {
        setItemText(IDC_PROBLEM, problem);
        // The focus goes where the correction is needed: to the minutes box if its number is out
        // of range (unreadable text is tested as 0), otherwise to the drives.
        SetFocus(item(Choice::minutesInRange(isNumber ? minutes : 0) ? IDC_DRIVES : IDC_MINUTES));
        return;
    }
    choice.minutes = int(minutes);
    if (!m_save(choice)) {
        setItemText(IDC_PROBLEM, "The choice could not be saved in your registry settings.");
        return;
    }
    end(IDOK);
}
