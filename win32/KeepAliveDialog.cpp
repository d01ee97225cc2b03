#include "KeepAliveDialog.h"

#include "AboutVORN.h"
#include "AccessibleControl.h"
#include "HelpDialog.h"
#include "keepalive/SystemDlls.h"

#include "common/DialogTexts.h"
#include "keepalive/DriveList.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dbt.h>
#include <oleacc.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace {

enum : int {
    IDC_STATUS = 1000,
    IDC_FILE_PATH = 1001,
    IDC_BROWSE = 1002,
    IDC_MINUTES = 1003,
    IDC_INTERVAL_SLIDER = 1004,
    IDC_MAIN_HEADER = 1005,
    IDC_START_STOP = 1007,
    IDC_ABOUT_IMAGE = 1008,
    IDC_DRIVE_LIST = 1012,
    IDC_HELP_IMAGE = 1014,
    IDI_APP_ICON = 131,
    IDS_ABOUTBOX = 101,
};

// The error box's caption: the program file's name without its extension.
std::string applicationName()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name = path;
    name = name.substr(name.find_last_of("\\/") + 1);
    return name.substr(0, name.rfind('.'));
}

std::wstring wide(std::string_view ascii)
{
    return {ascii.begin(), ascii.end()};
}

// Screen readers name a control by the label just before it in the template:
// only the minutes box has its label there. The pictures are read as buttons
// that open their dialogs. Each role is the one Windows gives the control's
// class, which Wine reads as a plain client area.
void nameForScreenReaders(HWND dialog)
{
    const wchar_t* const kDriveListName = L"Choose drive to check:";
    const struct {
        int id;
        AccessibleControl accessible;
    } controls[] = {
        {IDCANCEL, {{}, ROLE_SYSTEM_PUSHBUTTON}},
        {IDC_STATUS, {.name = L"Status", .role = ROLE_SYSTEM_TEXT, .wholeText = true}},
        {IDC_MINUTES, {.name = L"Timer (mins):", .role = ROLE_SYSTEM_TEXT, .wholeText = true}},
        {IDC_INTERVAL_SLIDER, {L"Adjust Timer", ROLE_SYSTEM_SLIDER}},
        {IDC_START_STOP, {{}, ROLE_SYSTEM_PUSHBUTTON}},
        {IDC_ABOUT_IMAGE, {wide(common::texts::aboutTitle), ROLE_SYSTEM_PUSHBUTTON, true}},
        {IDC_DRIVE_LIST, {.name = kDriveListName, .role = ROLE_SYSTEM_COMBOBOX, .wholeText = true}},
        {IDC_HELP_IMAGE, {wide(common::texts::helpTitle), ROLE_SYSTEM_PUSHBUTTON, true}},
    };
    for (const auto& control : controls)
        control.accessible.attachTo(GetDlgItem(dialog, control.id));
    // The focus in the drive list is on its edit, which the system leaves
    // without a name.
    HWND field = FindWindowExA(GetDlgItem(dialog, IDC_DRIVE_LIST), nullptr, "Edit", nullptr);
    if (field)
        AccessibleControl{.name = kDriveListName, .role = ROLE_SYSTEM_TEXT, .wholeText = true}.attachTo(field);
}

} // namespace

KeepAliveDialog::KeepAliveDialog()
    : KeepAliveDialog(Engine{})
{
}

KeepAliveDialog::KeepAliveDialog(Engine engine)
    : Dialog(IDD)
    , m_engine(std::move(engine))
    , m_hIcon(LoadIconA(instance(), MAKEINTRESOURCEA(IDI_APP_ICON)))
{
    // The probe's thread may outlive the dialog, so it shares the file system.
    if (m_engine.fileSystem)
        m_fileSystem = std::shared_ptr<keepalive::FileSystem>(std::shared_ptr<void>(), m_engine.fileSystem);
    else
        m_fileSystem = std::make_shared<keepalive::SystemFileSystem>();
    if (!m_engine.clock) {
        m_ownClock = std::make_unique<keepalive::SystemClock>();
        m_engine.clock = m_ownClock.get();
    }
    if (!m_engine.driveList)
        m_engine.driveList = [](const keepalive::VolumeNames& names) { return keepalive::systemDriveList(names); };
    if (!m_engine.volumeName)
        m_engine.volumeName = keepalive::systemVolumeName;
    if (!m_engine.errorBox)
        m_engine.errorBox = [](HWND owner, const std::string& text) {
            MessageBoxA(owner, text.c_str(), applicationName().c_str(), MB_OK | MB_ICONSTOP);
        };
}

