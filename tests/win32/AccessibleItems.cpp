// accessible_items TITLE ID...: what a screen reader reads of the controls
// of another program's dialog titled TITLE (which may be empty), through the
// platform's accessibility objects. For each ID one line: "name|role".
// accessible_items TITLE --values ID...: for each ID "name|value", line
// feeds written as \n; fails unless the value is the control's whole text.
// accessible_items TITLE --press ID: prints the control's default action's
// name, then does it as a screen reader does; the call must come back at once.
// accessible_items TITLE --click-and-watch BUTTON ID:EVENT...: clicks BUTTON
// and waits for each ID's change a screen reader follows (EVENT "value" or
// "name"); prints for each, in order, what it then reads.
// accessible_items TITLE --post-click ID: posts the click of button ID to
// the dialog, as the button itself tells it (a hidden button takes no mouse).
// An ID may be ID/CLASS: the control's child window of that class.
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string narrow(const wchar_t* text, int length)
{
    if (length <= 0)
        return "";
    std::string out(std::size_t(length) * 3, '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), int(out.size()), nullptr, nullptr);
    out.resize(std::size_t(written));
    return out;
}

std::string taken(BSTR text)
{
    const std::string out = text ? narrow(text, int(SysStringLen(text))) : "";
    SysFreeString(text);
    return out;
}

VARIANT self()
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

IAccessible* accessibleOf(HWND control)
{
    IAccessible* acc = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&acc))))
        return nullptr;
    return acc;
}

std::string describe(IAccessible* acc)
{
    BSTR name = nullptr;
    acc->get_accName(self(), &name);
    VARIANT role;
    VariantInit(&role);
    char roleText[64] = "?";
    if (SUCCEEDED(acc->get_accRole(self(), &role)) && role.vt == VT_I4)
        GetRoleTextA(DWORD(role.lVal), roleText, sizeof roleText);
    return taken(name) + "|" + roleText;
}

