// accessible_items TITLE ID...: what a screen reader reads of the controls
// of another program's top-level window titled TITLE, through the platform's
// accessibility objects. For each ID one line: "name|role".
// accessible_items TITLE --press ID: the control's default action, as a
// screen reader presses it; the call must come back at once.
// accessible_items TITLE --click-and-watch BUTTON ID: clicks BUTTON and waits
// for the value change (or name change) a screen reader follows on ID;
// prints the value it then reads.
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string narrow(BSTR text)
{
    if (!text)
        return "";
    char out[512] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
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
    return narrow(name) + "|" + roleText;
}

HWND g_watched = nullptr;
std::string g_value;
bool g_seen = false;

void CALLBACK onEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (window != g_watched || object != OBJID_CLIENT)
        return;
    IAccessible* acc = nullptr;
    VARIANT which;
    VariantInit(&which);
    if (FAILED(AccessibleObjectFromEvent(window, DWORD(object), DWORD(child), &acc, &which)))
        return;
    BSTR value = nullptr;
    acc->get_accValue(which, &value);
    acc->Release();
    g_value = narrow(value);
    g_seen = true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: accessible_items TITLE ID... | --press ID | --click-and-watch BUTTON ID\n");
        return 2;
    }
    CoInitialize(nullptr);
    HWND window = FindWindowA(nullptr, argv[1]);
    if (!window) {
        std::fprintf(stderr, "no window titled '%s'\n", argv[1]);
        return 1;
    }
    auto control = [&](const char* id) {
        HWND item = GetDlgItem(window, std::atoi(id));
        if (!item)
            std::fprintf(stderr, "no item %s\n", id);
        return item;
    };
    if (std::strcmp(argv[2], "--press") == 0 && argc == 4) {
        HWND item = control(argv[3]);
        IAccessible* acc = item ? accessibleOf(item) : nullptr;
        if (!acc)
            return 1;
        const HRESULT hr = acc->accDoDefaultAction(self());
        acc->Release();
        if (FAILED(hr))
            std::fprintf(stderr, "accDoDefaultAction failed: 0x%08lx\n", hr);
        return FAILED(hr) ? 1 : 0;
    }
    if (std::strcmp(argv[2], "--click-and-watch") == 0 && argc == 5) {
        HWND button = control(argv[3]);
        g_watched = control(argv[4]);
        if (!button || !g_watched)
            return 1;
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, onEvent,
                                             process, 0, WINEVENT_OUTOFCONTEXT);
        if (!hook || !PostMessageA(button, BM_CLICK, 0, 0))
            return 1;
        const DWORD deadline = GetTickCount() + 30000;
        while (!g_seen && GetTickCount() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        UnhookWinEvent(hook);
        if (!g_seen) {
            std::fprintf(stderr, "no value or name change of item %s\n", argv[4]);
            return 1;
        }
        std::printf("%s\n", g_value.c_str());
        return 0;
    }
    for (int i = 2; i < argc; ++i) {
        HWND item = control(argv[i]);
        IAccessible* acc = item ? accessibleOf(item) : nullptr;
        if (!acc) {
            std::fprintf(stderr, "item %s has no accessible object\n", argv[i]);
            return 1;
        }
        std::printf("%s\n", describe(acc).c_str());
        acc->Release();
    }
    return 0;
}
