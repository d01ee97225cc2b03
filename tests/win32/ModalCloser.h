#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Closes the dialogs that open modally over `owner` while a handler runs,
// noting what each showed and whether the owner was disabled meanwhile.
class ModalCloser {
public:
    struct Seen {
        std::string title;
        std::vector<int> controls; // the ids of its children
        bool ownerDisabled;
    };

    explicit ModalCloser(HWND owner);
    ~ModalCloser();

    std::vector<Seen> seen;

private:
    static void CALLBACK check(HWND, UINT, UINT_PTR, DWORD);
    static BOOL CALLBACK visit(HWND window, LPARAM self);

    HWND m_owner;
    UINT_PTR m_timer;
};