KeepAliveDialog::~KeepAliveDialog() = default;

INT_PTR KeepAliveDialog::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_SYSCOMMAND:
        return OnSysCommand(UINT(wParam));
    case WM_PAINT:
        return OnPaint();
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_HELP: {
        // F1 anywhere in the window: the question mark takes no focus. The
        // About and instructions dialogs pass their F1 on to us; it opens
        // nothing over them.
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        if (info && info->iContextType == HELPINFO_WINDOW
            && GetAncestor(static_cast<HWND>(info->hItemHandle), GA_ROOT) == hwnd())
            OnHelpImage();
        return TRUE;
    }
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        return FALSE;
    case WM_TIMER:
        if (wParam == WAITING_TIMER_ID) {
            KillTimer(hwnd(), WAITING_TIMER_ID);
            m_run.probeWaiting();
            showRunState();
        } else {
            OnTimer(wParam);
        }
        return TRUE;
    case WM_PROBE_ENDED:
        probeEnded();
        return TRUE;
    case WM_NAMES_CAME_IN:
        fillInNames();
        return TRUE;
    case WM_DEVICECHANGE:
        // Beyond the list filled once at start: drives that come and go.
        if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)
            fillDriveList(false);
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        switch (id) {
        case IDC_BROWSE:
            if (code == BN_CLICKED)
                OnBrowse();
            return TRUE;
        case IDC_START_STOP:
            if (code == BN_CLICKED)
                OnStartStop();
            return TRUE;
        case IDCANCEL:
            OnCloseButton();
            return TRUE;
        case IDOK:
            // No OK button: Enter off the push buttons ends the dialog as
            // accepted, and the timer ends with the window.
            end(IDOK);
            return TRUE;
        case IDC_ABOUT_IMAGE:
            if (code == STN_CLICKED)
                OnAboutImage();
            return TRUE;
        case IDC_HELP_IMAGE:
            if (code == STN_CLICKED)
                OnHelpImage();
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

BOOL KeepAliveDialog::OnInitDialog()
{
    newRunner();
    // The window shows the list at once; names come in as drives answer.
    HWND window = hwnd();
    m_names = std::make_unique<keepalive::VolumeNameLookup>(
        m_engine.volumeName, [window] { PostMessageA(window, WM_NAMES_CAME_IN, 0, 0); });
    m_header.bind(item(IDC_MAIN_HEADER));
    nameForScreenReaders(hwnd());

    if (HMENU menu = GetSystemMenu(hwnd(), FALSE)) {
        char text[64] = {};
        if (LoadStringA(instance(), IDS_ABOUTBOX, text, sizeof text) > 0) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, text);
        }
    }
    SendMessageA(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageA(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    m_header.SetTitle(std::string(common::texts::mainTitle));

    m_strDrive.clear();
    HWND slider = item(IDC_INTERVAL_SLIDER);
    SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(keepalive::RunState::kMinMinutes,
                                                         keepalive::RunState::kMaxMinutes));
    SendMessageA(slider, TBM_SETPOS, TRUE, m_run.minutes());
    setItemText(IDC_MINUTES, std::to_string(sliderPosition()));
    setItemText(IDC_STATUS, m_run.statusText());

    fillDriveList(true);
    return TRUE;
}

