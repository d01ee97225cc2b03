/*
 * Declares the instructions dialog, whose header member is bound to its control at WM_INITDIALOG.
 */
#pragma once

#include "Dialog.h"
#include "PlixHeader.h"

// How to use the program.
class HelpDialog : public Dialog {
public:
    static constexpr int IDD = 138;
    HelpDialog();

protected:
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    PlixHeader m_header;
};
