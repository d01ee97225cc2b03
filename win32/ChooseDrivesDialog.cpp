#include "ChooseDrivesDialog.h"

#include "AccessibleControl.h"
#include "DriveLine.h"

#include <commctrl.h>
#include <oleacc.h>

using keepalive::SeenVolume;

ChooseDrivesDialog::ChooseDrivesDialog(Choice current, std::vector<SeenVolume> seen, Save save)
    : Dialog(IDD)
    , m_current(std::move(current))
    , m_save(std::move(save))
{
    // Where each chosen drive is now; one there now is listed at its root,
    // kept as it was chosen (Wine's letter-bound GUID path of a drive that
    // moved is not taken for its own).
    std::vector<std::optional<std::string>> at;
    for (const Choice::Drive& d : m_current.drives)
        at.push_back(keepalive::locateVolume(d.volume, seen));
    for (const SeenVolume& v : seen) {
        Entry entry{{{v.guidPath, v.serial}, keepalive::volumeLabel(v.root)}, v.root};
        bool chosen = false;
        for (std::size_t i = 0; i < at.size() && !chosen; ++i)
            if (at[i] == v.root) {
                entry.drive = m_current.drives[i];
                chosen = true;
            }
        m_entries.push_back(std::move(entry));
        m_selected.push_back(chosen);
    }
    for (std::size_t i = 0; i < at.size(); ++i)
        if (!at[i]) {
            m_entries.push_back({m_current.drives[i], ""});
            m_selected.push_back(true);
        }
}

std::string ChooseDrivesDialog::entryText(const Entry& entry)
{
    const std::string name = DriveLine{entry.drive.label, entry.root}.name();
    return entry.root.empty() ? name + " (not connected)" : name;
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
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entryText(m_entries[i]).c_str()));
        if (m_selected[i])
            SendMessageA(list, LB_SETSEL, TRUE, LPARAM(i));
    }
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
    const UINT minutes = GetDlgItemInt(hwnd(), IDC_MINUTES, &isNumber, FALSE);
    if (!isNumber || minutes < UINT(Choice::kMinMinutes) || minutes > UINT(Choice::kMaxMinutes)) {
        setItemText(IDC_PROBLEM, "Minutes between checks: a whole number from 1 to 30.");
        SetFocus(item(IDC_MINUTES));
        return;
    }
    Choice choice;
    choice.minutes = int(minutes);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (SendDlgItemMessageA(hwnd(), IDC_DRIVES, LB_GETSEL, i, 0) > 0)
            choice.drives.push_back(m_entries[i].drive);
    if (choice.drives.empty()) {
        setItemText(IDC_PROBLEM, "Choose at least one drive.");
        SetFocus(item(IDC_DRIVES));
        return;
    }
    if (!m_save(choice)) {
        setItemText(IDC_PROBLEM, "The choice could not be saved in your registry settings.");
        return;
    }
    end(IDOK);
}