void KeepAliveDialog::fillDriveList(bool selectFirst)
{
    HWND combo = item(IDC_DRIVE_LIST);
    // A refill keeps what the field shows, typed or chosen.
    const std::string shown = windowText(combo);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const std::string& entry : driveEntries())
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    if (selectFirst) {
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        m_listChoice = windowText(combo);
    } else {
        SetWindowTextA(combo, shown.c_str());
    }
}

std::vector<std::string> KeepAliveDialog::driveEntries()
{
    std::vector<std::string> entries = m_engine.driveList(*m_names);
    m_names->forgetUnused();
    return entries;
}

void KeepAliveDialog::fillInNames()
{
    HWND combo = item(IDC_DRIVE_LIST);
    const std::vector<std::string> entries = driveEntries();
    if (LRESULT(entries.size()) != SendMessageA(combo, CB_GETCOUNT, 0, 0)) {
        fillDriveList(false); // a drive came or went meanwhile
        return;
    }
    const std::string shown = windowText(combo);
    DWORD start = 0, end = 0;
    SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const LRESULT chosen = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // A combo box's entries cannot be renamed: the changed ones are replaced.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const WPARAM at = WPARAM(i);
        const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, at, 0);
        std::string text(std::size_t(std::max<LRESULT>(length, 0)) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::char_traits<char>::length(text.c_str()));
        if (text == entries[i])
            continue;
        SendMessageA(combo, CB_DELETESTRING, at, 0);
        SendMessageA(combo, CB_INSERTSTRING, at, reinterpret_cast<LPARAM>(entries[i].c_str()));
    }
    if (!m_listChoice.empty() && shown == m_listChoice && chosen != CB_ERR) {
        // Nobody changed the field since start: it follows its entry's name.
        SendMessageA(combo, CB_SETCURSEL, WPARAM(chosen), 0);
        m_listChoice = windowText(combo);
        return;
    }
    m_listChoice.clear();
    SendMessageA(combo, CB_SETCURSEL, WPARAM(chosen), 0);
    SetWindowTextA(combo, shown.c_str());
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(start, end));
}

bool KeepAliveDialog::OnSysCommand(UINT nID)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        OnAboutImage();
        return true;
    }
    return false; // minimise, move and close as the system does them
}

