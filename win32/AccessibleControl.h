#pragma once

#include <windows.h>

#include <string>

// What a screen reader reads of a control where the system's own guess is
// wrong: the system names a control by the label just before it in the
// template, by its text, or (a picture) by its bitmap's number. Moving the
// labels would change the Tab order and the arrow-key groups, so the
// control answers WM_GETOBJECT itself with the system's own object for it,
// its name and role replaced. Windows and Wine alike ask a window this way.
struct AccessibleControl {
    std::wstring name; // empty: the system's name (a button's changing caption)
    long role = 0;     // 0: the system's role
    // A picture that reports clicks (SS_NOTIFY): pressed, it posts the click
    // to its dialog, so the screen reader's call returns before a dialog the
    // click opens runs its loop.
    bool pressable = false;
    // The value is the control's whole text, as long as it is: the system's
    // object answers a rich edit's or a combo box's value with nothing, and
    // reads a name into a fixed buffer.
    bool wholeText = false;

    // Until the control is destroyed.
    void attachTo(HWND control) const;
};
