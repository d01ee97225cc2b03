// dialog_items TITLE ID...: what another program's window shows, read the way
// any program reads it. For each ID of the top-level window titled TITLE, one
// line: the control's text, or for a trackbar its position.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: dialog_items TITLE ID...\n");
        return 2;
    }
    HWND window = FindWindowA(nullptr, argv[1]);
    if (!window) {
        std::fprintf(stderr, "no window titled '%s'\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        HWND item = GetDlgItem(window, std::atoi(argv[i]));
        if (!item) {
            std::fprintf(stderr, "no item %s\n", argv[i]);
            return 1;
        }
        // Across processes only WM_GETTEXT itself reads a control's text.
        char text[256] = {};
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutA(item, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                                 SMTO_ABORTIFHUNG, 10000, &length)) {
            std::fprintf(stderr, "item %s does not answer\n", argv[i]);
            return 1;
        }
        char className[64] = {};
        GetClassNameA(item, className, sizeof className);
        if (lstrcmpiA(className, TRACKBAR_CLASSA) == 0) {
            DWORD_PTR position = 0;
            SendMessageTimeoutA(item, TBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 10000, &position);
            std::printf("%d\n", int(position));
        } else {
            std::printf("%s\n", text);
        }
    }
    return 0;
}