// The control's text as the window itself gives it to any program.
std::string windowText(HWND control)
{
    std::wstring text(std::size_t(SendMessageW(control, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(control, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()));
    return narrow(text.data(), int(copied));
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

struct DialogSearch {
    const char* title;
    HWND found = nullptr;
};

BOOL CALLBACK visitDialog(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<DialogSearch*>(data);
    char className[16] = {}, text[256] = {};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, text, sizeof text);
    if (!IsWindowVisible(window) || std::strcmp(className, "#32770") != 0 || std::strcmp(text, search->title) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

// The program's dialog of that title: a visible dialog window.
HWND findDialog(const char* title)
{
    DialogSearch search{title};
    EnumWindows(visitDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

struct Watched {
    HWND control = nullptr;
    DWORD event = 0;
    bool seen = false;
    std::string read;
};
std::vector<Watched> g_watched;

void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (object != OBJID_CLIENT)
        return;
    for (Watched& watched : g_watched) {
        if (watched.seen || watched.control != window || watched.event != event)
            continue;
        IAccessible* acc = nullptr;
        VARIANT which;
        VariantInit(&which);
        if (FAILED(AccessibleObjectFromEvent(window, DWORD(object), DWORD(child), &acc, &which)))
            return;
        BSTR text = nullptr;
        if (event == EVENT_OBJECT_NAMECHANGE)
            acc->get_accName(which, &text);
        else
            acc->get_accValue(which, &text);
        acc->Release();
        watched.read = taken(text);
        watched.seen = true;
    }
}

bool allSeen()
{
    for (const Watched& watched : g_watched)
        if (!watched.seen)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: accessible_items TITLE ID... | --values ID... | --press ID"
                             " | --click-and-watch BUTTON ID:value|name... | --post-click ID\n");
        return 2;
    }
    CoInitialize(nullptr);
    HWND window = findDialog(argv[1]);
    if (!window) {
        std::fprintf(stderr, "no dialog titled '%s'\n", argv[1]);
        return 1;
    }
    // An ID may name a child of the control by its class: 1012/Edit.
    auto control = [&](const char* id) {
        HWND item = GetDlgItem(window, std::atoi(id));
        if (const char* child = std::strchr(id, '/'); item && child)
            item = FindWindowExA(item, nullptr, child + 1, nullptr);
        if (!item)
            std::fprintf(stderr, "no item %s\n", id);
        return item;
    };
    if (std::strcmp(argv[2], "--press") == 0 && argc == 4) {
        HWND item = control(argv[3]);
        IAccessible* acc = item ? accessibleOf(item) : nullptr;
        if (!acc)
            return 1;
        BSTR action = nullptr;
        acc->get_accDefaultAction(self(), &action);
        std::printf("%s\n", taken(action).c_str());
        std::fflush(stdout);
        const HRESULT hr = acc->accDoDefaultAction(self());
        acc->Release();
        if (FAILED(hr))
            std::fprintf(stderr, "accDoDefaultAction failed: 0x%08lx\n", hr);
        return FAILED(hr) ? 1 : 0;
    }
    if (std::strcmp(argv[2], "--post-click") == 0 && argc == 4) {
        HWND item = control(argv[3]);
        return item && PostMessageA(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(item), BN_CLICKED),
                                    reinterpret_cast<LPARAM>(item))
            ? 0
            : 1;
    }
    if (std::strcmp(argv[2], "--click-and-watch") == 0 && argc >= 5) {
        HWND button = control(argv[3]);
        for (int i = 4; i < argc; ++i) {
            const char* event = std::strchr(argv[i], ':');
            const std::string id = std::string(argv[i]).substr(0, std::string(argv[i]).find(':'));
            HWND item = control(id.c_str());
            if (!event || !item || (std::strcmp(event, ":value") != 0 && std::strcmp(event, ":name") != 0))
                return 2;
            Watched watched;
            watched.control = item;
            watched.event = std::strcmp(event, ":name") == 0 ? EVENT_OBJECT_NAMECHANGE : EVENT_OBJECT_VALUECHANGE;
            g_watched.push_back(watched);
        }
        if (!button)
            return 1;
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, onEvent,
                                             process, 0, WINEVENT_OUTOFCONTEXT);
        if (!hook || !PostMessageA(button, BM_CLICK, 0, 0))
            return 1;
        const DWORD deadline = GetTickCount() + 30000;
        while (!allSeen() && GetTickCount() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        UnhookWinEvent(hook);
        int failed = 0;
        for (std::size_t i = 0; i < g_watched.size(); ++i) {
            if (g_watched[i].seen) {
                std::printf("%s\n", g_watched[i].read.c_str());
            } else {
                std::printf("<no event>\n");
                std::fprintf(stderr, "no %s change of item %s\n", std::strchr(argv[i + 4], ':') + 1, argv[i + 4]);
                failed = 1;
            }
        }
        return failed;
    }
    const bool values = std::strcmp(argv[2], "--values") == 0;
    int failed = 0;
    for (int i = values ? 3 : 2; i < argc; ++i) {
        HWND item = control(argv[i]);
        IAccessible* acc = item ? accessibleOf(item) : nullptr;
        if (!acc) {
            std::fprintf(stderr, "item %s has no accessible object\n", argv[i]);
            return 1;
        }
        if (values) {
            BSTR name = nullptr;
            acc->get_accName(self(), &name);
            // A drive's name may come in meanwhile: the value is taken
            // between two equal reads of the text.
            std::string read, whole;
            for (int tries = 0; tries < 50; ++tries) {
                whole = windowText(item);
                BSTR value = nullptr;
                acc->get_accValue(self(), &value);
                read = taken(value);
                if (windowText(item) == whole)
                    break;
            }
            std::printf("%s|%s\n", taken(name).c_str(), escaped(read).c_str());
            if (read != whole) {
                std::fprintf(stderr, "item %s reads %zu of its %zu bytes\n", argv[i], read.size(), whole.size());
                failed = 1;
            }
        } else {
            std::printf("%s\n", describe(acc).c_str());
        }
        acc->Release();
    }
    return failed;
}