bool KeepAliveDialog::OnPaint()
{
    if (!IsIconic(hwnd()))
        return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd(), &ps);
    SendMessageA(hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    GetClientRect(hwnd(), &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(hwnd(), &ps);
    return true;
}

void KeepAliveDialog::OnBrowse()
{
    char path[MAX_PATH] = {};
    OPENFILENAMEA ofn{};
    // OPENFILENAME_SIZE_VERSION_400A, which is no constant expression, checked
    // against the sizes Windows documents for 32-bit and 64-bit programs: a
    // wrong one makes the call fail on one of them only.
    constexpr DWORD size400 = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof ofn.lpTemplateName;
    static_assert(size400 == (sizeof(void*) == 8 ? 136 : 76));
    ofn.lStructSize = size400;
    ofn.hwndOwner = hwnd();
    ofn.lpstrFilter = "*.TXT\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // comdlg32, and the printing stack it brings along, only once asked for.
    static const auto open = dllFunction<decltype(&GetOpenFileNameA)>(loadSystemDll("comdlg32.dll"), "GetOpenFileNameA");
    if (open && open(&ofn) == 1)
        setItemText(IDC_FILE_PATH, path);
}

void KeepAliveDialog::OnAboutImage()
{
    AboutVORN dialog;
    dialog.DoModal(hwnd());
}

void KeepAliveDialog::OnHelpImage()
{
    HelpDialog dialog;
    dialog.DoModal(hwnd());
}

int KeepAliveDialog::sliderPosition() const
{
    return int(SendMessageA(item(IDC_INTERVAL_SLIDER), TBM_GETPOS, 0, 0));
}

void KeepAliveDialog::OnHScroll(int, HWND source)
{
    // Whatever moved it (Home and End, the end of a drag included), the box
    // shows the position that Start will take.
    if (source == item(IDC_INTERVAL_SLIDER))
        setItemText(IDC_MINUTES, std::to_string(sliderPosition()));
}

// The one place that starts a probe: on a thread of its own, so that the
// window never waits for a drive; probeEnded takes its outcome here.
void KeepAliveDialog::CheckDrive()
{
    m_strDrive = windowText(item(IDC_DRIVE_LIST));
    if (!m_target)
        m_target = std::make_shared<keepalive::DriveTarget>(m_strDrive);
    const std::int64_t reading = m_engine.clock->now();
    // The target looks at the drive too, so it is asked on the probe's thread.
    m_runner->start([fs = m_fileSystem, target = m_target, reading] {
        return keepalive::probeRoot(target->root(*fs), reading, *fs);
    });
    SetTimer(hwnd(), WAITING_TIMER_ID, kWaitingMs, nullptr);
}

void KeepAliveDialog::probeEnded()
{
    const std::optional<keepalive::ProbeOutcome> outcome = m_runner->take();
    if (!outcome)
        return;
    KillTimer(hwnd(), WAITING_TIMER_ID);
    m_strTempFile = outcome->tempFile;
    const bool wasRunning = m_run.isRunning();
    const bool openErrorBox = m_run.probeEnded(*outcome);
    if (m_run.isRunning() && !wasRunning)
        SetTimer(hwnd(), keepalive::KEEPALIVE_TIMER_ID, UINT(m_run.timerPeriodMs()), nullptr);
    showRunState();
    if (openErrorBox) {
        // Ticks and their outcomes go on in the box's loop meanwhile.
        m_engine.errorBox(hwnd(), outcome->errorText);
        m_run.errorBoxClosed();
    }
}

// A probe the old runner still runs goes on alone: it removes its file if it
// can, and its outcome is dropped.
void KeepAliveDialog::newRunner()
{
    HWND window = hwnd();
    m_runner = std::make_unique<keepalive::ProbeRunner>([window] { PostMessageA(window, WM_PROBE_ENDED, 0, 0); });
}

void KeepAliveDialog::OnStartStop()
{
    const bool wasRunning = m_run.isRunning();
    if (m_run.startStop(sliderPosition())) {
        m_target.reset(); // each Start takes the drive list's text afresh
        CheckDrive();
    }
    if (wasRunning) {
        KillTimer(hwnd(), keepalive::KEEPALIVE_TIMER_ID);
        KillTimer(hwnd(), WAITING_TIMER_ID);
        if (m_runner->busy())
            newRunner();
    }
    showRunState();
}

void KeepAliveDialog::OnTimer(UINT_PTR nIDEvent)
{
    if (m_run.tick(int(nIDEvent))) {
        showRunState(true); // "Checking drive status..."
        CheckDrive();
    }
}

void KeepAliveDialog::OnCloseButton()
{
    KillTimer(hwnd(), keepalive::KEEPALIVE_TIMER_ID);
    end(IDCANCEL);
}

void KeepAliveDialog::showRunState(bool newRound)
{
    SetWindowTextA(hwnd(), m_run.windowTitle().c_str());
    // A screen reader follows the status as the value of its box: each new
    // line once, and at each tick again even where it reads as before.
    if (newRound || itemText(IDC_STATUS) != m_run.statusText()) {
        setItemText(IDC_STATUS, m_run.statusText());
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, item(IDC_STATUS), OBJID_CLIENT, CHILDID_SELF);
    }
    // The button's caption is its name: a screen reader speaks the new one
    // where the focus stays on it.
    if (itemText(IDC_START_STOP) != m_run.buttonCaption()) {
        setItemText(IDC_START_STOP, m_run.buttonCaption());
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, item(IDC_START_STOP), OBJID_CLIENT, CHILDID_SELF);
    }
    for (int id : {IDC_INTERVAL_SLIDER, IDC_BROWSE, IDC_DRIVE_LIST})
        EnableWindow(item(id), m_run.controlsEnabled());
}
